// SPDX-License-Identifier: MIT
// varnholt: look after an installation run's process file from the shell.
// module, progress and status go through the library's exported functions;
// get, set and progress's put-back use the profile functions of
// src/profile/ for any key, and unset removes through them; show, list,
// check and watch read the file whole, once, through the engine's outline,
// and the other verbs look at it that way before the library reads. This
// file holds the help, the table of verbs and main; the verbs are in
// verbs.h.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "failure.h"
#include "output.h"
#include "varnholt.h"
#include "verbs.h"

namespace varnholt::cli {
namespace {

// What the verbs share, after their own help.
constexpr char kNotes[] =
    "FILE must be an existing file (watch also takes a folder); show, module,\n"
    "progress, status and watch refuse one that is no process file (UTF-16,\n"
    "empty, binary, or without [SYSTEM]).\n"
    "A number, typed or in the file, is a decimal: digits with an optional '-', at\n"
    "most 29 characters, in 32 bits. Leading zeros are decimal, as the library\n"
    "reads them (007 is 7, 010 is 10); anything else (+5, 0x5, ' 5', 5a) is no\n"
    "decimal: refused as an argument, reported by check in the file.\n"
    "A usage error names the verb or option likely meant, and shows the synopsis\n"
    "of the verb named, or of every verb when none was.\n"
    "Options go before a verb's operands or after them, but set takes the argument\n"
    "after FILE SECTION KEY as the value, whatever it starts with (a '--' before it\n"
    "still ends the options), and refuses any argument after it.\n"
    "Text output, on standard output and standard error alike, shows control\n"
    "characters (C0, DEL, C1), bidirectional overrides and isolates (U+202A to\n"
    "U+202E, U+2066 to U+2069) and bytes that are not valid UTF-8 as \\xNN. JSON\n"
    "writes control characters as \\u00NN, keeps the rest of valid UTF-8 as it is\n"
    "and writes any other byte as \\udcNN. In text output a section or key name,\n"
    "and a text that a message quotes, is cut after 512 bytes, saying how many\n"
    "bytes were left out; JSON gives it whole. A reader that closes the pipe while\n"
    "a verb still writes (show big.ini | head -1) ends it quietly, with exit 2; a\n"
    "verb that stored a value still says so.\n"
    "show and status take several files: one after the other, and with --json one\n"
    "JSON object a line (JSON Lines), each with its \"file\"; then a line a file\n"
    "(finished, or at which module of COUNT and its NAME, INSTALLSTATUS) and a\n"
    "total go to standard error; status gives one file its line too. With --json,\n"
    "show, status, check and module give every file named its line: one not read\n"
    "is {\"file\": ..., \"error\": {\"errno\": N or null, \"message\": ...}}, with the\n"
    "exit status as without --json.\n"
    "The counters mean one thing to the library: when progress stores them,\n"
    "REDAYINSTALL 4 moves the run on to the next module, and 3 does so when\n"
    "REBOOT_COUNT and FIRST_REBOOT_COUNT are both 0. Every other value, and the\n"
    "reboot counters themselves, are the host's own; set stores them as any key.\n"
    "JSON output (--json) has the shapes of the JSON schema\n" VARNHOLT_SCHEMA ".\n";

// The table sits in a function-local static, built at the first call and kept until the program
// ends, so a reference or pointer into it stays good after Parse has returned. Parse, Help and the
// usage texts all get this one object, so what is parsed and what the help describes cannot drift
// apart. It is const: nothing may change an entry at run time.
const std::vector<Verb>& Verbs() {
  // Designated initializers have to follow the order in which Verb declares its fields; a field an
  // entry leaves out takes its default, as .no does for show. The operands must agree with what
  // the .run function indexes: List takes operands[0] unchecked and looks at the count before
  // operands[1], which fits FILE and [SECTION]; Unset takes the first two unchecked and tells two
  // operands from three, which fits [KEY]. Change an entry and its function together.
  static const std::vector<Verb> verbs = {
      {.name = "show",
       .operands = {"FILE..."},
       .options = {"--json"},
       .run = Show,
       .help = "SYSTEM, then modules 0 to COUNT-1; \"> \" marks the current\n"
               "module, and a run of modules without a section is one line\n"},
      {.name = "module",
       .operands = {"FILE", "[INDEX]"},
       .options = {"--json"},
       .run = Module,
       .help = "the description and counters of module INDEX (default: the\n"
               "current one), and whether it has a section\n"},
      {.name = "progress",
       .operands = {"FILE"},
       .options = CounterOptions(),
       .run = Progress,
       .needs_an_option = true,
       .help = "store the current module's counters; those not given keep\n"
               "their values. The run moves on when REDAYINSTALL is 4, or 3\n"
               "with both reboot counters 0; every other value is the\n"
               "host's own and leaves the run where it is. Past the last\n"
               "module the run is finished, and progress says so. At\n"
               "INDEX 2147483647 the run cannot move on: the counters are\n"
               "stored, INDEX stays, and progress says so with exit 2.\n"
               "When a write fails, what was changed is put back, and the\n"
               "message says whether the file is as it was\n",
       .too_many = ProgressTooMany},
      {.name = "status",
       .operands = {"FILE..."},
       .options = {"--json", "--set"},
       .run = Status,
       .help = "print each file's INSTALLSTATUS; with --set N, store\n"
               "N as the INSTALLSTATUS of the one FILE instead\n"},
      {.name = "check",
       .operands = {"FILE..."},
       .options = {"--json", "--werror"},
       .run = CheckFile,
       .help = "report each file's traps, one per line:\n"
               "FILE:LINE: error|warning: message, then FILE's totals;\n"
               "\"-\" reads standard input (once), named \"(standard\n"
               "input)\" in the report; --json prints one\n"
               "object a file, on a line of its own; --werror counts\n"
               "warnings as errors; over several files a total over all\n"
               "goes to stderr.\n"
               "Errors: what reads otherwise than the file says, or is\n"
               "never read: keys before the first section, a key hidden by\n"
               "an earlier line of it, a repeated section, a header without\n"
               "']', text after a header's ']', an integer that is not a\n"
               "decimal, a text over 259 bytes (and a cut that\n"
               "splits a UTF-8 character), a text whose outer quotes reads\n"
               "drop while quotes stay inside (\"a b\" /q \"c\" reads as\n"
               "a b\" /q \"c), a NUL byte, a UTF-16 file, no [SYSTEM],\n"
               "module sections missing for 0 to COUNT-1, a section no\n"
               "index reaches (03, +3), a negative COUNT, and INDEX\n"
               "missing, empty or outside 0 to COUNT. Warnings: what reads\n"
               "as written but may surprise: a line without '=', an\n"
               "unknown key, an empty key name, a line starting with '#'\n"
               "(only ';' starts a comment), an empty integer, ';' after a\n"
               "blank in a text (where other INI readers start a comment;\n"
               "here it is part of the value), a section outside 0 to\n"
               "COUNT-1 that is not the current module or not for a\n"
               "module, a byte-order mark, mixed line breaks, a path\n"
               "longer than LoadFile takes, and a file not yours in a\n"
               "folder others may write\n",
       .no = "when it finds an error (or a warning, with --werror)"},
      {.name = "get",
       .operands = {"FILE", "SECTION", "KEY"},
       .options = {"--json", "--int"},
       .run = Get,
       .help = "print a value as the library reads a text: at most 259\n"
               "bytes; a note on standard error says when the value is\n"
               "longer, and when the cut splits a UTF-8 character. --int\n"
               "prints the integer a host reads instead\n",
       .no = "when the key is missing"},
      {.name = "set",
       .operands = {"FILE", "SECTION", "KEY", "VALUE"},
       .options = {"--keep-quotes", "--any-text", "--any-key"},
       .run = Set,
       .help = "store VALUE; every other byte of the file stays. A value\n"
               "that would not read back as given (blanks around it, one\n"
               "pair of quotes around it, over 259 bytes, a line break) is\n"
               "refused; --keep-quotes stores one in quotes in one more\n"
               "pair of double quotes, so that it reads back as given (not\n"
               "one of 259 bytes, which Windows reads a byte short). In an\n"
               "integer key of SYSTEM or a module a value that is no\n"
               "decimal is refused, saying what it would read as, and\n"
               "stored as it is with --any-text. A section no index\n"
               "reaches (03, +3) is refused, naming the one it reaches; a\n"
               "key no record of the section has, a section of no record\n"
               "and a module outside 0 to COUNT-1 (but the current one)\n"
               "are refused, naming the nearest key or the COUNT, and\n"
               "stored with --any-key. set only stores: a REDAYINSTALL\n"
               "of 4 set does not move the run on, as progress does. It\n"
               "prints the section and key as the file has them\n",
       .literal_last = true},
      {.name = "watch",
       .operands = {"FILE..."},
       .options = {"--json", "--poll", "--stalled", "--follow"},
       .run = Watch,
       .help = "a live view of the run: module INDEX of COUNT as a bar,\n"
               "with the time watched, and its NAME and counters; redrawn\n"
               "in place on a terminal as the file changes, else one line\n"
               "per change (--json: one JSON object a line). Ends, with\n"
               "exit 0, when the run is finished (--follow: never). The\n"
               "file's folder is watched for changes; on network and FUSE\n"
               "file systems, where the system refuses a watch, and with\n"
               "the option --poll, the file is looked at twice a second.\n"
               "Several files, a FOLDER (each regular *.ini in it and in\n"
               "its direct subfolders) or --stalled N: a row a run (its\n"
               "path, shortened from the left while it stays unique), with\n"
               "module INDEX of COUNT as a bar, finished, running or\n"
               "stalled (unchanged for N minutes), how long ago its file\n"
               "changed, status N where INSTALLSTATUS is not 0, and the\n"
               "current NAME. On a terminal: a summary line, then the\n"
               "rows that fit, stalled runs, runs with a status not 0 and\n"
               "unreadable ones first; else a line (--json: an object\n"
               "with \"file\") per change of one run. Ends when every\n"
               "run is finished. On Windows the same, from a change\n"
               "notification on each folder; a path from \\\\ and a network\n"
               "drive are polled; Ctrl+C ends it with exit 130, as SIGINT\n"
               "does on Linux\n"},
      {.name = "list",
       .operands = {"FILE", "[SECTION]"},
       .options = {"--json", "--null"},
       .run = List,
       .help = "the sections, or the keys of every section of that name,\n"
               "as stored, each on its line, with why a read skips it,\n"
               "and among the keys the headers without ']' it skips;\n"
               "with --null their names alone, each ended by a NUL byte,\n"
               "but none holding a NUL byte, which no argument can carry\n",
       .no = "when there is no such section"},
      {.name = "unset",
       .operands = {"FILE", "SECTION", "[KEY]"},
       .options = {"--section"},
       .run = Unset,
       .help = "remove every line of KEY in the sections of that name, or,\n"
               "with --section and no KEY, every section of that name;\n"
               "every other byte stays. Without KEY and --section it\n"
               "removes nothing and says so, exit 2\n",
       .no = "when there is no such key or section"},
      {.name = "metrics",
       .operands = {"FILE..."},
       .options = {"--output"},
       .run = Metrics,
       .help = "each run as Prometheus gauges, for the textfile collector\n"
               "of node_exporter or windows_exporter: varnholt_modules,\n"
               "varnholt_module_index, varnholt_finished and more, each\n"
               "labelled with the file; a file that cannot be read is\n"
               "varnholt_read_error 1, and exit 2. --output PATH replaces\n"
               "PATH by rename (mode 0644, or the old file's), never in\n"
               "place; on Windows it waits up to 2 s for a reader\n"},
  };
  return verbs;
}

// After a usage error: the synopsis of the verb named, or of every verb
// when none was.
std::string UsageText(std::string_view verb) {
  // The match is exact and by case. A Failure that List throws for --json with --null comes here
  // with the verb "list", which Run filled in, and so gets the synopsis of list alone.
  for (const Verb& v : Verbs()) {
    if (v.name == verb) return Synopsis(v);
  }
  // Reached by an empty name and equally by one that no entry has, so a mistyped verb shows the
  // whole table's synopsis.
  return Synopsis(Verbs());
}

// Answers help and version itself and hands everything else to the verb's function. The result is
// the exit status; whatever goes wrong leaves as an exception, which main turns into a message and
// a status. The handlers here only add what main cannot know: the verb, and the file that was
// being worked on.
int Run(const std::vector<std::string>& args) {
  // Outside the try below on purpose: the handlers there use call.verb and call.operands, which
  // exist only once Parse has returned. What Parse throws goes straight to main, with no verb
  // added here.
  const Invocation call = Parse(args, Verbs());
  // Help is looked at before version, so it wins when both are set, and neither runs a verb.
  if (call.help) {
    // The one place where call.verb may be null: then the help is that of all verbs, with the
    // shared notes. Further down the pointer is used unchecked, so Parse has to name a verb
    // whenever it sets neither help nor version.
    Print(call.verb != nullptr ? Help(*call.verb) : Help(Verbs(), kNotes));
    return kOk;
  }
  if (call.version) {
    // The three macros are joined by dots: values of 1, 2 and 3 would print "varnholt 1.2.3" and a
    // line feed.
    Print("varnholt " + std::to_string(VARNHOLT_VERSION_MAJOR) + "." +
          std::to_string(VARNHOLT_VERSION_MINOR) + "." + std::to_string(VARNHOLT_VERSION_PATCH) +
          "\n");
    return kOk;
  }
  try {
    // The verb's own result becomes the exit status unless writing the output fails: List returns
    // kOk, while Metrics returns the worst result over its files.
    return call.verb->run(call);
  } catch (Failure& failure) {
    // The exception is caught by non-const reference, so the name is written into the very object
    // that travels on; main passes it to UsageText when the failure asks for a synopsis.
    failure.verb = call.verb->name;
    // A bare throw sends on the same object with its verb set; naming the variable would throw a
    // copy of the type Failure, whatever type was caught.
    throw;
  } catch (const std::bad_alloc&) {  // as for a file larger than memory
    // std::bad_alloc is itself a std::exception, so this handler has to stand before the general
    // one. ENOMEM is passed explicitly because the language does not promise that a failed
    // allocation sets errno. operands[0] relies on each verb in the table having FILE as its
    // first, required operand.
    throw FileFailure(call.operands[0], "", ENOMEM);
  } catch (const std::exception& e) {
    // The text of a library exception does not say which file was in hand, so the path is put in
    // front. An exception thrown in a handler is not offered to the handlers beside it; this one
    // goes directly to main.
    throw Trouble(call.operands[0] + ": " + e.what());
  }
}

}  // namespace
}  // namespace varnholt::cli

int main(int argc, char** argv) {
  using namespace varnholt::cli;
#ifdef SIGPIPE
  // A reader that goes away (show | head) is a failed write that ends the
  // command with its status, not a death by signal.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // Left without a value because the try and both handlers each set it before it is read.
  int code;
  try {
    // argv[0], the program's name, is skipped: "varnholt list run.ini" has an argc of 3 and gives
    // {"list", "run.ini"}, and a bare "varnholt" gives an empty vector. The vector is built inside
    // the try, so running out of memory here is reported too.
    code = Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const Failure& failure) {
    FlushOutput();  // what was printed goes before the message
    Complain(failure.message);
    // The synopsis goes to standard error after the message, which keeps it out of a pipe or file
    // that takes the output. The temporary string lives until fputs has returned, so its c_str()
    // stays valid.
    if (failure.synopsis) std::fputs(UsageText(failure.verb).c_str(), stderr);
    code = failure.code;
  } catch (const std::exception& e) {
    // Reached by exceptions from outside Run's own try, such as a failed allocation while the
    // arguments are copied or the help is put together. No verb is known here, so no synopsis
    // follows.
    FlushOutput();
    Complain(e.what());
    code = kTrouble;
  }
  // Has to come before OutputFailure is asked: a short output may still be wholly buffered, and a
  // full disk then shows only when it is written out.
  FlushOutput();
  if (const auto failed = OutputFailure()) {
    // An empty text means that the output failed but nothing is to be said about it; the status
    // below still tells the caller.
    if (!failed->empty()) Complain(*failed);
    // Failed output overrides the status so far, even kOk: a script must not take a truncated
    // listing for a complete one.
    return kTrouble;
  }
  return code;
}
