// The verbs of the command, each one Verb::run of the table in main.cpp,
// and what they share: how a command takes its file and tells the run's
// position.
#pragma once

#include <optional>
#include <string>

#include "arguments.h"
#include "snapshot.h"
#include "varnholt.h"

namespace varnholt::cli {

// Hands `given` to the library (LoadFile) and returns the path it got.
// Throws a Failure when the library cannot take it.
std::string Open(const std::string& given);

// Throws a Failure saying why `file`, read from `path`, is no process file.
void RequireProcessFile(const std::string& path, const Snapshot& file);

// Said by every verb that works on the current module when INDEX is
// missing, as a line.
std::string NoIndex();

// What the run's position means (INDEX missing, before the first module,
// past the last), as a line, or nothing while a module is current.
std::optional<std::string> Position(const Snapshot& file, const SystemModuleInfo& system);

// "REDAYINSTALL=4 REBOOT_COUNT=0 FIRST_REBOOT_COUNT=0": the counters in the
// order they are stored.
std::string CountersText(const ModuleChangeInfo& counters);

int Show(const Invocation& call);       // show.cpp
int Module(const Invocation& call);     // show.cpp
int Progress(const Invocation& call);   // progress.cpp
int Status(const Invocation& call);     // progress.cpp
int CheckFile(const Invocation& call);  // check_report.cpp
int Get(const Invocation& call);        // key_verbs.cpp
int Set(const Invocation& call);        // key_verbs.cpp
int Watch(const Invocation& call);      // watch.cpp

}  // namespace varnholt::cli
