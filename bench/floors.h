/* SPDX-License-Identifier: MIT */
// What the operating system charges at the least for what the engine does:
// the floors every benchmark is measured against.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt::bench {

// The least a reader can do that reads the file again for each key and
// stops once it has seen it: open, fstat (it must not read a FIFO or a
// device), read the first `bytes` into a reused buffer in one call, scan
// them for `key` of `section` with the engine's own scan, close.
void ReadToKey(const std::string& path, std::size_t bytes, std::string_view section,
               std::string_view key, std::vector<char>& buffer);

// Replace the file durably: temp file, write, fsync, rename, fsync of the
// folder.
void ReplaceDurably(const std::string& path, const std::string& text);

// The least a durable write does that reads the file and then changes
// `bytes` at `at` in place: open, read the whole file into a reused buffer,
// one pwrite, fsync, close.
void RewriteInPlace(const std::string& path, std::size_t at, std::string_view bytes,
                    std::vector<char>& buffer);

// The least a durable write does that reads the file and finds nothing to
// change: open, read the whole file into a reused buffer, fsync, close.
void SyncUnchanged(const std::string& path, std::vector<char>& buffer);

// Median seconds per call of an operation and of its floor, timed in
// alternating batches of a few milliseconds so that both see the same
// machine.
struct Medians {
  double op;
  double floor;
};
template <typename Op, typename Floor>
Medians SideBySide(Op op, Floor floor);

}  // namespace varnholt::bench

#include "floors_inl.h"
