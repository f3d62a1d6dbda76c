// Generated process files for the benchmarks: a "SYSTEM" section first,
// then one section per module, each walking its record's fields with
// values of typical length, CRLF line breaks.
#pragma once

#include <cstddef>
#include <string>

namespace varnholt::bench {

struct Fixture {
  std::string path;
  std::string text;
};

// The process file of `modules` modules whose "INDEX" is `current`, written
// once into the benchmark folder (VARNHOLT_BENCH_DIR, or the temp folder).
const Fixture& ProcessFile(int modules, int current);

// The folder the files are in.
std::string BenchFolder();

// How many bytes a reader needs to see to find `key` of `section`: up to the
// end of the key's line.
std::size_t BytesTo(const Fixture& fixture, const std::string& section, const char* key);

}  // namespace varnholt::bench
