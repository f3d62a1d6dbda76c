// SPDX-License-Identifier: MIT
#include "support/crash_states.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>

namespace varnholt::testing {

namespace {

// The ops that one thing of a file went through, in order: one block of
// its data, its size, or one attribute. A state takes some leading number
// of them, its version.
struct Chain {
  // A block chain replays its chosen ops in turn, since each may touch only part of the block; a
  // size or attribute chain needs just the last of them, which replaces the whole value.
  enum class Of { kBlock, kSize, kAttribute };
  Of of;
  int inode;
  uint64_t block = 0;  // kBlock
  // Positions in the record, rising because Build reads it once from the front. Version v stands
  // for the first v of them, and version 0 for what the file started with.
  std::vector<std::size_t> ops;
  bool fresh = false;      // kBlock: no file held the block when the record began
  std::size_t forced = 0;  // the leading ops a barrier persisted
};

// A state: the version of each chain, and which entry ops persisted.
struct Choice {
  std::vector<std::size_t> versions;
  std::vector<bool> entries;
};

// Build sorts the issued ops into chains and entry ops and works out how many of each a barrier
// has fixed. Run picks Choices within those bounds, and Make turns each into a Folder by replaying
// the chosen ops over the initial one. The record is held by reference and must outlive the
// generator.
class Generator {
 public:
  Generator(const Record& record, std::size_t issued, const Model& model)
      : record_(record), issued_(issued), model_(model) {
    Build();
  }

  // Everything made persisted, as the page cache holds it.
  Folder All() const {
    Choice choice{{}, std::vector<bool>(entries_.size(), true)};
    for (const Chain& chain : chains_) choice.versions.push_back(chain.ops.size());
    return Make(choice);
  }

  CrashStates Run() {
    CrashStates states;
    states.unpersisted = Unpersisted();
    // A chain with n free ops has n + 1 versions and a free entry op two choices, so in the weak
    // model ten free ops give at most 2^10 = 1024 choices to build.
    states.sampled = states.unpersisted > kExhaustiveBound;
    std::set<std::string> seen;
    const auto keep = [&](const Choice& choice) {
      Folder folder = Make(choice);
      // Different choices can build the same folder, for example when they differ only in an inode
      // that no name leads to. Only the first is kept, so a sampled run may return fewer than
      // kSamples folders.
      if (seen.insert(Fingerprint(folder)).second) states.folders.push_back(std::move(folder));
    };
    if (states.sampled) {
      std::mt19937 random(kSeed);
      for (int i = 0; i < kSamples; ++i) keep(Draw(random));
    } else if (model_.order == Model::Order::kWeak) {
      EveryWeak(keep);
    } else {
      EveryOrdered(keep);
    }
    return states;
  }

 private:
  const Op& op(std::size_t i) const { return record_.ops[i]; }
  bool Metadata(std::size_t i) const {
    return op(i).kind == Op::Kind::kSize || op(i).kind == Op::Kind::kAttribute ||
           op(i).kind == Op::Kind::kEntry;
  }

  // The returned reference points into `chains_`, which a later call may reallocate, so use it
  // before calling again.
  Chain& ChainOf(Chain::Of of, int inode, uint64_t block = 0) {
    const auto key = std::make_tuple(of, inode, block);
    const auto found = index_.find(key);
    if (found != index_.end()) return chains_[found->second];
    index_[key] = chains_.size();
    bool fresh = false;
    if (of == Chain::Of::kBlock) {
      const auto initial = record_.initial.inodes.find(inode);
      // A block is fresh when the file is new or the block starts at or past its initial end. With
      // 4096-byte blocks and a file of 5000 bytes, block 1 is not fresh and block 2 is.
      fresh = initial == record_.initial.inodes.end() ||
              block * model_.block >= initial->second.bytes.size();
    }
    chains_.push_back({of, inode, block, {}, fresh});
    return chains_.back();
  }

  void Build() {
    std::map<int, std::size_t> file_synced;  // inode: ops before its last fsync
    std::size_t folder_synced = 0;
    std::size_t any_synced = 0;
    std::map<int, std::string> attributes;  // chain keys of attributes
    for (std::size_t i = 0; i < issued_; ++i) {
      const Op& o = op(i);
      switch (o.kind) {
        case Op::Kind::kData: {
          // A write of 5000 bytes at 4000 ends at byte 8999, so with 4096-byte blocks it joins the
          // chains of blocks 0, 1 and 2. The op must carry at least one byte, or the subtraction
          // can wrap.
          const uint64_t last = (o.at + o.bytes.size() - 1) / model_.block;
          for (uint64_t b = o.at / model_.block; b <= last; ++b) {
            ChainOf(Chain::Of::kBlock, o.inode, b).ops.push_back(i);
          }
          break;
        }
        case Op::Kind::kSize:
          ChainOf(Chain::Of::kSize, o.inode).ops.push_back(i);
          // A shrink clears what it cuts off in its last block.
          for (uint64_t b = o.size / model_.block; b * model_.block < o.at; ++b) {
            // With `size` 5000, `at` 10000 and 4096-byte blocks, blocks 1 and 2 get the op.
            // Without it their old bytes would show again if a later size op grew the file.
            ChainOf(Chain::Of::kBlock, o.inode, b).ops.push_back(i);
          }
          break;
        case Op::Kind::kAttribute: {
          // One chain for each attribute: the block number tells them apart.
          const auto [found, added] =
              attribute_numbers_.try_emplace({o.inode, o.attribute}, attribute_numbers_.size());
          ChainOf(Chain::Of::kAttribute, o.inode, found->second).ops.push_back(i);
          break;
        }
        case Op::Kind::kEntry:
          entries_.push_back(i);
          break;
        case Op::Kind::kSyncFile:
          file_synced[o.inode] = i;
          any_synced = i;
          break;
        case Op::Kind::kSyncFolder:
          folder_synced = i;
          any_synced = i;
          break;
        case Op::Kind::kWriteStarts:
          break;
      }
    }
    const auto before = [](const std::vector<std::size_t>& ops, std::size_t at) {
      return static_cast<std::size_t>(
          std::count_if(ops.begin(), ops.end(), [&](std::size_t i) { return i < at; }));
    };
    const bool weak = model_.order == Model::Order::kWeak;
    for (Chain& chain : chains_) {
      // Zero stands for no fsync and forces nothing, because no op has a number below it.
      const std::size_t synced = file_synced.contains(chain.inode) ? file_synced[chain.inode] : 0;
      // Block chains wait for their own file's fsync in both models; in the ordered model a size
      // or attribute is also forced by an fsync of any other file or of the folder.
      chain.forced = before(
          chain.ops, chain.of == Chain::Of::kBlock || weak ? synced : std::max(synced, any_synced));
    }
    entries_forced_ = before(entries_, weak ? folder_synced : any_synced);
    for (std::size_t i = 0; i < issued_; ++i) {
      if (Metadata(i)) metadata_.push_back(i);
    }
    metadata_forced_ = before(metadata_, any_synced);
    // Each entry op waits for the earlier ones on its names.
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      // Holds positions in `entries_`, not op numbers. If entry 0 names t and entry 1 names t and
      // p, entry 1 depends on entry 0.
      std::vector<std::size_t> deps;
      for (std::size_t d = 0; d < e; ++d) {
        for (const auto& [name, id] : op(entries_[e]).names) {
          for (const auto& [other, other_id] : op(entries_[d]).names) {
            if (name == other && std::find(deps.begin(), deps.end(), d) == deps.end()) {
              deps.push_back(d);
            }
          }
        }
      }
      depends_.push_back(deps);
    }
  }

  // Counts per chain, so one write over three blocks adds three, while an entry op adds one
  // however many names it has.
  int Unpersisted() const {
    std::size_t count = entries_.size() - entries_forced_;
    for (const Chain& chain : chains_) count += chain.ops.size() - chain.forced;
    return static_cast<int>(count);
  }

  bool Closed(const std::vector<bool>& entries) const {
    for (std::size_t e = 0; e < entries.size(); ++e) {
      if (!entries[e]) continue;
      for (std::size_t d : depends_[e]) {
        if (!entries[d]) return false;
      }
    }
    return true;
  }

  // Every version of the chains that `ranges` leave free, with `entries`.
  void EveryVersion(const std::vector<std::pair<std::size_t, std::size_t>>& ranges,
                    const std::vector<bool>& entries, const std::function<void(const Choice&)>& f) {
    // Counts like an odometer with the first chain turning fastest: ranges 0 to 1 and 2 to 3 give
    // (0,2), (1,2), (0,3), (1,3). With no chains `f` still runs once. The Choice changes in place
    // between calls, so `f` must not keep a reference to it.
    Choice choice{{}, entries};
    for (const auto& range : ranges) choice.versions.push_back(range.first);
    for (;;) {
      f(choice);
      std::size_t c = 0;
      for (; c < ranges.size(); ++c) {
        if (++choice.versions[c] <= ranges[c].second) break;
        choice.versions[c] = ranges[c].first;
      }
      if (c == ranges.size()) return;
    }
  }

  void EveryWeak(const std::function<void(const Choice&)>& f) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (const Chain& chain : chains_) ranges.emplace_back(chain.forced, chain.ops.size());
    const std::size_t free = entries_.size() - entries_forced_;
    // Bit e stands for the entry at `entries_forced_ + e`. With two of four forced, mask 2 sets
    // position 3 but not position 2. Run comes here only with at most kExhaustiveBound free ops,
    // which keeps the shift below 64.
    for (uint64_t mask = 0; mask < (uint64_t{1} << free); ++mask) {
      std::vector<bool> entries(entries_.size(), true);
      for (std::size_t e = 0; e < free; ++e) entries[entries_forced_ + e] = (mask >> e) & 1;
      if (Closed(entries)) EveryVersion(ranges, entries, f);
    }
  }

  // In the ordered model the metadata persisted is a prefix of it, which
  // fixes the entries, sizes and attributes, and the least of each block.
  std::vector<std::pair<std::size_t, std::size_t>> OrderedRanges(std::size_t prefix,
                                                                 std::vector<bool>& entries) const {
    const std::size_t last = prefix == 0 ? 0 : metadata_[prefix - 1];
    // Prefix 0 needs its own test, because `last` is then 0 and would otherwise let op 0 through.
    const auto persisted = [&](std::size_t i) { return prefix > 0 && i <= last; };
    entries.assign(entries_.size(), false);
    for (std::size_t e = 0; e < entries_.size(); ++e) entries[e] = persisted(entries_[e]);
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (const Chain& chain : chains_) {
      std::size_t least = chain.forced;
      // Sizes and attributes are fixed at their count within the prefix; a fresh block has that
      // count as its minimum. If the prefix ends at op 5, a fresh block with ops 3 and 7 ranges
      // from 1 to 2, and a size chain with ops 5 and 8 stays at 1. A block the file already held
      // can lag behind, down to its forced ops.
      if (chain.of != Chain::Of::kBlock || chain.fresh) {
        least = std::max(least, static_cast<std::size_t>(
                                    std::count_if(chain.ops.begin(), chain.ops.end(), persisted)));
      }
      const std::size_t most = chain.of == Chain::Of::kBlock ? chain.ops.size() : least;
      ranges.emplace_back(least, std::max(least, most));
    }
    return ranges;
  }

  void EveryOrdered(const std::function<void(const Choice&)>& f) {
    for (std::size_t prefix = metadata_forced_; prefix <= metadata_.size(); ++prefix) {
      std::vector<bool> entries;
      const auto ranges = OrderedRanges(prefix, entries);
      EveryVersion(ranges, entries, f);
    }
  }

  Choice Draw(std::mt19937& random) const {
    const auto pick = [&](std::size_t least, std::size_t most) {
      return std::uniform_int_distribution<std::size_t>(least, most)(random);
    };
    Choice choice;
    if (model_.order == Model::Order::kWeak) {
      for (const Chain& chain : chains_)
        choice.versions.push_back(pick(chain.forced, chain.ops.size()));
      choice.entries.assign(entries_.size(), false);
      std::fill_n(choice.entries.begin(), entries_forced_, true);
      for (std::size_t e = entries_forced_; e < entries_.size(); ++e) {
        // Entries after e are still false, so a failed check can only come from e lacking an
        // earlier op, and clearing e is enough.
        choice.entries[e] = pick(0, 1) == 1;
        if (!Closed(choice.entries)) choice.entries[e] = false;
      }
    } else {
      const auto ranges = OrderedRanges(pick(metadata_forced_, metadata_.size()), choice.entries);
      for (const auto& [least, most] : ranges) choice.versions.push_back(pick(least, most));
    }
    return choice;
  }

  // Owner, group and mode must hold a value, a decimal number: "420" gives mode 0644. For other
  // attributes the first six characters of the name are dropped, and an op without a value removes
  // the attribute.
  static void Apply(Identity& identity, const Op& o) {
    if (o.attribute == "owner") {
      identity.owner = static_cast<uid_t>(std::stoul(*o.value));
    } else if (o.attribute == "group") {
      identity.group = static_cast<gid_t>(std::stoul(*o.value));
    } else if (o.attribute == "mode") {
      identity.mode = static_cast<mode_t>(std::stoul(*o.value));
    } else if (o.value) {
      identity.attributes[o.attribute.substr(6)] = *o.value;
    } else {
      identity.attributes.erase(o.attribute.substr(6));
    }
  }

  Folder Make(const Choice& choice) const {
    Folder folder;
    folder.entries = record_.initial.entries;
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      if (!choice.entries[e]) continue;
      // Ops run in record order, so the latest chosen op on a name decides it; a negative id takes
      // the name away.
      for (const auto& [name, id] : op(entries_[e]).names) {
        if (id < 0) {
          folder.entries.erase(name);
        } else {
          folder.entries[name] = id;
        }
      }
    }
    for (const auto& [name, id] : folder.entries) {
      if (folder.inodes.contains(id)) continue;
      const auto initial = record_.initial.inodes.find(id);
      Inode inode = initial != record_.initial.inodes.end() ? initial->second
                                                            : Inode{"", record_.born.at(id)};
      std::string data = inode.bytes;
      // Tracked apart from the data, which the block chains pad to whole blocks, since a size and
      // the bytes may persist one without the other.
      uint64_t size = data.size();
      for (std::size_t c = 0; c < chains_.size(); ++c) {
        const Chain& chain = chains_[c];
        if (chain.inode != id) continue;
        const std::size_t version = choice.versions[c];
        if (chain.of == Chain::Of::kSize) {
          if (version > 0) size = op(chain.ops[version - 1]).size;
          continue;
        }
        if (chain.of == Chain::Of::kAttribute) {
          if (version > 0) Apply(inode.identity, op(chain.ops[version - 1]));
          continue;
        }
        const uint64_t from = chain.block * model_.block;
        const uint64_t to = from + model_.block;
        if (data.size() < to) data.resize(to, '\0');
        for (std::size_t v = 0; v < version; ++v) {
          const Op& o = op(chain.ops[v]);
          if (o.kind == Op::Kind::kSize) {
            const uint64_t cut = std::max(from, o.size);
            data.replace(cut, to - cut, to - cut, '\0');
            continue;
          }
          // Only the part of the write inside this block is copied. For 5000 bytes at 4000, block
          // 1 of 4096 bytes takes 4096 bytes from offset 96 of the write.
          const uint64_t start = std::max(from, o.at);
          const uint64_t end = std::min(to, o.at + o.bytes.size());
          data.replace(start, end - start, o.bytes, start - o.at, end - start);
        }
      }
      // Bytes past a size that did not persist are cut off here, and a size that persisted without
      // its data shows zeros where nothing was written.
      data.resize(size, '\0');
      inode.bytes = std::move(data);
      folder.inodes[id] = std::move(inode);
    }
    return folder;
  }

  const Record& record_;
  std::size_t issued_;
  Model model_;
  std::vector<Chain> chains_;
  std::map<std::tuple<Chain::Of, int, uint64_t>, std::size_t> index_;
  std::map<std::pair<int, std::string>, uint64_t> attribute_numbers_;
  std::vector<std::size_t> entries_;  // the entry ops, by op number
  std::size_t entries_forced_ = 0;
  std::vector<std::vector<std::size_t>> depends_;  // of each entry op, by position
  std::vector<std::size_t> metadata_;
  std::size_t metadata_forced_ = 0;
};

}  // namespace

std::string Model::Name() const {
  return std::string(order == Order::kWeak ? "weak" : "ordered") + "/" + std::to_string(block);
}

CrashStates StatesAfter(const Record& record, std::size_t issued, const Model& model) {
  return Generator(record, issued, model).Run();
}

Folder Applied(const Record& record, std::size_t issued) {
  // Any model would do here: All takes each op whatever the barriers, and the block size only sets
  // the pieces they are replayed in.
  return Generator(record, issued, {Model::Order::kWeak, 4096}).All();
}

}  // namespace varnholt::testing
