// SPDX-License-Identifier: MIT
#include "profile/linux/file_reader.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include "profile/linux/file_descriptor.h"
#include "profile/linux/system_calls.h"
#include "profile/stored_file.h"
#include "profile/text/lines.h"
#include "profile/text/lookup.h"
#include "profile/text/syntax.h"

namespace varnholt::profile {

void ReadBuffer::Resize(std::size_t size, std::size_t keep) {
  auto bytes = std::make_unique_for_overwrite<char[]>(size + kLine - 1);
  const std::size_t skip = -reinterpret_cast<std::uintptr_t>(bytes.get()) & (kLine - 1);
  std::copy_n(data(), std::min(keep, size), bytes.get() + skip);
  heap_data_ = bytes.get() + skip;
  heap_ = std::move(bytes);
  size_ = size;
}

namespace {

// The first read fills the buffer's own room, which holds a small file
// whole (the size fstat gave then shows its end without a further call),
// and costs little more than the bytes up to a key near the top of a large
// file. So does the second, so that a key just past the first read costs
// no allocation and no copy of a large piece. The reads after them ask for
// kLargestRead: a further call costs about as much as copying 30 KiB more,
// so a large file is read in few calls, and the piece still fits in a
// core's cache with what scans it.
constexpr std::size_t kLargestRead = 256 * 1024;

struct RegularFile {
  FileDescriptor descriptor;
  uint64_t size = 0;  // as fstat gave it
};

// Opens the file at `path` for reading if it is a regular file of a file
// system that stores it; otherwise errno says why not. A FIFO, a device, a
// folder or a file of /proc is not read at all: /dev/zero would never end.
std::optional<RegularFile> OpenRegularFile(const char* path) {
  if (*path == '\0') {
    errno = ENOENT;
    return std::nullopt;
  }
  RegularFile file{FileDescriptor::Open(path, O_RDONLY)};
  if (!file.descriptor.valid()) return std::nullopt;
  struct stat status {};
  if (Os::fstat(file.descriptor.get(), &status) != 0 ||
      !IsStoredFile(file.descriptor.get(), status)) {
    return std::nullopt;
  }
  file.size = static_cast<uint64_t>(status.st_size);
  return file;
}

// A regular file read from its start into a buffer, one piece at a time.
// The buffer holds what is not scanned yet, from a line's start, and the
// piece read after it. Each byte sits as far into a cache line of the
// buffer as it is into one of the file (the text starts `lead_` bytes in),
// so that every read lands where the kernel copies fastest: source and
// destination at the same offset in their lines, which a byte's copy after
// a kept line's end would otherwise not be (about 15 % more per byte).
class Pieces {
 public:
  Pieces(const RegularFile& file, ReadBuffer& buffer) : file_(file), buffer_(buffer) {}

  // Drops the first `scanned` bytes and reads the next piece after the
  // rest. False when the read fails; errno says why.
  bool ReadNext(std::size_t scanned);

  std::string_view text() { return {buffer_.data() + lead_, filled_}; }
  uint64_t base() const { return base_; }       // the file offset of text()[0]
  std::size_t fresh() const { return fresh_; }  // where the last piece starts in text()
  bool at_end() const { return at_end_; }

 private:
  std::size_t Room() const;

  const RegularFile& file_;
  ReadBuffer& buffer_;
  uint64_t base_ = 0;
  std::size_t lead_ = 0;  // base_ % kLine, where text() starts in the buffer
  std::size_t filled_ = 0;
  std::size_t fresh_ = 0;
  int reads_ = 0;
  bool at_end_ = false;
};

// How large the buffer must be for the next read. A file that goes on past
// the first two reads is read in large pieces. A line longer than the buffer
// gets room for the rest of the file at once, so that the file is held at
// most once and copied at most once; a file that has grown past what fstat
// gave gets twice the room each time.
std::size_t Pieces::Room() const {
  const std::size_t end = lead_ + filled_;
  if (reads_ < 2 && end < buffer_.size()) return buffer_.size();
  if (buffer_.size() < kLargestRead) return kLargestRead;
  if (end < buffer_.size()) return buffer_.size();
  const uint64_t rest = lead_ + (file_.size + 1 > base_ ? file_.size + 1 - base_ : 0);
  if (rest > buffer_.size()) {
    return static_cast<std::size_t>(
        std::min<uint64_t>(rest, std::numeric_limits<std::size_t>::max()));
  }
  return buffer_.size() <= std::numeric_limits<std::size_t>::max() / 2
             ? buffer_.size() * 2
             : std::numeric_limits<std::size_t>::max();
}

bool Pieces::ReadNext(std::size_t scanned) {
  if (scanned > 0) {
    // The new lead is at most the old one plus `scanned`, so the kept
    // bytes still fit.
    const std::size_t from = lead_ + scanned;
    filled_ -= scanned;
    base_ += scanned;
    lead_ = static_cast<std::size_t>(base_ % ReadBuffer::kLine);
    std::memmove(buffer_.data() + lead_, buffer_.data() + from, filled_);
  }
  if (const std::size_t room = Room(); room != buffer_.size()) {
    buffer_.Resize(room, lead_ + filled_);
  }
  const int fd = file_.descriptor.get();
  const std::size_t end = lead_ + filled_;
  const std::size_t want = std::min(buffer_.size() - end, kLargestRead);
  const ssize_t got = Os::read(fd, buffer_.data() + end, want);
  if (got < 0) return false;
  ++reads_;
  fresh_ = filled_;
  filled_ += static_cast<std::size_t>(got);
  // A read that gives less than it was asked for and stops just where fstat
  // said the file ends shows the end without a further call. Elsewhere only
  // a read that gives nothing does: the file may have grown since, or be one
  // of the special files that say they are empty, and some file systems
  // give less than asked before the end.
  at_end_ = got == 0 || (static_cast<std::size_t>(got) < want && base_ + filled_ == file_.size);
  return true;
}

// Where the unfinished last line of `text` starts: just after the last line
// break, which can only be at or after `from`, or at 0 when there is none.
std::size_t EndOfLastLine(std::string_view text, std::size_t from) {
  for (std::size_t i = text.size(); i > from; --i) {
    if (IsLineBreak(text[i - 1])) return i;
  }
  return 0;
}

// What reading one file gave: whether it could be read (if not, errno says
// why), and the value when its key has one.
struct Scanned {
  bool readable = false;
  std::optional<std::string_view> value;
};

// Feeds the file's whole lines to `lookup` until it knows the answer.
Scanned Scan(Pieces& pieces, Lookup& lookup) {
  // The first bytes tell the file's encoding.
  do {
    if (!pieces.ReadNext(0)) return {};
  } while (pieces.text().size() < 3 && !pieces.at_end());
  if (IsUtf16(pieces.text())) {
    errno = EILSEQ;
    return {};
  }
  std::size_t start = ByteOrderMarkLength(pieces.text());
  for (;;) {
    const std::string_view text = pieces.text();
    const std::size_t whole =
        pieces.at_end() ? text.size() : std::max(start, EndOfLastLine(text, pieces.fresh()));
    if (whole > start && lookup.Scan(text.substr(start, whole - start), pieces.base() + start)) {
      const KeyLocation& found = lookup.location();
      if (!found.key_found || !found.has_value) return {true, std::nullopt};
      return {true,
              text.substr(found.value_begin - pieces.base(), found.value_end - found.value_begin)};
    }
    if (pieces.at_end()) return {true, std::nullopt};
    if (!pieces.ReadNext(whole)) return {};  // an unreadable file reads as empty
    start = 0;
  }
}

}  // namespace

std::optional<std::string_view> FindValue(const char* path, std::string_view section,
                                          std::string_view key, ReadBuffer& buffer) {
  const int before = errno;
  const std::optional<RegularFile> file = OpenRegularFile(path);
  if (!file) return std::nullopt;
  Pieces pieces(*file, buffer);
  Lookup lookup(section, key);
  const Scanned scanned = Scan(pieces, lookup);
  if (scanned.readable) errno = before;
  return scanned.value;
}

}  // namespace varnholt::profile
