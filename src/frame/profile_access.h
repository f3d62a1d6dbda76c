/* SPDX-License-Identifier: MIT */
// Every value of the process file passes through these, each one call to the
// profile functions on the current path.
#pragma once

#include <cstdint>

#include "varnholt.h"

namespace varnholt::frame {

using TextBuffer = char[VARNHOLT_TEXT_SIZE];

int32_t ReadIntValue(const char* section, const char* key, int32_t fallback);

// Fills `field` with the stored text, cut to fit; the empty text when the key
// is missing. Bytes after the terminating zero are left as they were.
void ReadTextValue(const char* section, const char* key, TextBuffer& field);

// Stores `value` printed with "%d". Returns nonzero when it was stored.
int WriteIntValue(const char* section, const char* key, int32_t value);

}  // namespace varnholt::frame
