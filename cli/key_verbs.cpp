// get and set: any key, read and written through the profile functions.
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "failure.h"
#include "output.h"
#include "profile/profile.h"
#include "profile/text/syntax.h"
#include "profile/text/write_rules.h"
#include "verbs.h"

namespace varnholt::cli {
namespace {

// Why `value` would not read back as given, or nothing.
std::optional<std::string> ReadBackRefusal(std::string_view value) {
  const std::string_view back = profile::ReadsBackAs(value);
  const std::string as = Quoted(value) + " would read back as " +
                         Quoted(back.substr(0, VARNHOLT_TEXT_SIZE - 1)) + ": ";
  if (back.size() != value.size()) {
    return as + (profile::Trim(value).size() != value.size()
                     ? "reads trim the blanks around a value"
                     : "reads drop one pair of matching quotes around a value");
  }
  if (back.size() >= VARNHOLT_TEXT_SIZE) {
    return "a value of " + std::to_string(back.size()) + " characters would read back cut to " +
           std::to_string(VARNHOLT_TEXT_SIZE - 1);
  }
  return std::nullopt;
}

}  // namespace

int Get(const Invocation& call) {
  const std::string& path = call.operands[0];
  const std::string& section = call.operands[1];
  const std::string& key = call.operands[2];
  const Snapshot file = Snapshot::Load(path);
  const std::string library_path = Open(path);
  char value[VARNHOLT_TEXT_SIZE] = {};
  errno = 0;
  profile::ReadText(section.c_str(), key.c_str(), value, sizeof value, library_path.c_str());
  if (errno == EILSEQ) throw Failure{kFailed, path + ": not read: " + kUtf16 + " read"};
  const auto found = file.Key(section, key);
  const bool present = found && found->has_value;
  if (call.Has("--json")) {
    Print(JsonObject()
              .String("section", section)
              .String("key", key)
              .Flag("found", present)
              .String("value", value)
              .str() +
          "\n");
  } else if (present) {
    Print(Printable(value) + "\n");
  }
  if (!present) {
    throw Failure{kFailed,
                  path + ": no key " + Printable(key) + " in [" + Printable(section) + "]"};
  }
  return kOk;
}

int Set(const Invocation& call) {
  const std::string& path = call.operands[0];
  const std::string& section = call.operands[1];
  const std::string& key = call.operands[2];
  const std::string& value = call.operands[3];
  Snapshot::Load(path);  // an existing, readable file
  if (const char* why = profile::WriteRefusal(section, key, value)) {
    throw Failure{kUsage, path + ": not stored: " + why, false};
  }
  if (const auto why = ReadBackRefusal(value)) {
    throw Failure{kUsage, path + ": not stored: " + *why, false};
  }
  const std::string library_path = Open(path);
  errno = 0;
  if (!profile::WriteText(section.c_str(), key.c_str(), value.c_str(), library_path.c_str())) {
    if (errno == EILSEQ) {
      throw Failure{kFailed, path + ": " + Printable(key) + " not stored: " + kUtf16 + " write"};
    }
    throw FileFailure(path, Printable(key) + " not stored", errno);
  }
  const std::string stored = "[" + Printable(profile::Trim(section)) + "] " +
                             Printable(profile::Trim(key)) + "=" + Printable(value);
  Stored(path, stored);
  Print(stored + "\n");
  return kOk;
}

}  // namespace varnholt::cli
