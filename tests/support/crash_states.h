/* SPDX-License-Identifier: MIT */
// The folders a power loss could leave, from a record of what writes asked
// the kernel for (crash_record.h), under a model of what a disk keeps.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/crash_record.h"

namespace varnholt::testing {

// What reaches the disk, and in what order, when nothing forces it.
//
// kWeak: an fsync of a file persists its earlier data, size and
// attributes; an fsync of the folder persists its earlier entry
// operations. An entry operation persists only after the earlier ones on
// any of its names, and a rename persists whole. Data persists block by
// aligned block, each block as it was after some whole number of the
// writes into it. Anything else (each block, each file's size, each
// attribute, each entry operation) may or may not have persisted.
//
// kOrdered (as ext4's data=ordered): metadata (sizes, attributes, entry
// operations) persists in the order it was made, and any fsync persists
// all of it made before; data written into blocks that no file held when
// the record began persists before the metadata made after it; overwrites
// of blocks a file held persist in any order, each file's up to its own
// fsync.
struct Model {
  enum class Order { kWeak, kOrdered };
  Order order;
  std::size_t block;  // bytes: 4096, or 512
  std::string Name() const;
};

// Up to this many unpersisted operations every state they allow is made;
// beyond it, kSamples states drawn with kSeed.
constexpr int kExhaustiveBound = 10;
constexpr int kSamples = 300;
constexpr unsigned kSeed = 25;

struct CrashStates {
  std::vector<Folder> folders;  // each a different folder
  int unpersisted = 0;          // operations no barrier had persisted
  bool sampled = false;
};

// What a power loss could leave once the first `issued` ops of the record
// were made: for `issued` the whole record, what it leaves after the last
// write returned.
CrashStates StatesAfter(const Record& record, std::size_t issued, const Model& model);

// The folder once the first `issued` ops were made, as the page cache
// holds it: every one of them applied.
Folder Applied(const Record& record, std::size_t issued);

}  // namespace varnholt::testing
