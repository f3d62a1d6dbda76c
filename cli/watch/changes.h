/* SPDX-License-Identifier: MIT */
// Where watch learns that a file may have changed: the system's notices on
// each file's folder (a write by rename puts a new file under the name),
// or, where none come, a look at each file twice a second. One source for
// each platform.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace varnholt::cli::watch {

// How often a polled file is looked at.
inline constexpr int kPollMilliseconds = 500;

// When the polled files are looked at again, the same on every platform.
class Looks {
 public:
  // `timeout` (-1: none) in milliseconds, cut to the time left to the next look.
  int Within(int timeout) const;
  // Whether a look is due; if it is, it counts as taken now.
  bool Due();

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// What a wait found: the files a notice marked in `changed` and, where
// `look`, each file `polled(i)` names whose signature `signature_of(i)`
// differs from the one in `seen`, which then keeps the new one; as indexes,
// ascending.
template <typename Signature, typename Polled, typename SignatureOf>
std::vector<std::size_t> Found(std::vector<bool> changed, bool look, std::vector<Signature>& seen,
                               Polled polled, SignatureOf signature_of) {
  for (std::size_t i = 0; look && i < seen.size(); ++i) {
    if (!polled(i)) continue;
    Signature now = signature_of(i);
    if (!(now == seen[i])) changed[i] = true;
    seen[i] = std::move(now);
  }
  std::vector<std::size_t> indexes;
  for (std::size_t i = 0; i < changed.size(); ++i) {
    if (changed[i]) indexes.push_back(i);
  }
  return indexes;
}

class Changes {
 public:
  // Watches the folders of `files` (of the file a link points to), each
  // folder once; polls the files of a folder that gives no notices (a
  // network or FUSE file system, a folder the system refuses to watch), and
  // every file with `poll`.
  Changes(const std::vector<std::string>& files, bool poll);
  ~Changes();
  Changes(const Changes&) = delete;
  Changes& operator=(const Changes&) = delete;

  // Waits at most `timeout` milliseconds (-1: until a change) and returns
  // the indexes into `files` of those that may have changed, ascending.
  std::vector<std::size_t> Wait(int timeout);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace varnholt::cli::watch
