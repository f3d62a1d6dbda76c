// varnholt: look after an installation run's process file from the shell.
// module, progress and status go through the library's exported functions;
// get, set and progress's put-back use the profile functions of
// src/profile/ for any key, and unset removes through them; show, list and
// check read the file whole, once, through the engine's outline. This file holds the help, the
// table of verbs and main; the verbs are in verbs.h.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "arguments.h"
#include "failure.h"
#include "output.h"
#include "varnholt.h"
#include "verbs.h"

namespace varnholt::cli {
namespace {

constexpr char kHelpText[] =
    "Shows, checks and updates the process file of an installation run.\n"
    "\n"
    "  show FILE...       SYSTEM, then modules 0 to COUNT-1; \"> \" marks the current\n"
    "                     module, and a run of modules without a section is one line\n"
    "  module FILE [N]    the description and counters of module N (default: the\n"
    "                     current one), and whether it has a section\n"
    "  progress FILE      store the current module's counters; those not given keep\n"
    "                     their values. The run moves on when REDAYINSTALL is 4, or 3\n"
    "                     with both reboot counters 0; past the last module the run\n"
    "                     is finished, and progress says so. When a write fails,\n"
    "                     what was changed is put back, and the message says\n"
    "                     whether the file is as it was\n"
    "  status FILE N      store INSTALLSTATUS\n"
    "  status FILE...     print each file's INSTALLSTATUS (N is the second of two\n"
    "                     operands when it starts with a digit or a sign, or names\n"
    "                     no file)\n"
    "  check FILE         report the file's traps, one per line:\n"
    "                     FILE:LINE: error|warning: message\n"
    "  get FILE SECTION KEY\n"
    "                     print a value as the library reads a text (at most 259\n"
    "                     characters); exit 1 when the key is missing\n"
    "  set FILE SECTION KEY VALUE\n"
    "                     store a value; every other byte of the file stays. A value\n"
    "                     that would not read back as given (blanks around it, one\n"
    "                     pair of quotes around it, over 259 characters, a line\n"
    "                     break) is refused as a usage error\n"
    "  list FILE [SECTION]\n"
    "                     the sections, or the keys of every section of that name,\n"
    "                     as stored, each on its line, with why a read skips it\n"
    "  unset FILE SECTION [KEY]\n"
    "                     remove every line of KEY in the sections of that name, or\n"
    "                     every section of that name; every other byte stays. Exit\n"
    "                     1 when there is none\n"
    "\n"
    "show and status take several files: one after the other, and with --json one\n"
    "JSON object a line (JSON Lines), each with its \"file\"; then a line a file\n"
    "and a total (finished, at which module, INSTALLSTATUS) go to standard error.\n"
    "\n"
    "  --json             JSON output for show, module, status, check, get and list,\n"
    "                     in the shapes of share/varnholt/varnholt.schema.json\n"
    "  --                 every argument after it is an operand\n"
    "\n"
    "FILE must be an existing file; show, module, progress and status refuse one\n"
    "that is no process file (UTF-16, empty, binary, or without [SYSTEM]).\n"
    "Numbers are 32-bit decimals: digits with an optional '-', nothing else.\n"
    "Text output shows control characters (C0, DEL, C1) and bytes that are not\n"
    "valid UTF-8 as \\xNN. JSON keeps valid UTF-8 as it is and writes any other\n"
    "byte as \\udcNN.\n"
    "\n"
    "check reports as errors what reads otherwise than the file says, or is never\n"
    "read: keys before the first section, a key hidden by an earlier line of it, a\n"
    "repeated section, a header without ']', an integer that is not a plain decimal,\n"
    "a text over 259 characters, a NUL byte, a UTF-16 file, no [SYSTEM], module\n"
    "sections missing for 0 to COUNT-1, a section no index reaches (03, +3), a\n"
    "negative COUNT, and INDEX missing or outside 0 to COUNT. As warnings what reads\n"
    "as written but may surprise: a line without '=', an unknown key, an empty\n"
    "integer, ';' after a blank in a text (where other INI readers start a comment;\n"
    "here it is part of the value), a section outside 0 to COUNT-1 or not for a\n"
    "module, a byte-order mark, mixed line breaks.\n"
    "\n"
    "Exit status: 0 on success and when check finds no error; 1 when an operation\n"
    "fails or check finds an error; 2 on a usage error.\n";

const std::vector<Verb>& Verbs() {
  static const std::vector<Verb> verbs = {
      {"show", {"FILE", "[FILE...]"}, {"--json"}, Show},
      {"module", {"FILE", "[INDEX]"}, {"--json"}, Module},
      {"progress", {"FILE"}, CounterOptions(), Progress, true},
      {"status", {"FILE", "[N|FILE...]"}, {"--json"}, Status},
      {"check", {"FILE"}, {"--json"}, CheckFile},
      {"get", {"FILE", "SECTION", "KEY"}, {"--json"}, Get},
      {"set", {"FILE", "SECTION", "KEY", "VALUE"}, {}, Set},
      {"list", {"FILE", "[SECTION]"}, {"--json"}, List},
      {"unset", {"FILE", "SECTION", "[KEY]"}, {}, Unset},
  };
  return verbs;
}

int Run(const std::vector<std::string>& args) {
  const Invocation call = Parse(args, Verbs());
  if (call.help) {
    Print(Synopsis(Verbs()) + "\n" + kHelpText);
    return kOk;
  }
  if (call.version) {
    Print("varnholt " + std::to_string(VARNHOLT_VERSION_MAJOR) + "." +
          std::to_string(VARNHOLT_VERSION_MINOR) + "." + std::to_string(VARNHOLT_VERSION_PATCH) +
          "\n");
    return kOk;
  }
  try {
    return call.verb->run(call);
  } catch (const std::bad_alloc&) {  // as for a file larger than memory
    throw FileFailure(call.operands[0], "", ENOMEM);
  } catch (const std::exception& e) {
    throw Failure{kFailed, call.operands[0] + ": " + e.what()};
  }
}

}  // namespace
}  // namespace varnholt::cli

int main(int argc, char** argv) {
  using namespace varnholt::cli;
#ifdef SIGPIPE
  // A reader that goes away (show | head) is a failed write that exits 1,
  // not a death by signal.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  int code;
  try {
    code = Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const Failure& failure) {
    FlushOutput();  // what was printed goes before the message
    std::fprintf(stderr, "varnholt: %s\n", failure.message.c_str());
    if (failure.code == kUsage && failure.synopsis) std::fputs(Synopsis(Verbs()).c_str(), stderr);
    code = failure.code;
  } catch (const std::exception& e) {
    FlushOutput();
    std::fprintf(stderr, "varnholt: %s\n", e.what());
    code = kFailed;
  }
  FlushOutput();
  if (const std::string failed = OutputFailure(); !failed.empty()) {
    std::fprintf(stderr, "varnholt: %s\n", failed.c_str());
    return kFailed;
  }
  return code;
}
