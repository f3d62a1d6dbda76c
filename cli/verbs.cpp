// SPDX-License-Identifier: MIT
// What the verbs share: how a command takes its file, and the run's position.
#include "verbs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>

#include "failure.h"
#include "output.h"
#include "process_file/keys.h"
#include "process_file/records.h"
#include "process_file/sections.h"

namespace varnholt::cli {

bool LoadFileTakes(const std::string& path) {
  return path.size() <= VARNHOLT_MAX_PATH;
}

// The library reads a missing file as defaults and would create it on a
// write; a person means an existing file, so the snapshot's load says so
// first. A path with a folder goes to the library as given. On Windows a
// bare file name would be looked up in the Windows folder, not in the
// current one, so there it gets ".\\" in front; elsewhere it is taken from
// the current folder as it stands.
std::string Open(const std::string& given) {
#ifdef _WIN32
  const bool bare = !std::filesystem::path(given).has_parent_path();
  const std::string path = bare ? ".\\" + given : given;
#else
  const std::string& path = given;
#endif
  if (!LoadFileTakes(path)) {
    throw Trouble(given + ": path longer than " + std::to_string(VARNHOLT_MAX_PATH) + " bytes");
  }
  LoadFile(path.c_str());
  return path;
}

void RequireProcessFile(const std::string& path, const Snapshot& file) {
  if (const auto why = file.NotAProcessFile()) {
    throw Trouble(path + ": not a process file: " + *why);
  }
}

// What the run's position means, or nothing while a module is current.
std::optional<std::string> Position(const RunState& run) {
  const int32_t current = run.current;
  if (run.index_missing) {
    return "No " + std::string(keys::kIndex) + ": the current module is section " +
           std::to_string(kIndexWhenMissing) + ".\n";
  }
  if (current >= run.system.COUNT) {
    return "Run finished: " + std::string(keys::kIndex) + " " + std::to_string(current) +
           " is past the last module.\n";
  }
  if (current < 0) {
    return std::string(keys::kIndex) + " " + std::to_string(current) +
           " is before the first module.\n";
  }
  return std::nullopt;
}

std::string CountersText(const ModuleChangeInfo& counters) {
  std::string text;
  for (const auto& f : records::kModuleChangeInfoStored) {
    text += " " + std::string(f.key) + "=" + std::to_string(counters.*f.integer);
  }
  return text.substr(1);
}

std::string Addressed(const Snapshot& file, const RunState& run) {
  const int32_t current = run.current;
  if (!run.index_missing && current >= 0 && current < run.system.COUNT) return "";
  const std::string section = "[" + std::string(ModuleSectionName(current).text) + "]";
  return file.ModuleSection(current) != nullptr
             ? "The current-module functions still read and write section " + section + ".\n"
             : "The current-module functions read section " + section +
                   ", which the file lacks: every value is its default.\n";
}

namespace {

// "FILE: at module 4 of 10 (Office suite), INSTALLSTATUS 0", or
// "FILE: finished, INDEX 10 of 10, INSTALLSTATUS 0".
std::string Summary(const std::string& path, const RunState& run) {
  const bool finished = run.current >= run.system.COUNT;
  const std::string name = finished || run.name.empty() ? "" : " (" + Shown(run.name) + ")";
  return Printable(path) + ": " + (finished ? "finished, INDEX " : "at module ") +
         std::to_string(run.current) + " of " + std::to_string(run.system.COUNT) + name + ", " +
         keys::kInstallStatus + " " + std::to_string(run.system.INSTALLSTATUS) + "\n";
}

}  // namespace

int OnFile(const std::string& path, bool json, const std::function<void()>& work) {
  Failure failure = Trouble("");
  try {
    work();
    return kOk;
  } catch (const Failure& f) {
    failure = f;
  } catch (const std::bad_alloc&) {  // as for a file larger than memory
    failure = FileFailure(path, "", ENOMEM);
  } catch (const std::exception& e) {
    failure = Trouble(path + ": " + e.what());
  }
  if (json) {
    // The message as it is about this file, without the file's name.
    const std::string prefix = path + ": ";
    const std::string_view message = failure.message.starts_with(prefix)
                                         ? std::string_view(failure.message).substr(prefix.size())
                                         : std::string_view(failure.message);
    JsonObject error;
    if (failure.error != 0) {
      error.Number("errno", failure.error);
    } else {
      error.Null("errno");
    }
    Print(
        JsonObject().String("file", path).Object("error", error.String("message", message)).str() +
        "\n");
  }
  FlushOutput();  // what was printed goes before the message
  Complain(failure.message);
  return failure.code;
}

int EachFile(const Invocation& call, const std::function<RunState(const std::string&)>& one,
             bool summary_of_one) {
  const bool json = call.Has("--json");
  if (call.operands.size() == 1) {
    const std::string& path = call.operands[0];
    return OnFile(path, json, [&] {
      const RunState run = one(path);
      if (!summary_of_one) return;
      FlushOutput();
      std::fputs(Summary(path, run).c_str(), stderr);
    });
  }
  int worst = kOk;
  std::string summary;
  std::size_t finished = 0;
  std::size_t failed = 0;
  for (const std::string& path : call.operands) {
    std::optional<RunState> run;
    worst = std::max(worst, OnFile(path, json, [&] { run = one(path); }));
    if (run) {
      finished += run->current >= run->system.COUNT;
      summary += Summary(path, *run);
    } else {
      ++failed;
      summary += Printable(path) + ": not read\n";
    }
  }
  FlushOutput();
  summary += std::to_string(call.operands.size()) + " files: " + std::to_string(finished) +
             " finished, " + std::to_string(call.operands.size() - finished - failed) +
             " running, " + std::to_string(failed) + " not read\n";
  std::fputs(summary.c_str(), stderr);
  return worst;
}

}  // namespace varnholt::cli
