// SPDX-License-Identifier: MIT
#include "floors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "profile/text/lookup.h"

namespace varnholt::bench {
namespace {

// Performs a keyed read and three kinds of durable store with bare system calls, as lower bounds
// to time the engine against. A step that fails or moves too few bytes throws with its name, so
// incomplete work is not timed as a floor. Read buffers belong to the caller and only grow, so
// repeated calls on one file reuse the same memory.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// Reads the open file whole into `buffer`, grown as needed.
void ReadAll(int fd, std::vector<char>& buffer) {
  std::size_t filled = 0;
  for (;;) {
    // Keeps at least one byte free, since a read of length 0 returns 0 and would pass for the end
    // of the file. A 100000-byte file grows the buffer to 65536, then 131072.
    if (buffer.size() < filled + 1) buffer.resize(std::max<std::size_t>(filled * 2, 65536));
    const ssize_t got = read(fd, buffer.data() + filled, buffer.size() - filled);
    Check(got >= 0, "read");
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
}

}  // namespace

void ReadToKey(const std::string& path, std::size_t bytes, std::string_view section,
               std::string_view key, std::vector<char>& buffer) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  Check(fd >= 0, "open");
  struct stat status {};
  Check(fstat(fd, &status) == 0 && S_ISREG(status.st_mode), "fstat");
  if (buffer.size() < bytes) buffer.resize(bytes);
  // One call must deliver all of `bytes`, so the count may not exceed the file's size.
  Check(read(fd, buffer.data(), bytes) == static_cast<ssize_t>(bytes), "read");
  profile::Lookup lookup(section, key);
  Check(lookup.Scan({buffer.data(), bytes}, 0) && lookup.location().key_found, "scan");
  close(fd);
}

void ReplaceDurably(const std::string& path, const std::string& text) {
  const std::string temp = path + ".floor";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Check(fd >= 0, "open");
  Check(write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()), "write");
  // Syncing before the rename keeps a crash from leaving the final name on data that never reached
  // the disk.
  Check(fsync(fd) == 0, "fsync");
  close(fd);
  Check(rename(temp.c_str(), path.c_str()) == 0, "rename");
  // The rename changes the folder, so the folder needs its own sync. `path` must contain a slash:
  // "/tmp/a/b.ini" opens "/tmp/a".
  const int folder = open(path.substr(0, path.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY);
  Check(folder >= 0 && fsync(folder) == 0, "fsync folder");
  close(folder);
}

void RewriteInPlace(const std::string& path, std::size_t at, std::string_view bytes,
                    std::vector<char>& buffer) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  Check(fd >= 0, "open");
  ReadAll(fd, buffer);
  // Writes at an absolute offset, as reading has left the file position at the end.
  Check(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) ==
            static_cast<ssize_t>(bytes.size()),
        "pwrite");
  Check(fsync(fd) == 0, "fsync");
  close(fd);
}

void SyncUnchanged(const std::string& path, std::vector<char>& buffer) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  Check(fd >= 0, "open");
  ReadAll(fd, buffer);
  Check(fsync(fd) == 0, "fsync");
  close(fd);
}

}  // namespace varnholt::bench
