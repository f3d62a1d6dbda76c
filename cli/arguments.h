/* SPDX-License-Identifier: MIT */
// The command line: a verb, its operands and its options, checked against a
// table of verbs that says what each one takes, and the help that the same
// table prints.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt::cli {

struct Invocation;

struct Verb {
  std::string_view name;
  // An optional one in brackets ("[INDEX]"); the last may be repeated,
  // once or more ("FILE...") or any number of times ("[FILE...]").
  std::vector<std::string_view> operands;
  std::vector<std::string_view> options;  // from Options()
  int (*run)(const Invocation&);
  bool needs_an_option = false;  // at least one of `options` must be given
  // What the verb does, in lines of at most 58 columns, each ended by '\n'.
  std::string_view help = {};
  // When it exits 1, "no" ("the key is missing"); empty when it never does.
  std::string_view no = {};
  // The last operand is taken as it stands, whatever it starts with: every
  // option goes before it.
  bool literal_last = false;
  // What to add to "unexpected operand" about the first operand too many
  // of `call` (its options taken), such as the command meant instead; null
  // when there is nothing to add.
  std::string (*too_many)(const Invocation& call) = nullptr;
};

// An option; one that takes a value is followed by it, or has it after '='
// (--redayinstall=4).
struct Option {
  std::string_view name;
  bool takes_value;
  std::string help;              // one line
  std::string_view value = "N";  // what the value is, in the synopsis
};

// "--reboot-count" for the key "REBOOT_COUNT".
std::string OptionFor(std::string_view key);

// The options of the progress counters, named by OptionFor after their
// keys, in the order the counters are stored.
const std::vector<std::string_view>& CounterOptions();

// Every option: --json, --werror, the counters', get's, set's, watch's,
// list's and status's.
const std::vector<Option>& Options();

struct Invocation {
  const Verb* verb = nullptr;  // null for --help and --version without a verb
  bool help = false;
  bool version = false;
  std::vector<std::string> operands;              // after the verb
  std::map<std::string_view, std::string> given;  // option: value ("" for a flag)

  bool Has(std::string_view option) const { return given.count(option) != 0; }
};

// Reads `args` (without the program name) against `verbs`. Throws a usage
// Failure, naming the verb when one was recognised, for an unknown command
// or option (saying which one was likely meant), an option the verb does not
// take or that is repeated, a missing value, and too few or too many
// operands, or no option for a verb that needs one. An argument after "--",
// one that starts with '-' and a digit, and a verb's literal last operand
// are operands. With --help, `verb` is the verb named, if any.
Invocation Parse(const std::vector<std::string>& args, const std::vector<Verb>& verbs);

// The synopsis of `verb`, and how to ask for its help, after a usage error.
std::string Synopsis(const Verb& verb);

// "varnholt show FILE [--json]" for each verb; options of which one is
// needed are "{--a N | --b N}...", and a verb with a literal last operand
// shows its options before the operands.
std::string Synopsis(const std::vector<Verb>& verbs);

// The help of every verb, with `notes` on what they share, or of one verb:
// synopsis, what it does, its options and its exit status.
std::string Help(const std::vector<Verb>& verbs, std::string_view notes);
std::string Help(const Verb& verb);

// A 32-bit signed decimal: an optional '-' and digits, nothing else.
// Throws a usage Failure naming `what` otherwise.
int32_t Number(std::string_view what, const std::string& text);

}  // namespace varnholt::cli
