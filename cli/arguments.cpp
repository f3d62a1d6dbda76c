#include "arguments.h"

#include <algorithm>
#include <cctype>

#include "decimal.h"
#include "failure.h"
#include "output.h"
#include "process_file/records.h"

namespace varnholt::cli {
namespace {

Failure Usage(const std::string& message) {
  return {kUsage, message};
}

const Option* FindOption(std::string_view name) {
  for (const Option& o : Options()) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

// "[INDEX]", or "[FILE...]" for any number of them.
bool IsOptional(std::string_view operand) {
  return operand.front() == '[';
}

}  // namespace

std::string OptionFor(std::string_view key) {
  std::string option = "--";
  for (const char c : key) option += c == '_' ? '-' : static_cast<char>(std::tolower(c));
  return option;
}

const std::vector<std::string_view>& CounterOptions() {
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
    std::vector<Option> out = {{"--json", false}};
    for (const std::string_view counter : CounterOptions()) out.push_back({counter, true});
    return out;
  }();
  return options;
}

Invocation Parse(const std::vector<std::string>& args, const std::vector<Verb>& verbs) {
  Invocation call;
  std::vector<std::string> words;
  std::vector<std::pair<const Option*, std::string>> options;
  bool only_operands = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool negative_number = a.size() > 1 && a[0] == '-' && a[1] >= '0' && a[1] <= '9';
    if (only_operands || a.size() < 2 || a[0] != '-' || negative_number) {
      words.push_back(a);
    } else if (a == "--") {
      only_operands = true;
    } else if (a == "--help" || a == "-h") {
      call.help = true;
    } else if (a == "--version") {
      call.version = true;
    } else {
      const std::size_t equals = a.find('=');
      const Option* option = FindOption(std::string_view(a).substr(0, equals));
      if (option == nullptr) throw Usage("unknown option " + Quoted(a.substr(0, equals)));
      std::string value;
      if (equals != std::string::npos) {
        if (!option->takes_value) throw Usage(std::string(option->name) + " takes no value");
        value = a.substr(equals + 1);
      } else if (option->takes_value) {
        if (i + 1 >= args.size()) throw Usage(std::string(option->name) + " needs a value");
        value = args[++i];
      }
      options.emplace_back(option, value);
    }
  }
  if (call.help || call.version) return call;
  if (words.empty()) throw Usage("no command given");
  const auto verb = std::find_if(verbs.begin(), verbs.end(),
                                 [&](const Verb& v) { return v.name == words.front(); });
  if (verb == verbs.end()) throw Usage("unknown command " + Quoted(words.front()));
  call.verb = &*verb;
  for (const auto& [option, value] : options) {
    if (std::find(verb->options.begin(), verb->options.end(), option->name) ==
        verb->options.end()) {
      throw Usage(std::string(verb->name) + " does not take " + std::string(option->name));
    }
    if (!call.given.emplace(option->name, value).second) {
      throw Usage(std::string(option->name) + " is given twice");
    }
  }
  if (verb->needs_an_option && call.given.empty()) {
    std::string names;
    for (std::size_t i = 0; i < verb->options.size(); ++i) {
      names += (i == 0 ? "" : i + 1 == verb->options.size() ? " or " : ", ");
      names += verb->options[i];
    }
    throw Usage(std::string(verb->name) + " needs " + names);
  }
  call.operands.assign(words.begin() + 1, words.end());
  const auto required =
      static_cast<std::size_t>(std::count_if(verb->operands.begin(), verb->operands.end(),
                                             [](std::string_view o) { return !IsOptional(o); }));
  if (call.operands.size() < required) {
    throw Usage(std::string(verb->name) + " needs " +
                std::string(verb->operands[call.operands.size()]));
  }
  const bool more = !verb->operands.empty() && verb->operands.back().ends_with("...]");
  if (!more && call.operands.size() > verb->operands.size()) {
    throw Usage(std::string(verb->name) + ": unexpected operand " +
                Quoted(call.operands[verb->operands.size()]));
  }
  return call;
}

std::string Synopsis(const std::vector<Verb>& verbs) {
  std::string out;
  for (const Verb& v : verbs) {
    out += out.empty() ? "usage: varnholt " : "       varnholt ";
    out += v.name;
    for (const std::string_view operand : v.operands) out += " " + std::string(operand);
    std::string options;
    for (const std::string_view option : v.options) {
      const std::string shown = std::string(option) + (FindOption(option)->takes_value ? " N" : "");
      options += v.needs_an_option ? (options.empty() ? " {" : " | ") + shown : " [" + shown + "]";
    }
    out += options + (v.needs_an_option && !options.empty() ? "}..." : "");
    out += "\n";
  }
  return out + "       varnholt --help | --version\n";
}

int32_t Number(std::string_view what, const std::string& text) {
  const std::string name(what);
  const std::optional<Decimal> decimal = ParseDecimal(text);
  if (!decimal || decimal->sign == '+') {
    throw Usage(name + ": " + Quoted(text) +
                " is not a decimal integer (digits with an optional '-', no blanks)");
  }
  const std::optional<int32_t> value = decimal->Value();
  if (!value)
    throw Usage(name + ": " + Quoted(text) + " is out of range (-2147483648 to 2147483647)");
  return *value;
}

}  // namespace varnholt::cli
