/* SPDX-License-Identifier: MIT */
// Generated process files for the benchmarks: a "SYSTEM" section first,
// then one section per module, each walking its record's fields with
// values of typical length, CRLF line breaks; and files of other shapes.
#pragma once

#include <cstddef>
#include <string>

namespace varnholt::bench {

struct Fixture {
  std::string path;
  std::string text;
};

// The process file of `modules` modules ("COUNT" is `modules`, each has its
// section) whose "INDEX" is `current`, written
// once into the benchmark folder (VARNHOLT_BENCH_DIR, or the temp folder).
const Fixture& ProcessFile(int modules, int current);

// The folder the files are in.
std::string BenchFolder();

// Writes `text` to the file `name` in the benchmark folder; returns its path.
std::string WriteBenchFile(const std::string& name, const std::string& text);

// How many bytes a reader needs to see to find `key` of `section`: up to the
// end of the key's line.
std::size_t BytesTo(const Fixture& fixture, const std::string& section, const char* key);

}  // namespace varnholt::bench
