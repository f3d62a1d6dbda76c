// What the engine's write refuses, so that a tool can say why before it
// tries: a name or value that would not read back as written.
#pragma once

#include <string_view>

namespace varnholt::profile {

// Why `value` cannot be stored under `key` of `section`, or null when it can.
const char* WriteRefusal(std::string_view section, std::string_view key, std::string_view value);

}  // namespace varnholt::profile
