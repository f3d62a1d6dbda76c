// SPDX-License-Identifier: MIT
// get and set: any key, read and written through the profile functions.
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "check.h"
#include "decimal.h"
#include "failure.h"
#include "fields.h"
#include "output.h"
#include "process_file/keys.h"
#include "profile/profile.h"
#include "profile/text/syntax.h"
#include "profile/text/write_rules.h"
#include "verbs.h"

namespace varnholt::cli {
namespace {

// The fallback of `key` when the library reads it as an integer in
// `section` ("SYSTEM" or a module's), or nothing.
std::optional<int32_t> IntegerKey(std::string_view section, std::string_view key) {
  const std::optional<Records> kind = RecordsOf(section);
  const std::optional<KnownField> field =
      kind ? FindField(*kind, profile::Trim(key)) : std::nullopt;
  return field && field->integer ? std::optional(field->fallback) : std::nullopt;
}

// `value` as set stores it: in one more pair of quotes when reads would
// drop its own and `keep_quotes` asks to keep them.
std::string StoredForm(const std::string& value, bool keep_quotes) {
  const bool loses_quotes = profile::ReadsBackAs(value).size() != value.size() &&
                            profile::Trim(value).size() == value.size();
  return keep_quotes && loses_quotes ? "\"" + value + "\"" : value;
}

// Why `stored`, given as `value`, would not read back as given, or nothing.
std::optional<std::string> ReadBackRefusal(const std::string& value, const std::string& stored) {
  const std::string_view back = profile::ReadsBackAs(stored);
  if (back != value) {
    return Quoted(value) + " would read back as " + Quoted(back.substr(0, kLongestText)) + ": " +
           (profile::Trim(value).size() != value.size()
                ? "reads trim the blanks around a value"
                : "reads drop one pair of matching quotes around a value (--keep-quotes stores it "
                  "in one more pair)");
  }
  if (back.size() > kLongestText) {
    return "a value of " + std::to_string(back.size()) + " bytes would read back cut to " +
           std::to_string(kLongestText);
  }
  // Windows reads a quoted text that fills the buffer a byte short.
  if (stored != value && back.size() == kLongestText) {
    return "a value of " + std::to_string(kLongestText) +
           " bytes in one more pair of quotes would read back on Windows cut to " +
           std::to_string(kLongestText - 1);
  }
  return std::nullopt;
}

// Why `stored` does not belong in the integer key `key`, or nothing.
std::optional<std::string> IntegerRefusal(std::string_view section, std::string_view key,
                                          const std::string& stored) {
  const auto fallback = IntegerKey(section, key);
  if (!fallback) return std::nullopt;
  const int32_t reads = profile::IntegerRead(std::string_view(stored), *fallback);
  if (DecimalValue(stored) == reads) return std::nullopt;
  return Quoted(profile::Trim(key)) + " is an integer key, and " + Quoted(stored) +
         " is no decimal: it would read as " + std::to_string(reads) +
         " (--any-text stores it as it is)";
}

// Refuses a line that check would report as never read: always where no
// index reaches its section (an error of check's), and without `any_key`
// where no record has its key or the run does not reach its module (a
// warning), so that the operator who means a known one hears of it.
void RefuseUnread(const std::string& path, const Snapshot& file, std::string_view section,
                  std::string_view key, bool any_key) {
  for (const Finding& f : NameFindings(file, section, key)) {
    if (f.error()) throw Trouble(path + ": not stored: " + f.message);
    if (!any_key) throw Trouble(path + ": not stored: " + f.message + " (--any-key stores it)");
  }
}

}  // namespace

int Get(const Invocation& call) {
  const std::string& path = call.operands[0];
  const std::string& section = call.operands[1];
  const std::string& key = call.operands[2];
  const bool integer = call.Has("--int");
  // What the file holds, taken before the library reads it, so that the
  // file is held once at a time.
  bool present = false;
  std::size_t length = 0;
  bool splits = false;
  {
    const Snapshot file = Snapshot::Load(path);
    file.RefuseUtf16(path, "not read", Access::kRead);
    const auto found = file.Key(section, key);
    present = found && found->has_value;
    if (present) {
      const std::string_view whole = profile::TextRead(found->value);
      length = whole.size();
      splits = SplitByCut(whole, kLongestText).has_value();
    }
  }
  const std::string library_path = Open(path);
  char value[VARNHOLT_TEXT_SIZE] = {};
  profile::ReadText(section.c_str(), key.c_str(), value, sizeof value, library_path.c_str());
  const int32_t number =
      integer ? profile::ReadInt(section.c_str(), key.c_str(), 0, library_path.c_str()) : 0;
  if (call.Has("--json")) {
    JsonObject out;
    out.String("section", section).String("key", key).Flag("found", present);
    if (integer) {
      out.Number("value", number);
    } else {
      out.String("value", value);
    }
    Print(out.str() + "\n");
  } else if (present) {
    Print((integer ? std::to_string(number) : Printable(value)) + "\n");
  }
  if (!present) {
    throw No(path + ": no key " + key + " in [" + section + "]");
  }
  if (!integer && length > kLongestText) {
    Complain(path + ": [" + std::string(profile::Trim(section)) + "] " +
             std::string(profile::Trim(key)) + " holds " + std::to_string(length) +
             " bytes: reads get the first " + std::to_string(kLongestText) +
             (splits ? ", which cut a UTF-8 character in two" : ""));
  }
  return kOk;
}

int Set(const Invocation& call) {
  const std::string& path = call.operands[0];
  const std::string& section = call.operands[1];
  const std::string& key = call.operands[2];
  const std::string& value = call.operands[3];
  const std::string stored = StoredForm(value, call.Has("--keep-quotes"));
  // The names the line is stored under, as the file has them, for the
  // echo: a write changes the line reads answer from.
  std::string section_name(profile::Trim(section));
  std::string key_name(profile::Trim(key));
  {
    // An existing, readable file, not saved as UTF-16, a value that reads
    // back as given, and a line that reads reach.
    const Snapshot file = Snapshot::Load(path);
    file.RefuseUtf16(path, key + " not stored", Access::kWrite);
    if (const profile::OutlineSection* found = file.outline().Find(section)) {
      section_name = found->name;
      if (const auto line = file.outline().FindKey(*found, key)) key_name = line->name;
    }
    if (const char* why = profile::WriteRefusal(section, key, value)) {
      throw Trouble(path + ": not stored: " + why);
    }
    if (const auto why = ReadBackRefusal(value, stored)) {
      throw Trouble(path + ": not stored: " + *why);
    }
    if (!call.Has("--any-text")) {
      if (const auto why = IntegerRefusal(section, key, stored)) {
        throw Trouble(path + ": not stored: " + *why);
      }
    }
    RefuseUnread(path, file, section, key, call.Has("--any-key"));
  }
  const std::string library_path = Open(path);
  errno = 0;
  if (!profile::WriteText(section.c_str(), key.c_str(), stored.c_str(), library_path.c_str())) {
    throw FileFailure(path, key + " not stored", errno);
  }
  const std::string line =
      "[" + Printable(section_name) + "] " + Printable(key_name) + "=" + Printable(stored);
  Stored(path, line);
  Print(line + "\n");
  return kOk;
}

}  // namespace varnholt::cli
