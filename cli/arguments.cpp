// SPDX-License-Identifier: MIT
#include "arguments.h"

#include <algorithm>
#include <cctype>

#include "decimal.h"
#include "failure.h"
#include "fields.h"
#include "nearest.h"
#include "output.h"
#include "process_file/records.h"

namespace varnholt::cli {
namespace {

// The search needs an exact name, and null means no such option. The pointer stays valid for the
// life of the program, as Options() hands out one static vector that does not change once built;
// Read stores it in Words.
const Option* FindOption(std::string_view name) {
  for (const Option& o : Options()) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

// "[INDEX]", or "[FILE...]" for any number of them.
bool IsOptional(std::string_view operand) {
  // An operand name in a verb's table must not be empty: front() needs a first character.
  return operand.front() == '[';
}

// The pointer goes into the caller's table, and Parse hands it on as Invocation::verb, so `verbs`
// must outlive the Invocation and must not be resized meanwhile.
const Verb* FindVerb(const std::vector<Verb>& verbs, std::string_view name) {
  const auto verb =
      std::find_if(verbs.begin(), verbs.end(), [&](const Verb& v) { return v.name == name; });
  return verb == verbs.end() ? nullptr : &*verb;
}

constexpr std::string_view kIntro =
    "Shows, checks and updates the process file of an installation run.\n";
constexpr std::string_view kTroubleText =
    "2 trouble: a usage error, a file that cannot be read or written, output that cannot be "
    "written";
constexpr std::size_t kHelpColumn = 21;  // where the help of a verb or option starts

// "varnholt show FILE [--json]".
std::string SynopsisOf(const Verb& v) {
  std::string options;
  for (const std::string_view option : v.options) {
    // Dereferenced without a test for null: every name in a verb's `options` must be one that
    // Options() lists.
    const Option* o = FindOption(option);
    const std::string shown =
        std::string(option) + (o->takes_value ? " " + std::string(o->value) : "");
    // `options` is empty only before the first one, so that one opens the brace and the later ones
    // get a bar: --set and --section give " {--set N | --section", and the brace is closed after
    // the loop.
    options += v.needs_an_option ? (options.empty() ? " {" : " | ") + shown : " [" + shown + "]";
  }
  options += v.needs_an_option && !options.empty() ? "}..." : "";
  std::string operands;
  for (const std::string_view operand : v.operands) operands += " " + std::string(operand);
  // Options are shown before the operands for a literal last operand because Read takes no option
  // once that operand is reached.
  return "varnholt " + std::string(v.name) +
         (v.literal_last ? options + operands : operands + options);
}

// `text`'s lines, each indented to `column`; the first one beside `head`
// when `head` leaves room, else `head` on a line of its own.
std::string Indented(std::string_view text, const std::string& head, std::size_t column) {
  std::string out;
  std::string line = head;
  // At least one blank must stay between `head` and the text: at column 21 a head of 20 characters
  // shares the line, and one of 21 gets its own.
  if (!head.empty() && head.size() + 1 > column) {
    out += head + "\n";
    line.clear();
  }
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    // Pads the head on the first pass and an empty string on later ones, so the same line of code
    // makes both the hanging head and the plain indent.
    line.resize(column, ' ');
    out += line + std::string(text.substr(0, end)) + "\n";
    line.clear();
    // The last line may lack its '\n'; then end + 1 would be past the end, and remove_prefix must
    // not be given more than there is.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  // `line` is still filled here only when `text` was empty and `head` was short: a verb without
  // help is listed all the same.
  return line.empty() ? out : out + line + "\n";
}

const Option kEndOfOptions = {"--", false, "every argument after it is an operand"};

std::string OptionLine(const Option& o) {
  std::string line = "  " + std::string(o.name) + (o.takes_value ? " " + std::string(o.value) : "");
  // Two blanks follow even a long option, whose help then starts further right than kHelpColumn:
  // 20 characters become 22, while "  --json" is padded from 8 to 21.
  line.resize(std::max(line.size() + 2, kHelpColumn), ' ');
  return line + o.help + "\n";
}

// `text` in lines of at most 78 columns, broken at blanks.
std::string Wrapped(const std::string& text) {
  std::string out;
  std::string line;
  std::size_t start = 0;
  // After the last word `end` is the size of the text and `start` one more, which ends the loop.
  // An empty text passes once and gives one empty line.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string word = text.substr(start, end - start);
    // The 1 is the blank that would join the word to the line. A word longer than 78 columns is
    // not split but stands on a line of its own, and the test for an empty line keeps a blank line
    // from being put out before it.
    if (!line.empty() && line.size() + 1 + word.size() > 78) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  return out + line + "\n";
}

// "FILE..." (one or more) or "[FILE...]" (any number).
bool IsRepeated(std::string_view operand) {
  return operand.ends_with("...") || operand.ends_with("...]");
}

}  // namespace

std::string OptionFor(std::string_view key) {
  std::string option = "--";
  for (const char c : key) option += c == '_' ? '-' : static_cast<char>(std::tolower(c));
  return option;
}

const std::vector<std::string_view>& CounterOptions() {
  // `names` owns the characters that `views` points into. Both are static and `names` is not
  // changed after it is built, so option names taken from here can be kept as views, as Options()
  // does.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& f : records::kModuleChangeInfoStored) out.push_back(OptionFor(f.key));
    return out;
  }();
  static const std::vector<std::string_view> views(names.begin(), names.end());
  return views;
}

const std::vector<Option>& Options() {
  static const std::vector<Option> options = [] {
    std::vector<Option> out = {
        {"--json", false, "JSON output"},
        {"--werror", false, "count warnings as errors"},
        {"--int", false, "print the integer a host reads, not the text"},
        {"--keep-quotes", false, "store a value in quotes in one more pair, as it reads back"},
        {"--any-text", false, "store in an integer key a value that is no decimal"},
        {"--any-key", false, "store a key no record has, or in a module outside the run"},
        {"--poll", false, "look at the files twice a second, as on a network file system"},
        {"--stalled", true, "mark a running run whose file is N minutes unchanged"},
        {"--follow", false, "keep watching once every run has finished"},
        {"--null", false, "print only the names, each ended by a NUL byte"},
        {"--set", true, "store N as INSTALLSTATUS"},
        {"--section", false, "remove every section of that name, not one key"},
        {"--output", true, "replace PATH by rename with the output", "PATH"},
    };
    // The two lists are paired by position: CounterOptions() is built from kModuleChangeInfoStored
    // in its order, so entry i of one belongs to entry i of the other.
    for (std::size_t i = 0; i < CounterOptions().size(); ++i) {
      out.push_back({CounterOptions()[i], true,
                     "store " + std::string(records::kModuleChangeInfoStored[i].key)});
    }
    return out;
  }();
  return options;
}

namespace {

// A command line as read, before the verb's table judges it.
struct Words {
  std::vector<std::string> words;  // the verb and its operands
  // In the order given, repeats included, so that TakeOptions can refuse an option given twice.
  std::vector<std::pair<const Option*, std::string>> options;
  const Verb* verb = nullptr;  // the one the first word names, if any
  bool help = false;
  bool version = false;
};

constexpr std::string_view kHelp = "--help";
constexpr std::string_view kVersion = "--version";

Failure UnknownOption(const std::string& name) {
  // --help and --version are added by hand, as Read handles them itself and Options() does not
  // list them.
  std::vector<std::string_view> known = {kHelp, kVersion};
  for (const Option& o : Options()) known.push_back(o.name);
  if (const auto meant = Nearest(name, known)) {
    return Usage("unknown option " + Quoted(name) + ": did you mean " + Quoted(*meant) + "?");
  }
  return Usage("unknown option " + Quoted(name) +
               "; an operand that starts with '-' goes after '--'");
}

Failure UnknownCommand(const std::string& name, const std::vector<Verb>& verbs) {
  std::vector<std::string_view> known;
  for (const Verb& v : verbs) known.push_back(v.name);
  known.insert(known.end(), {kHelp, kVersion});
  const auto meant = Nearest(name, known);
  return Usage("unknown command " + Quoted(name) +
               (meant ? ": did you mean " + Quoted(*meant) + "?" : ""));
}

// Tells operands from options and takes each option's value. Throws a
// usage Failure for an unknown option and a value missing or not taken.
Words Read(const std::vector<std::string>& args, const std::vector<Verb>& verbs) {
  Words read;
  try {
    bool only_operands = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      // Lets an operand such as "-1" through without "--"; no option can therefore start with '-'
      // and a digit.
      const bool negative_number = a.size() > 1 && a[0] == '-' && a[1] >= '0' && a[1] <= '9';
      // Once the operands before it are in, the literal one is next, and
      // nothing after it is an option.
      const bool literal = read.verb != nullptr && read.verb->literal_last &&
                           read.words.size() >= read.verb->operands.size();
      // `words` counts the verb too, so for four operands the literal one is next once `words`
      // holds 4: the verb and three operands. A "--" there is dropped only when another argument
      // follows; as the last argument it is itself the operand.
      if (literal && !only_operands && a == "--" && i + 1 < args.size()) {
        only_operands = true;  // as before any operand: the value follows
      } else if (only_operands || literal || a.size() < 2 || a[0] != '-' || negative_number) {
        // Words beyond those the verb takes are collected too; TakeOperands reports them. An
        // unknown verb is not an error yet either, so that a later --help still counts.
        read.words.push_back(a);
        if (read.words.size() == 1) read.verb = FindVerb(verbs, a);
      } else if (a == "--") {
        only_operands = true;
      } else if (a == kHelp || a == "-h") {
        read.help = true;
      } else if (a == kVersion) {
        read.version = true;
      } else {
        const std::size_t equals = a.find('=');
        // Without '=' `equals` is npos, and substr gives the whole argument.
        const Option* option = FindOption(std::string_view(a).substr(0, equals));
        if (option == nullptr) throw UnknownOption(a.substr(0, equals));
        std::string value;
        // Splits at the first '=', so the value may hold more of them; "--set=" gives an empty
        // value, which is not the same as a missing one.
        if (equals != std::string::npos) {
          if (!option->takes_value) throw Usage(std::string(option->name) + " takes no value");
          value = a.substr(equals + 1);
        } else if (option->takes_value) {
          if (i + 1 >= args.size()) throw Usage(std::string(option->name) + " needs a value");
          // The next argument is the value whatever it looks like: in "--set --json" the value is
          // "--json", and the increment keeps it from being read again as an option.
          value = args[++i];
        }
        read.options.emplace_back(option, value);
      }
    }
  } catch (Failure& failure) {  // after the verb: its synopsis follows the message
    if (read.verb != nullptr) failure.verb = read.verb->name;
    throw;
  }
  return read;
}

// Holds the options read against those `verb` takes and needs, into
// `call.given`.
void TakeOptions(const Verb& verb, const Words& read, Invocation& call) {
  for (const auto& [option, value] : read.options) {
    if (std::find(verb.options.begin(), verb.options.end(), option->name) == verb.options.end()) {
      throw Usage(std::string(verb.name) + " does not take " + std::string(option->name));
    }
    // emplace leaves an existing entry alone and says so, which is how a repeat shows. The keys
    // are views of names that live as long as Options().
    if (!call.given.emplace(option->name, value).second) {
      throw Usage(std::string(option->name) + " is given twice");
    }
  }
  if (verb.needs_an_option && call.given.empty()) {
    std::string names;
    for (std::size_t i = 0; i < verb.options.size(); ++i) {
      // Three options read "--a, --b or --c", two read "--a or --b".
      names += (i == 0 ? "" : i + 1 == verb.options.size() ? " or " : ", ");
      names += verb.options[i];
    }
    throw Usage(std::string(verb.name) + " needs " + names);
  }
}

// "varnholt VERB" and `operands` but the last, then `last`: a command line
// to suggest.
std::string CommandWith(const Verb& verb, const std::vector<std::string>& operands,
                        const std::string& last) {
  std::string out = "varnholt " + std::string(verb.name);
  for (std::size_t i = 0; i + 1 < operands.size(); ++i) out += " " + operands[i];
  return out + " " + last;
}

// "get needs KEY", and what the last operand given looks like, where it
// seems to have been meant otherwise: NAME=VALUE as one argument, or a key
// where its section goes.
std::string Missing(const Verb& verb, const std::vector<std::string>& operands) {
  // The count of operands given is the index of the first one missing. It is in range because
  // TakeOperands calls this only with fewer operands than are required.
  const std::string needs =
      std::string(verb.name) + " needs " + std::string(verb.operands[operands.size()]);
  if (operands.size() < 2) return needs;
  const std::string& taken = operands.back();
  const std::string as =
      Quoted(taken) + " is taken as " + std::string(verb.operands[operands.size() - 1]) + "; ";
  const std::size_t equals = taken.find('=');
  // For "INSTALLSTATUS=3" the command suggested ends in "INSTALLSTATUS 3". With nothing before the
  // '=' there is no name to suggest.
  if (equals != std::string::npos && equals > 0) {
    return needs + ": " + as + "a value is an argument of its own: " +
           CommandWith(verb, operands, taken.substr(0, equals) + " " + taken.substr(equals + 1));
  }
  // Compares with the operand's name as the verb's table spells it: renaming it there turns this
  // hint off.
  if (verb.operands[operands.size() - 1] != "SECTION") return needs;
  const std::string_view name = profile::Trim(taken);
  const bool system = FindField(Records::kSystem, name).has_value();
  if (!system && !FindField(Records::kModule, name)) return needs;
  return needs + ": " + as + "a key goes after its section" +
         (system ? "" : ", a module's index N") + ": " +
         CommandWith(verb, operands, (system ? "SYSTEM " : "N ") + taken);
}

// What to add to "unexpected operand" after a literal last operand: an
// option given as it, where options go before the operands, or else that
// it is one argument.
std::string AfterLiteral(const Verb& verb, const std::vector<std::string>& operands) {
  const std::string last(verb.operands.back());
  // Called only with more operands than the table lists, so the literal one is there.
  const std::string& literal = operands[verb.operands.size() - 1];
  const std::string name = literal.substr(0, literal.find('='));
  if (literal.starts_with("--") && FindOption(name) != nullptr) {
    std::string meant = "varnholt " + std::string(verb.name) + " " + literal;
    for (std::size_t i = 0; i < operands.size(); ++i) {
      // Skips the literal, already moved to the front: operands "f S K --json 5", with the fourth
      // literal, are suggested as "--json f S K 5".
      if (i + 1 != verb.operands.size()) meant += " " + operands[i];
    }
    // A verb with a literal last operand needs another operand before it, which this names.
    return " after " + last + " " + Quoted(literal) + ": the argument after " +
           std::string(verb.operands[verb.operands.size() - 2]) + " is the " + last +
           ", whatever it starts with, so " + name + " goes before the operands: " + meant;
  }
  return " after " + last + ": " + last + " is one argument, quoted where it holds blanks";
}

// Holds the operands read against those `verb` takes, into `call.operands`.
void TakeOperands(const Verb& verb, const Words& read, Invocation& call) {
  // Skips the verb; Parse has made sure that there is one.
  call.operands.assign(read.words.begin() + 1, read.words.end());
  const auto required =
      static_cast<std::size_t>(std::count_if(verb.operands.begin(), verb.operands.end(),
                                             [](std::string_view o) { return !IsOptional(o); }));
  if (call.operands.size() < required) throw Usage(Missing(verb, call.operands));
  if (call.operands.size() > verb.operands.size() &&
      (verb.operands.empty() || !IsRepeated(verb.operands.back()))) {
    // `too_many` may look at the options in `call`, so TakeOptions has to run before this.
    const std::string why = verb.literal_last ? AfterLiteral(verb, call.operands)
                            : verb.too_many   ? verb.too_many(call)
                                              : "";
    throw Usage(std::string(verb.name) + ": unexpected operand " +
                Quoted(call.operands[verb.operands.size()]) + why);
  }
}

}  // namespace

Invocation Parse(const std::vector<std::string>& args, const std::vector<Verb>& verbs) {
  const Words read = Read(args, verbs);
  Invocation call;
  call.help = read.help;
  call.version = read.version;
  call.verb = read.verb;
  // Returns before any check of the verb, its options or operands, so "show --help" needs no FILE;
  // `operands` and `given` stay empty. Errors that Read throws still come first.
  if (call.help || call.version) return call;
  if (read.words.empty()) throw Usage("no command given");
  if (read.verb == nullptr) throw UnknownCommand(read.words.front(), verbs);
  try {
    TakeOptions(*read.verb, read, call);
    TakeOperands(*read.verb, read, call);
  } catch (Failure& failure) {
    failure.verb = read.verb->name;
    throw;
  }
  return call;
}

std::string Synopsis(const Verb& verb) {
  return "usage: " + SynopsisOf(verb) + "\n       varnholt " + std::string(verb.name) + " " +
         std::string(kHelp) + "\n";
}

std::string Synopsis(const std::vector<Verb>& verbs) {
  std::string out;
  for (const Verb& v : verbs) {
    out += (out.empty() ? "usage: " : "       ") + SynopsisOf(v) + "\n";
  }
  return out + "       varnholt --help | --version | VERB --help\n";
}

std::string Help(const std::vector<Verb>& verbs, std::string_view notes) {
  std::string out = Synopsis(verbs) + "\n" + std::string(kIntro) + "\n";
  for (const Verb& v : verbs) {
    std::string head = "  " + std::string(v.name);
    for (const std::string_view operand : v.operands) head += " " + std::string(operand);
    out += Indented(v.help, head, kHelpColumn);
  }
  out += "\n";
  for (const Option& o : Options()) out += OptionLine(o);
  out += OptionLine(kEndOfOptions);
  out += "\n" + std::string(notes) + "\n";
  std::string no;
  for (const Verb& v : verbs) {
    // Verbs that never exit 1 are left out; the others are joined as "verb: reason; verb: reason".
    if (!v.no.empty())
      no += std::string(no.empty() ? "" : "; ") + std::string(v.name) + ": " + std::string(v.no);
  }
  return out + Wrapped("Exit status, the same for every verb: 0 yes or done; 1 no (" + no + "); " +
                       std::string(kTroubleText) + ". Over several files the worst wins.");
}

std::string Help(const Verb& verb) {
  std::string out = "usage: " + SynopsisOf(verb) + "\n\n" + Indented(verb.help, "", 2) + "\n";
  for (const std::string_view name : verb.options) out += OptionLine(*FindOption(name));
  out += OptionLine(kEndOfOptions);
  return out + "\n" +
         Wrapped("Exit status: 0 " + std::string(verb.no.empty() ? "done" : "yes or done") +
                 (verb.no.empty() ? "" : "; 1 " + std::string(verb.no)) + "; " +
                 std::string(kTroubleText) + ".");
}

int32_t Number(std::string_view what, const std::string& text) {
  if (const std::optional<int32_t> value = DecimalValue(text)) return *value;
  const std::optional<Decimal> decimal = ParseDecimal(text);
  // Only chooses the message, as the text has already failed: a decimal without '+' and within the
  // width is called out of range, and anything else no decimal.
  const bool digits = decimal && decimal->sign != '+' && text.size() <= profile::kIntegerWidth;
  throw Usage(std::string(what) + ": " + Quoted(text) +
              (digits ? " is out of range (-2147483648 to 2147483647)"
                      : " is not a decimal (digits with an optional '-', at most " +
                            std::to_string(profile::kIntegerWidth) + " characters)"));
}

}  // namespace varnholt::cli
