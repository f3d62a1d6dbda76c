// SPDX-License-Identifier: MIT
#include "view.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "failure.h"
#include "output.h"
#include "process_file/keys.h"
#include "snapshot.h"
#include "verbs.h"

namespace varnholt::cli::watch {
namespace {

// Turns a process file into a View, and views into the text or JSON that watch prints. Look reads
// the file once and stores a Failure as `trouble`, which the renderers test before using the other
// fields. Render and Json present a single run with the time watched; Row, RunJson, Summary and
// Screen present runs from a list. Those read Run::name and Run::stalled as they find them, so
// NameRuns and Stalled have to be applied first. Nothing is kept between calls, and the current
// time is passed in.
constexpr std::size_t kBarCells = 20;
constexpr std::size_t kRowBarCells = 10;
// The widest a name column gets; a longer name is cut in its row.
constexpr std::size_t kNameColumns = 40;

std::string Bar(const View& view, std::size_t cells) {
  // Full once the run is finished, whatever COUNT is: a negative COUNT
  // below INDEX fills no cell.
  std::size_t filled = 0;
  if (view.index >= view.count) {
    filled = cells;
  } else if (view.index > 0) {
    // Here count > index > 0, so the divisor is not zero and the result stays below `cells`. The
    // product is taken in 64 bits because a large INDEX times the cells would overflow 32. Module
    // 3 of 7 on 20 cells: 60 / 7 fills 8.
    filled =
        static_cast<std::size_t>(int64_t{view.index} * static_cast<int64_t>(cells) / view.count);
  }
  return "[" + std::string(filled, '#') + std::string(cells - filled, '-') + "]";
}

// "m:ss", or "h:mm:ss" from an hour on.
std::string Elapsed(Clock::duration elapsed) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  const auto two = [](long long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  const std::string tail = ":" + two(seconds % 60);
  // 125 seconds give "2:05"; 3725 give 1 hour, 62 % 60 = 2 minutes and 5 seconds, "1:02:05".
  return seconds < 3600 ? std::to_string(seconds / 60) + tail
                        : std::to_string(seconds / 3600) + ":" + two(seconds / 60 % 60) + tail;
}

// Seconds since the file last changed; 0 for a time ahead of the clock.
std::optional<int64_t> SecondsAgo(const View& view, WallClock::time_point now) {
  if (!view.changed) return std::nullopt;
  return std::max<int64_t>(
      0, std::chrono::duration_cast<std::chrono::seconds>(now - *view.changed).count());
}

// "5s", "12m", "3h", "2d".
std::string Ago(int64_t seconds) {
  // Each unit is rounded down: 119 seconds are "1m", 86399 are "23h".
  if (seconds < 60) return std::to_string(seconds) + "s";
  if (seconds < 3600) return std::to_string(seconds / 60) + "m";
  if (seconds < 86400) return std::to_string(seconds / 3600) + "h";
  return std::to_string(seconds / 86400) + "d";
}

std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts;
  for (const auto& part : std::filesystem::path(path)) {
    // Drops the root and the empty part that a trailing slash yields, so "/a/b/" gives "a" and
    // "b".
    if (!part.empty() && part != "/") parts.push_back(part.string());
  }
  return parts;
}

}  // namespace

// Leaves out `changed`: a file rewritten with the same contents still compares equal. A field
// added to View has to be added here too if a change in it is to count.
bool View::SameRun(const View& other) const {
  return trouble == other.trouble && index == other.index && count == other.count &&
         index_missing == other.index_missing && install_status == other.install_status &&
         name == other.name && counters.REBOOT_COUNT == other.counters.REBOOT_COUNT &&
         counters.FIRST_REBOOT_COUNT == other.counters.FIRST_REBOOT_COUNT &&
         counters.REDAYINSTALL == other.counters.REDAYINSTALL;
}

View Look(const std::string& path) {
  View view;
  std::error_code error;
  // Read before the load, so a write between the two pairs newer contents with an older time, not
  // old contents with a newer one. An error here only leaves `changed` unset; the load still
  // decides whether the file is readable.
  const auto written = std::filesystem::last_write_time(path, error);
  if (!error) {
    // The file clock may count from another epoch than the system clock, so the time is converted
    // before it is compared with `now`.
    view.changed =
        std::chrono::time_point_cast<WallClock::duration>(std::chrono::file_clock::to_sys(written));
  }
  try {
    const Snapshot file = Snapshot::Load(path);
    if (const auto why = file.NotAProcessFile()) {
      view.trouble = path + ": not a process file: " + *why;
      return view;
    }
    const RunState run = file.Run();
    view.index = run.current;
    view.count = run.system.COUNT;
    view.install_status = run.system.INSTALLSTATUS;
    view.index_missing = run.index_missing;
    const Snapshot::ModuleRecords module = file.Module(view.index);
    view.name = module.description.NAME;
    view.counters = module.counters;
  } catch (const Failure& failure) {
    // Fields set before the throw keep their values, so a non-empty `trouble` overrides them.
    view.trouble = failure.message;
  }
  return view;
}

Lines Render(const View& view, Clock::duration elapsed) {
  const std::string time = Elapsed(elapsed);
  if (!view.trouble.empty()) return {Printable(view.trouble) + "  " + time, ""};
  const std::string head = (view.finished() ? "Run finished: module " : "module ") +
                           std::to_string(view.index) + " of " + std::to_string(view.count) + " " +
                           Bar(view, kBarCells) + " " + time +
                           (view.index_missing ? "  (no INDEX: section -1)" : "");
  // An empty detail marks a view of one line: a finished run, or one in trouble.
  if (view.finished()) return {head, ""};
  return {head, Printable(view.name) + "  " + CountersText(view.counters)};
}

namespace {

// The members that both JSON views give of a readable run.
JsonObject& RunMembers(JsonObject& object, const View& view) {
  // Returns the same object so that RunJson can chain its own members; callers have ruled out
  // `trouble`.
  return object.Number("current_module", view.index)
      .Number(keys::kCount, view.count)
      .Flag("finished", view.finished())
      .Flag("index_missing", view.index_missing)
      .Add({Text(keys::kName, view.name.c_str()),
            Integer(keys::kRedayInstall, view.counters.REDAYINSTALL),
            Integer(keys::kRebootCount, view.counters.REBOOT_COUNT),
            Integer(keys::kFirstRebootCount, view.counters.FIRST_REBOOT_COUNT)});
}

}  // namespace

std::string Json(const View& view, Clock::duration elapsed) {
  JsonObject object;
  if (!view.trouble.empty()) {
    object.String("error", view.trouble);
  } else {
    RunMembers(object, view);
  }
  object.Number("elapsed_seconds",
                std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
  return object.str();
}

void NameRuns(std::vector<Run>& runs) {
  std::vector<std::vector<std::string>> parts;
  parts.reserve(runs.size());
  for (const Run& run : runs) parts.push_back(PathParts(run.path));
  // How many last parts each name takes; raised for every name shared
  // with another until none is.
  std::vector<std::size_t> taken(runs.size(), 1);
  const auto name = [&](std::size_t i) {
    std::string text;
    const std::size_t from = parts[i].size() - std::min(taken[i], parts[i].size());
    for (std::size_t at = from; at < parts[i].size(); ++at) {
      text += (text.empty() ? "" : "/") + parts[i][at];
    }
    // Once all parts are taken the path is used as given, which brings back the leading slash that
    // PathParts dropped.
    return taken[i] >= parts[i].size() ? runs[i].path : text;
  };
  for (bool shared = true; shared;) {
    shared = false;
    std::map<std::string, std::vector<std::size_t>> holders;
    for (std::size_t i = 0; i < runs.size(); ++i) holders[name(i)].push_back(i);
    for (const auto& [text, who] : holders) {
      if (who.size() < 2) continue;
      for (const std::size_t i : who) {
        // A path named twice runs out of parts and keeps its shared name. Without this bound the
        // loop would not end, as the two names never differ.
        if (taken[i] < parts[i].size()) {
          ++taken[i];
          shared = true;
        }
      }
    }
  }
  for (std::size_t i = 0; i < runs.size(); ++i) runs[i].name = name(i);
}

// False when no limit is given or the time of change is unknown. Reaching the limit exactly
// counts: with 10 minutes, a file changed 600 seconds ago is stalled.
bool Stalled(const View& view, std::optional<std::chrono::minutes> stalled,
             WallClock::time_point now) {
  return stalled && view.trouble.empty() && !view.finished() && view.changed &&
         now - *view.changed >= *stalled;
}

std::string Row(const Run& run, std::size_t name_columns, WallClock::time_point now) {
  const View& view = run.view;
  const std::string name = Printable(run.name);
  std::string row = name_columns == 0 ? name : FirstColumns(name, name_columns);
  // Pads by display width, not bytes, to align the columns. The min keeps the unsigned subtraction
  // from wrapping when `name_columns` is 0 and the name is left uncut.
  row += std::string(name_columns - std::min(name_columns, DisplayWidth(row)), ' ') + "  ";
  if (!view.trouble.empty()) {
    // The row names the file already.
    const std::string prefix = run.path + ": ";
    // Look starts some messages with the path; others may not have it, so the prefix is cut only
    // where it matches.
    const bool named = view.trouble.compare(0, prefix.size(), prefix) == 0;
    return row + "unreadable: " + Printable(view.trouble.substr(named ? prefix.size() : 0));
  }
  // What matters most comes first, so that a narrow terminal cuts the rest.
  const char* state = view.finished() ? "finished" : run.stalled ? "stalled" : "running";
  row += std::to_string(view.index) + " of " + std::to_string(view.count) + " " +
         Bar(view, kRowBarCells) + " " + state;
  if (view.install_status != 0) row += "  status " + std::to_string(view.install_status);
  if (const auto ago = SecondsAgo(view, now)) row += "  " + Ago(*ago) + " ago";
  if (view.index_missing) row += "  no INDEX";
  if (!view.finished()) row += "  " + Printable(view.name);
  return row;
}

std::string RunJson(const Run& run, WallClock::time_point now) {
  JsonObject object;
  object.String("file", run.path);
  if (!run.view.trouble.empty()) return object.String("error", run.view.trouble).str();
  RunMembers(object, run.view)
      .Number(keys::kInstallStatus, run.view.install_status)
      .Flag("stalled", run.stalled);
  if (const auto ago = SecondsAgo(run.view, now)) {
    object.Number("changed_seconds_ago", *ago);
  } else {
    // Null rather than left out, so that every readable run has the same members.
    object.Null("changed_seconds_ago");
  }
  return object.str();
}

// Finished, running and unreadable add up to the number of runs; stalled and status overlap them.
// A stalled run with status 4 counts under running, stalled and status.
std::string Summary(const std::vector<Run>& runs) {
  std::size_t finished = 0, running = 0, stalled = 0, status = 0, unreadable = 0;
  for (const Run& run : runs) {
    if (!run.view.trouble.empty()) {
      ++unreadable;
      continue;
    }
    ++(run.view.finished() ? finished : running);
    stalled += run.stalled;
    status += run.view.install_status != 0;
  }
  return std::to_string(finished) + " finished, " + std::to_string(running) + " running, " +
         std::to_string(stalled) + " stalled, " + std::to_string(status) + " status\u22600, " +
         std::to_string(unreadable) + " unreadable";
}

std::vector<std::size_t> TerminalOrder(const std::vector<Run>& runs) {
  std::vector<std::size_t> order(runs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto wants_a_look = [&](std::size_t i) {
    const View& view = runs[i].view;
    return runs[i].stalled || !view.trouble.empty() || view.install_status != 0;
  };
  // Stable, so both groups keep the order given: if of runs 0 to 3 only 1 and 3 want a look, the
  // result is 1, 3, 0, 2.
  std::stable_partition(order.begin(), order.end(), wants_a_look);
  return order;
}

std::vector<std::string> Screen(const std::vector<Run>& runs, std::size_t columns, std::size_t rows,
                                WallClock::time_point now) {
  const std::vector<std::size_t> order = TerminalOrder(runs);
  // One row goes to the summary; 0 rows means an unknown height and shows all. With 10 rows and 20
  // runs, 9 drops to 8 below, and the last line reads "+12 more".
  std::size_t shown = rows == 0 ? order.size() : std::min(order.size(), rows - 1);
  // Where not every row fits, the last line says how many are left out.
  if (shown < order.size() && shown > 0) --shown;
  std::size_t name_columns = 0;
  for (std::size_t at = 0; at < shown; ++at) {
    // Measures only the rows shown, so a long name left out does not widen the column.
    name_columns = std::max(name_columns, DisplayWidth(Printable(runs[order[at]].name)));
  }
  name_columns = std::min(name_columns, kNameColumns);
  std::vector<std::string> screen = {FirstColumns(Summary(runs), columns)};
  for (std::size_t at = 0; at < shown; ++at) {
    screen.push_back(FirstColumns(Row(runs[order[at]], name_columns, now), columns));
  }
  // With a single row the summary already fills the screen, so the count of the rest is dropped.
  if (shown < order.size() && rows > 1) {
    screen.push_back(FirstColumns("+" + std::to_string(order.size() - shown) + " more", columns));
  }
  return screen;
}

}  // namespace varnholt::cli::watch
