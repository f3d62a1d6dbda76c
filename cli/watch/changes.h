/* SPDX-License-Identifier: MIT */
// Where watch learns that a file may have changed: the system's notices on
// each file's folder (a write by rename puts a new file under the name),
// or, where none come, a look at each file twice a second. One source for
// each platform.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace varnholt::cli::watch {

// How often a polled file is looked at.
inline constexpr int kPollMilliseconds = 500;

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
