// The traps of the process file that reads fall into without a word: keys
// no read reaches, values that read as something else than they say, and a
// run whose sections do not match its COUNT and INDEX.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "snapshot.h"

namespace varnholt::cli {

struct Finding {
  uint32_t line;  // counted from 1, as the outline counts
  bool error;     // an error: reads do not give what the file says; else a warning
  std::string message;
};

// Every finding in `file`, ordered by line.
std::vector<Finding> Check(const Snapshot& file);

}  // namespace varnholt::cli
