#include "profile/linux/file_reader.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "profile/linux/file_descriptor.h"
#include "profile/text/lookup.h"
#include "profile/text/syntax.h"
#include "profile/linux/system_calls.h"

namespace varnholt::profile {

namespace {

// Reads start small, since "SYSTEM" and the first modules stand near the
// top, and grow so that a long file takes few calls; the largest chunk still
// fits in cache.
constexpr std::size_t kFirstChunk = 4 * 1024;
constexpr std::size_t kLargestChunk = 64 * 1024;

// Where the unfinished last line of `text` starts: just after the last line
// break, which can only be at or after `from`, or at 0 when there is none.
std::size_t EndOfLastLine(std::string_view text, std::size_t from) {
  for (std::size_t i = text.size(); i > from; --i) {
    if (IsLineBreak(text[i - 1])) return i;
  }
  return 0;
}

// FindValue, with errno set when the file could not be read.
std::optional<std::string_view> Find(const char* path, std::string_view section,
                                     std::string_view key, bool& readable) {
  readable = false;
  if (*path == '\0') {
    errno = ENOENT;
    return std::nullopt;
  }
  const FileDescriptor file = FileDescriptor::Open(path, O_RDONLY);
  if (!file.valid()) return std::nullopt;
  // A FIFO, a device or a folder reads as missing, and is not read at all:
  // /dev/zero would never end.
  struct stat status {};
  if (Sys().fstat(file.get(), &status) != 0) return std::nullopt;
  if (!S_ISREG(status.st_mode)) {
    errno = NotRegularError(status.st_mode);
    return std::nullopt;
  }

  // The buffer holds the unscanned tail of the last chunk, which starts at a
  // line start, and the chunk read after it. It is kept for the thread's
  // next read, so that a run of reads allocates nothing.
  thread_local std::vector<char> buffer;
  Lookup lookup(section, key);
  std::size_t filled = 0;  // bytes in the buffer
  uint64_t base = 0;       // file offset of buffer[0]
  bool mark_checked = false;
  for (std::size_t chunk = kFirstChunk;; chunk = std::min(chunk * 2, kLargestChunk)) {
    if (buffer.size() < filled + chunk) buffer.resize(filled + chunk);
    const ssize_t got =
        RetryOnInterrupt([&] { return Sys().read(file.get(), buffer.data() + filled, chunk); });
    if (got < 0) {  // an unreadable file reads as empty
      readable = false;
      return std::nullopt;
    }
    const bool at_end = got == 0;
    const std::size_t scanned_before = filled;
    filled += static_cast<std::size_t>(got);
    std::string_view text(buffer.data(), filled);

    std::size_t start = 0;
    if (!mark_checked) {
      if (filled < 3 && !at_end) continue;
      mark_checked = true;
      if (IsUtf16(text)) {
        errno = EILSEQ;
        return std::nullopt;
      }
      start = ByteOrderMarkLength(text);
      readable = true;
    }
    const std::size_t whole = at_end ? filled : EndOfLastLine(text, scanned_before);
    if (whole > start && lookup.Scan(text.substr(start, whole - start), base + start)) {
      const KeyLocation& found = lookup.location();
      if (!found.key_found || !found.has_value) return std::nullopt;
      return text.substr(found.value_begin - base, found.value_end - found.value_begin);
    }
    if (at_end) return std::nullopt;
    // Keep the unfinished last line for the next round.
    const std::size_t keep = filled - std::max(whole, start);
    std::memmove(buffer.data(), buffer.data() + filled - keep, keep);
    base += filled - keep;
    filled = keep;
  }
}

}  // namespace

std::optional<std::string_view> FindValue(const char* path, std::string_view section,
                                          std::string_view key) {
  const int before = errno;
  bool readable = false;
  const auto value = Find(path, section, key, readable);
  if (readable) errno = before;
  return value;
}

}  // namespace varnholt::profile
