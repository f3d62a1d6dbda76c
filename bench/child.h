/* SPDX-License-Identifier: MIT */
// Commands run as whole child processes, as an operator runs them: timed
// with their start-up, and measured for their peak memory.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace varnholt::bench {

struct ChildRun {
  std::string output;  // what it wrote to standard output
  double peak_mb = 0;  // its largest resident set
};

// Runs `args` with standard output to /dev/null; throws when it cannot be
// started or does not exit with `status`.
void RunChild(const std::vector<std::string>& args, int status = 0);

// Runs `args` once under /usr/bin/time, keeping its standard output and its
// peak memory (a child spawned from this process would count this
// process's memory as its own).
ChildRun MeasureChild(const std::vector<std::string>& args, int status = 0);

// How often `needle` occurs in `text`.
std::size_t Occurrences(const std::string& text, const std::string& needle);

}  // namespace varnholt::bench
