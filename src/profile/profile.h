/* SPDX-License-Identifier: MIT */
// The profile-file functions every value of the process file passes through.
// On Windows they are kernel32's; elsewhere the Linux engine under profile/linux/ provides them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnholt::profile {

// The integer under `key` of `section` in the file at `path`, or `fallback`
// when the file, the section or the key is missing or the value is empty.
int32_t ReadInt(const char* section, const char* key, int32_t fallback, const char* path);

// Copies the text under `key` of `section` into `out`, cut to `size` - 1
// bytes and ended by a zero byte; the empty text when the key is missing.
// Bytes of `out` after the zero byte are left alone.
void ReadText(const char* section, const char* key, char* out, std::size_t size, const char* path);

// Stores `value` under `key` of `section`, creating the key, the section and
// the file as needed. Returns false when the write failed; the Linux
// engine then sets errno to its first cause, as the public header lists.
bool WriteText(const char* section, const char* key, const char* value, const char* path);

// Removes `key` of `section` from the file at `path`: every line of it in
// every section of that name, those that reads never reach included. A null
// `key` removes every section of that name, header and lines. What is not
// there is nothing to remove, and succeeds. Returns false when the write
// failed, with errno set on Linux as for WriteText.
bool RemoveText(const char* section, const char* key, const char* path);

}  // namespace varnholt::profile
