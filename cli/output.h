// How the host shows records: aligned text for people, or JSON whose keys
// are the process file's own key names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt::cli {

// One value of a record, under its key.
struct Field {
  std::string_view key;
  std::string text;  // the text, or the integer printed
  bool is_integer;
};

Field Integer(std::string_view key, int32_t value);
Field Text(std::string_view key, const char* value);

// "  KEY                 value" lines.
std::string TextLines(const std::vector<Field>& fields);

// One JSON object, its members in the order they are added.
class JsonObject {
 public:
  JsonObject& Add(const Field& field);
  JsonObject& Add(std::string_view name, bool value);
  JsonObject& Add(std::string_view name, const JsonObject& value);
  JsonObject& Add(std::string_view name, const std::vector<JsonObject>& values);
  JsonObject& Add(const std::vector<Field>& fields);
  std::string str() const { return "{" + members_ + "}"; }

 private:
  JsonObject& Member(std::string_view name, const std::string& json);
  std::string members_;
};

}  // namespace varnholt::cli
