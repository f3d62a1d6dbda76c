// SPDX-License-Identifier: MIT
#include "profile/linux/temp_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cstdio>

#include "profile/linux/system_calls.h"

namespace varnholt::profile {

namespace {

// A name nobody can predict, so that nobody can plant anything there or
// meet it by chance: the name a write falls back to when the file's own
// temp name is taken by something it may not remove.
bool RandomName(std::string& name) {
  unsigned char bytes[8];
  const ssize_t got = Os::getrandom(bytes, sizeof bytes, 0u);
  if (got < 0) return false;
  if (got != static_cast<ssize_t>(sizeof bytes)) return Fail(EIO);
  char text[] = ".vhtmp-0123456789abcdef";
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    std::snprintf(text + 7 + 2 * i, 3, "%02x", bytes[i]);
  }
  name = text;
  return true;
}

// How often a random name is drawn again when it is taken: only chance or
// a broken source of randomness takes one.
constexpr int kNameDraws = 8;

}  // namespace

TempFile::TempFile(const LockedFile& file)
    : folder_(file.folder()),
      own_name_("." + file.name() + ".vhtmp"),
      owner_(file.status().st_uid) {}

bool TempFile::Create() {
  file_ = FileDescriptor::OpenAt(folder_.get(), ".", O_TMPFILE | O_RDWR, 0600);
  if (file_.valid()) {
    struct statx proc {};
    if (Os::statx(AT_FDCWD, ProcPath().c_str(), 0, STATX_INO, &proc) == 0) return true;
    if (errno != ENOENT) return false;
    file_.Close();
  } else if (errno != EOPNOTSUPP && errno != EISDIR) {
    return false;
  }
  return Name([&](const char* name) {
    file_ =
        FileDescriptor::OpenAt(folder_.get(), name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    return file_.valid();
  });
}

bool TempFile::Link() {
  return named_ || Name([&](const char* name) {
           return Os::linkat(AT_FDCWD, ProcPath().c_str(), folder_.get(), name,
                             AT_SYMLINK_FOLLOW) == 0;
         });
}

FileDescriptor TempFile::Renamed() {
  named_ = false;
  return std::move(file_);
}

template <typename Make>
bool TempFile::Name(Make make) {
  name_ = own_name_;
  bool made = make(name_.c_str());
  if (!made && errno == EEXIST && RemoveLeftOver()) made = make(name_.c_str());
  for (int draw = 0; !made && draw < kNameDraws; ++draw) {
    if (errno != EEXIST && errno != ENAMETOOLONG) return false;
    if (!RandomName(name_)) return false;
    made = make(name_.c_str());
  }
  named_ = made;
  return made;
}

bool TempFile::RemoveLeftOver() const {
  const KeepErrno keep;
  constexpr unsigned int kAsked = STATX_TYPE | STATX_NLINK | STATX_UID | STATX_INO;
  struct statx entry {};
  if (Os::statx(folder_.get(), own_name_.c_str(), AT_SYMLINK_NOFOLLOW, kAsked, &entry) != 0 ||
      (entry.stx_mask & kAsked) != kAsked || !S_ISREG(entry.stx_mode) || entry.stx_nlink != 1 ||
      entry.stx_uid != owner_) {
    return false;
  }
  const FileDescriptor left =
      FileDescriptor::OpenAt(folder_.get(), own_name_.c_str(), O_RDONLY | O_NOFOLLOW);
  struct stat status {};
  return left.valid() && Os::fstat(left.get(), &status) == 0 && Same(entry, status) &&
         Os::flock(left.get(), LOCK_EX | LOCK_NB) == 0 &&
         Os::unlinkat(folder_.get(), own_name_.c_str(), 0) == 0;
}

void TempFile::Unlink() {
  if (!named_) return;
  const KeepErrno keep;
  struct stat own {};
  if (Os::fstat(file_.get(), &own) == 0) UnlinkIfSame(folder_, name_, own);
}

}  // namespace varnholt::profile
