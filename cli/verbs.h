/* SPDX-License-Identifier: MIT */
// The verbs of the command, each one Verb::run of the table in main.cpp,
// and what they share: how a command takes its file and tells the run's
// position.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "arguments.h"
#include "snapshot.h"
#include "varnholt.h"

namespace varnholt::cli {

// Whether LoadFile takes `path`: its one refusal is of a path longer than
// VARNHOLT_MAX_PATH bytes.
bool LoadFileTakes(const std::string& path);

// Hands `given` to the library (LoadFile) and returns the path it got.
// Throws a Failure when the library cannot take it.
std::string Open(const std::string& given);

// Throws a Failure saying why `file`, read from `path`, is no process file.
void RequireProcessFile(const std::string& path, const Snapshot& file);

// What the run's position means (INDEX missing, before the first module,
// past the last), as a line, or nothing while a module is current.
std::optional<std::string> Position(const RunState& run);

// "REDAYINSTALL=4 REBOOT_COUNT=0 FIRST_REBOOT_COUNT=0": the counters in the
// order they are stored.
std::string CountersText(const ModuleChangeInfo& counters);

// Runs `work` on `path`, one of the files named. When it fails, what was
// printed before goes out first, the failure is said on standard error as
// main would say it, and its exit status is returned; kOk when it succeeds.
// With `json`, the failed file gets its line on standard output too:
// {"file": ..., "error": {"errno": ..., "message": ...}}.
int OnFile(const std::string& path, bool json, const std::function<void()>& work);

// Runs `one` on each file operand of `call` in turn. A file that fails is
// reported on standard error (and with --json on standard output, as OnFile
// says) and the others still run; the worst exit status wins. With more
// than one file, a summary over them (finished, at which module and its
// NAME, INSTALLSTATUS) goes to standard error, from the RunState that `one`
// returns, so that standard output holds only what `one` prints; with
// `summary_of_one`, a single file gets its line of it too.
int EachFile(const Invocation& call, const std::function<RunState(const std::string&)>& one,
             bool summary_of_one = false);

// Outside the run (no INDEX, before the first module, finished), the
// section that the current-module functions read and write, and whether the
// file has it, as a line; "" while a module of the run is current.
std::string Addressed(const Snapshot& file, const RunState& run);

int Show(const Invocation& call);  // show.cpp
// Prints the INSTALLSTATUS of each file operand.
int ShowStatus(const Invocation& call);  // show.cpp
int Module(const Invocation& call);      // show.cpp
int Progress(const Invocation& call);    // progress.cpp
// After progress's FILE, a module's index: the set commands meant.
std::string ProgressTooMany(const Invocation& call);  // progress.cpp
int Status(const Invocation& call);                   // progress.cpp
int CheckFile(const Invocation& call);                // check_report.cpp
int List(const Invocation& call);                     // list.cpp
int Unset(const Invocation& call);                    // list.cpp
int Get(const Invocation& call);                      // key_verbs.cpp
int Set(const Invocation& call);                      // key_verbs.cpp
int Watch(const Invocation& call);                    // watch/watch.cpp
int Metrics(const Invocation& call);                  // metrics.cpp

}  // namespace varnholt::cli
