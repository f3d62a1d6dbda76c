// SPDX-License-Identifier: MIT
// watch: a live view of one run or of many. Each file is read whole on each
// change, as show reads it, and closed at once. The view (view.h) is fed
// by the platform's source of changes (changes.h) and drawn on its console
// (console.h).
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "changes.h"
#include "console.h"
#include "failure.h"
#include "output.h"
#include "verbs.h"
#include "view.h"

namespace varnholt::cli {
namespace {

using watch::Clock;
using watch::WallClock;

bool IsIni(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".ini";
}

// The regular *.ini files right in `folder`, and the folders in it.
void FolderEntries(const std::filesystem::path& folder, std::vector<std::string>& files,
                   std::vector<std::filesystem::path>* folders) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) throw FileFailure(folder.string(), "", error.value());
  std::vector<std::string> found;
  for (const auto& entry : entries) {
    // Links are left alone: a link in a share may point anywhere.
    const auto type = entry.symlink_status(error).type();
    if (type == std::filesystem::file_type::regular && IsIni(entry.path())) {
      found.push_back(entry.path().string());
    } else if (type == std::filesystem::file_type::directory && folders != nullptr) {
      folders->push_back(entry.path());
    }
  }
  std::sort(found.begin(), found.end());
  files.insert(files.end(), found.begin(), found.end());
}

// The files the operands name, in their order, each once: a folder stands
// for each regular *.ini in it and in its direct subfolders, by name.
std::vector<std::string> Runs(const std::vector<std::string>& operands) {
  std::vector<std::string> files;
  for (const std::string& operand : operands) {
    std::error_code error;
    const auto status = std::filesystem::status(operand, error);
    if (error) throw FileFailure(operand, "", error.value());
    if (status.type() != std::filesystem::file_type::directory) {
      files.push_back(operand);
      continue;
    }
    std::vector<std::filesystem::path> folders;
    FolderEntries(operand, files, &folders);
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders) FolderEntries(folder, files, nullptr);
  }
  std::set<std::string> seen;
  std::vector<std::string> runs;
  for (const std::string& file : files) {
    std::error_code error;
    const auto same = std::filesystem::weakly_canonical(file, error);
    if (seen.insert(error ? file : same.string()).second) runs.push_back(file);
  }
  if (runs.empty()) {
    throw Trouble("watch: no *.ini file in " +
                  (operands.size() == 1 ? operands.front() : "the folders given"));
  }
  return runs;
}

// Milliseconds to the next second of the watch, when a terminal's clock
// ticks.
int ToNextSecond(Clock::time_point start) {
  const auto into = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  return static_cast<int>(1000 - into.count() % 1000);
}

// Redraws `lines` over the `drawn` lines drawn before, each cut to the
// columns the terminal has, so that none wraps and leaves a stale row, or
// rows that a NAME paints. The terminal's own wrapping is off while they
// are drawn, in case it counts a character wider than we do.
std::size_t Redraw(const std::vector<std::string>& lines, std::size_t drawn, std::size_t width) {
  std::string out = drawn == 0 ? "" : "\r";
  if (drawn > 1) out += "\x1b[" + std::to_string(drawn - 1) + "A";
  out += "\x1b[?7l";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += (i == 0 ? "" : "\n") + FirstColumns(lines[i], width) + "\x1b[K";
  }
  Print(out + "\x1b[J\x1b[?7h");
  FlushOutput();
  return lines.size();
}

std::size_t Width() {
  return std::max<std::size_t>(watch::TerminalSize().columns, 2) - 1;
}

int WatchOne(const Invocation& call, const std::string& path) {
  {
    const Snapshot file = Snapshot::Load(path);
    RequireProcessFile(path, file);
  }
  watch::Changes changes({path}, call.Has("--poll"));
  const bool follow = call.Has("--follow");
  const bool json = call.Has("--json");
  const bool terminal = !json && watch::OnTerminal();
  const Clock::time_point start = Clock::now();
  std::optional<watch::View> shown;
  watch::View view = watch::Look(path);
  std::size_t drawn = 0;
  for (;;) {
    const Clock::duration elapsed = Clock::now() - start;
    const watch::Lines lines = watch::Render(view, elapsed);
    const bool done = view.finished() && !follow;
    if (terminal) {
      drawn = Redraw({lines.head, lines.detail}, drawn, Width());
      if (done) Print("\n");
    } else if (!shown || !shown->SameRun(view)) {
      Print((json ? watch::Json(view, elapsed)
                  : lines.head + (lines.detail.empty() ? "" : "  " + lines.detail)) +
            "\n");
    }
    FlushOutput();
    shown = view;
    if (done || OutputFailure()) return kOk;
    // A terminal's clock ticks each second; elsewhere only changes count.
    if (!changes.Wait(terminal ? ToNextSecond(start) : -1).empty()) view = watch::Look(path);
  }
}

int WatchMany(const Invocation& call) {
  std::optional<std::chrono::minutes> stalled;
  if (call.Has("--stalled")) {
    const int32_t minutes = Number("--stalled", call.given.at("--stalled"));
    if (minutes < 1) throw Usage("--stalled takes a number of minutes from 1");
    stalled = std::chrono::minutes(minutes);
  }
  const std::vector<std::string> paths = Runs(call.operands);
  const bool follow = call.Has("--follow");
  const bool json = call.Has("--json");
  const bool terminal = !json && watch::OnTerminal();
  watch::Changes changes(paths, call.Has("--poll"));
  std::vector<watch::Run> runs(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) runs[i].path = paths[i];
  watch::NameRuns(runs);

  const Clock::time_point start = Clock::now();
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    runs[i].view = watch::Look(paths[i]);
    changed.push_back(i);
  }
  std::size_t drawn = 0;
  for (;;) {
    const WallClock::time_point now = WallClock::now();
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const bool was = runs[i].stalled;
      runs[i].stalled = watch::Stalled(runs[i].view, stalled, now);
      if (was != runs[i].stalled && !std::binary_search(changed.begin(), changed.end(), i)) {
        changed.insert(std::lower_bound(changed.begin(), changed.end(), i), i);
      }
    }
    const bool done = !follow && std::all_of(runs.begin(), runs.end(), [](const watch::Run& run) {
      return run.view.finished();
    });
    if (terminal) {
      const watch::ConsoleSize size = watch::TerminalSize();
      drawn = Redraw(watch::Screen(runs, Width(), size.rows > 1 ? size.rows - 1 : 0, now), drawn,
                     Width());
      if (done) Print("\n");
    } else {
      for (const std::size_t i : changed) {
        Print((json ? watch::RunJson(runs[i], now) : watch::Row(runs[i], 0, now)) + "\n");
      }
    }
    FlushOutput();
    if (done || OutputFailure()) return kOk;
    // A terminal's clock ticks each second, and so does a stall's.
    const int timeout = terminal || stalled ? ToNextSecond(start) : -1;
    changed.clear();
    for (const std::size_t i : changes.Wait(timeout)) {
      watch::View view = watch::Look(paths[i]);
      const bool same = view.SameRun(runs[i].view);
      runs[i].view = std::move(view);
      if (!same) changed.push_back(i);
    }
  }
}

}  // namespace

int Watch(const Invocation& call) {
  std::error_code error;
  const bool one = call.operands.size() == 1 && !call.Has("--stalled") &&
                   !std::filesystem::is_directory(call.operands[0], error);
  return one ? WatchOne(call, call.operands[0]) : WatchMany(call);
}

}  // namespace varnholt::cli
