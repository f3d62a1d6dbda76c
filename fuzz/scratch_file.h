/* SPDX-License-Identifier: MIT */
// The file a fuzz input is written to before the engine reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace varnholt::fuzz {

// A path of this process's own, in memory-backed storage where there is.
const std::string& ScratchFile();

void WriteScratch(const uint8_t* data, std::size_t size);
std::string ReadScratch();

// The names reads and writes use: the process file's own and some others,
// so that the fuzzer finds them in its inputs.
inline constexpr const char* kSections[] = {"SYSTEM", "0", "1", "-1", "S", ""};
inline constexpr const char* kKeys[] = {"INDEX", "NAME", "K", "COUNT"};

}  // namespace varnholt::fuzz
