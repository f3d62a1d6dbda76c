#include "output.h"

#include <algorithm>
#include <cstdio>

namespace varnholt::cli {
namespace {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      // Texts are single-byte; the upper half shown as code points keeps the
      // output valid UTF-8 whatever the file's code page.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

Field Integer(std::string_view key, int32_t value) {
  return {key, std::to_string(value), true};
}

Field Text(std::string_view key, const char* value) {
  return {key, value, false};
}

std::string TextLines(const std::vector<Field>& fields) {
  std::string out;
  for (const Field& f : fields) {
    std::string label(f.key);
    label.resize(std::max<std::size_t>(label.size() + 2, 20), ' ');
    out += "  " + label + f.text + "\n";
  }
  return out;
}

JsonObject& JsonObject::Member(std::string_view name, const std::string& json) {
  if (!members_.empty()) members_ += ",";
  members_ += JsonString(name) + ":" + json;
  return *this;
}

JsonObject& JsonObject::Add(const Field& f) {
  return Member(f.key, f.is_integer ? f.text : JsonString(f.text));
}

JsonObject& JsonObject::Add(std::string_view name, bool value) {
  return Member(name, value ? "true" : "false");
}

JsonObject& JsonObject::Add(std::string_view name, const JsonObject& value) {
  return Member(name, value.str());
}

JsonObject& JsonObject::Add(std::string_view name, const std::vector<JsonObject>& values) {
  std::string list = "[";
  for (const JsonObject& v : values) {
    if (list.size() > 1) list += ',';
    list += v.str();
  }
  list += ']';
  return Member(name, list);
}

JsonObject& JsonObject::Add(const std::vector<Field>& fields) {
  for (const Field& f : fields) Add(f);
  return *this;
}

}  // namespace varnholt::cli
