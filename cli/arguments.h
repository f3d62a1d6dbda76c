// The command line: a verb, its operands and its options, checked against a
// table of verbs that says what each one takes.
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
  // An optional one in brackets ("[INDEX]"); the last may end in "...]"
  // for any number of them ("[FILE...]").
  std::vector<std::string_view> operands;
  std::vector<std::string_view> options;  // from Options()
  int (*run)(const Invocation&);
  bool needs_an_option = false;  // at least one of `options` must be given
};

// An option; one that takes a value is followed by it, or has it after '='
// (--redayinstall=4).
struct Option {
  std::string_view name;
  bool takes_value;
};

// "--reboot-count" for the key "REBOOT_COUNT".
std::string OptionFor(std::string_view key);

// The options of the progress counters, named by OptionFor after their
// keys, in the order the counters are stored.
const std::vector<std::string_view>& CounterOptions();

// Every option: --json and the counters'.
const std::vector<Option>& Options();

struct Invocation {
  const Verb* verb = nullptr;  // null for --help and --version
  bool help = false;
  bool version = false;
  std::vector<std::string> operands;              // after the verb
  std::map<std::string_view, std::string> given;  // option: value ("" for a flag)

  bool Has(std::string_view option) const { return given.count(option) != 0; }
};

// Reads `args` (without the program name) against `verbs`. Throws a usage
// Failure for an unknown command or option, an option the verb does not
// take or that is repeated, a missing value, and too few or too many
// operands, or no option for a verb that needs one. An argument after "--", or one that starts with
// '-' and a digit, is an operand.
Invocation Parse(const std::vector<std::string>& args, const std::vector<Verb>& verbs);

// "varnholt show FILE [--json]" for each verb; options of which one is
// needed are "{--a N | --b N}...".
std::string Synopsis(const std::vector<Verb>& verbs);

// A 32-bit signed decimal: an optional '-' and digits, nothing else.
// Throws a usage Failure naming `what` otherwise.
int32_t Number(std::string_view what, const std::string& text);

}  // namespace varnholt::cli
