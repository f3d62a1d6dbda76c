/* SPDX-License-Identifier: MIT */
// Seeded profile files of the kinds that tell profile readers apart, with
// scripts of reads and writes on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnholt::differential {

struct Case {
  std::string file_name;
  std::string text;    // the file's bytes
  std::string script;  // starts with the line that selects the file
  int reads = 0;
  int writes = 0;
};

std::vector<Case> Generate(uint32_t seed, int count);

}  // namespace varnholt::differential
