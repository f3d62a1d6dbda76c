/* SPDX-License-Identifier: MIT */
// Reads a profile file only as far as one lookup needs.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace varnholt::profile {

// Where one read keeps the file's bytes. The caller owns it, so that a read
// keeps nothing once its value has been used. The first kInline bytes are
// its own (on the caller's stack, as a rule), so that a small file is read
// without allocating; beyond them it grows on the heap, without writing to
// what it gets, so that room never read into costs no memory. Its bytes
// start on a cache line (kLine), on the stack and on the heap alike.
class ReadBuffer {
 public:
  static constexpr std::size_t kInline = 16 * 1024;
  static constexpr std::size_t kLine = 64;

  ReadBuffer() = default;
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;

  char* data() { return heap_ ? heap_data_ : inline_; }
  std::size_t size() const { return size_; }

  // Makes room for `size` bytes, keeping the first `keep`.
  void Resize(std::size_t size, std::size_t keep);

 private:
  alignas(kLine) char inline_[kInline];
  std::unique_ptr<char[]> heap_;
  char* heap_data_ = nullptr;  // the first line start in heap_
  std::size_t size_ = kInline;
};

// The value of `key` in `section` of the file at `path` as written (blanks
// trimmed, quotes kept), or nothing when the file, section or key is
// missing or the key's line has no '='. A file that is not a regular file
// (a FIFO, a device, a socket, a folder) or is in UTF-16 reads as missing,
// at once. errno is left as it was when the file could be read; otherwise
// it says why not (ENOENT, EACCES, EISDIR, EOPNOTSUPP, EILSEQ, ...). The
// view points into `buffer`.
std::optional<std::string_view> FindValue(const char* path, std::string_view section,
                                          std::string_view key, ReadBuffer& buffer);

}  // namespace varnholt::profile
