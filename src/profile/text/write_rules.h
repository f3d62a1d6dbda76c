/* SPDX-License-Identifier: MIT */
// What the engine's write refuses, so that a tool can say why before it
// tries: a name or value that would not read back as written. A write
// stores names without the blanks around them (Trim, in syntax.h).
#pragma once

#include <string_view>

namespace varnholt::profile {

// What a read of `value` gives back once it is stored: without the blanks
// around it and without one pair of matching quotes around that. A reader's
// buffer may cut it further (to 259 bytes for the library's texts).
std::string_view ReadsBackAs(std::string_view value);

// Why `value` cannot be stored under `key` of `section`, or null when it can.
const char* WriteRefusal(std::string_view section, std::string_view key, std::string_view value);

}  // namespace varnholt::profile
