// SPDX-License-Identifier: MIT
#include "profile/linux/locked_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "profile/stored_file.h"

namespace varnholt::profile {

namespace {

// Polls start fast, since a writer holds the lock for a few milliseconds,
// and slow down to a pause that still answers soon after a long holder.
constexpr int64_t kFirstPause = 100'000;
constexpr int64_t kLongestPause = 10'000'000;
// As the kernel bounds a path's links.
constexpr int kMostLinks = 40;

bool Now(int64_t& now) {
  struct timespec time {};
  if (Os::clock_gettime(CLOCK_MONOTONIC, &time) != 0) return false;
  now = static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
  return true;
}

// A signal may end the pause early; the caller's clock decides what next.
void Pause(int64_t nanoseconds) {
  const struct timespec time {
    static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)
  };
  Os::nanosleep(&time, nullptr);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes `attempt` until it succeeds, or fails otherwise than with
// EWOULDBLOCK, pausing between attempts; at `deadline` fails with
// EWOULDBLOCK. EINTR from an attempt or a pause only means another round.
template <typename Attempt>
bool Poll(const Deadline& deadline, Attempt attempt) {
  for (int64_t pause = kFirstPause;; pause = std::min(2 * pause, kLongestPause)) {
    if (attempt()) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    int64_t now = 0;
    if (!Now(now)) return false;
    if (now >= deadline.at) return Fail(EWOULDBLOCK);
    Pause(std::min(pause, deadline.at - now));
  }
}

}  // namespace

bool Deadline::Start() {
  if (!Now(at)) return false;
  at += kLockWait;
  return true;
}

// flock has no timeout, and any user who may read the file may hold a
// shared lock on it for ever: so the lock is polled.
bool LockExclusive(const FileDescriptor& file, const Deadline& deadline) {
  return Poll(deadline, [&] { return Os::flock(file.get(), LOCK_EX | LOCK_NB) == 0; });
}

// The kernel follows the links, so that its protections in shared folders
// (fs.protected_symlinks, protected_regular, protected_fifos) apply, and
// the write reaches what open(path, O_RDWR | O_CREAT) reaches. The first
// open tells whether this write created the file: O_EXCL follows no link.
// Another writer may rename a new file over the name while we wait for the
// lock, so the lock only counts when the folder's entry still names the
// locked file; that race is retried until the deadline.
bool LockedFile::Open(const std::string& path, const Deadline& deadline) {
  for (;;) {
    // An open that would break another process's lease on the file (a
    // file server's) fails at once with EWOULDBLOCK, since it does not
    // block; the holder is told to let go, and is waited for as a lock is.
    const bool opened = Poll(deadline, [&] {
      file_ = FileDescriptor::Open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
      created_ = file_.valid();
      if (created_ || errno != EEXIST) return created_;
      file_ = FileDescriptor::Open(path.c_str(), O_RDWR | O_CREAT, 0666);
      return file_.valid();
    });
    // A file we created but could not lock stays: without the lock, another
    // writer may be storing into it. Empty, it reads as a missing file does.
    if (!opened || !LockExclusive(file_, deadline) || Os::fstat(file_.get(), &status_) != 0) {
      return false;
    }
    if (!IsStoredFile(file_.get(), status_)) return false;
    // Between our create and our lock another writer may have locked the
    // new file first and stored into it: then it is no longer ours to remove.
    created_ = created_ && status_.st_size == 0;
    switch (FindEntry(path)) {
      case Found::kHere:
        return true;
      case Found::kFailed:
        return false;
      case Found::kMoved:
        break;
    }
    int64_t now = 0;
    if (!Now(now)) return false;
    if (now >= deadline.at) return Fail(EWOULDBLOCK);
  }
}

// Walks the links of `path` from folder to folder, only to find where the
// opened file's name is: each step is checked against the locked file, so
// a link changed since the open shows as a moved file.
LockedFile::Found LockedFile::FindEntry(const std::string& path) {
  name_ = NameOf(path);
  mount_point_ = false;
  folder_ = FileDescriptor::Open(FolderOf(path).c_str(), O_PATH | O_DIRECTORY);
  for (int hops = 0; folder_.valid() && hops <= kMostLinks; ++hops) {
    struct statx entry {};
    if (Os::statx(folder_.get(), name_.c_str(), AT_SYMLINK_NOFOLLOW,
                  STATX_TYPE | STATX_INO | STATX_NLINK, &entry) != 0) {
      return errno == ENOENT ? Found::kMoved : Found::kFailed;
    }
    if (!S_ISLNK(entry.stx_mode)) {
      if (!Same(entry, status_)) return Found::kMoved;
      mount_point_ = (entry.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                     (entry.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
      return Found::kHere;
    }
    char target[PATH_MAX];
    const ssize_t size = Os::readlinkat(folder_.get(), name_.c_str(), target, sizeof target);
    if (size < 0) return errno == ENOENT || errno == EINVAL ? Found::kMoved : Found::kFailed;
    if (size == 0 || static_cast<std::size_t>(size) >= sizeof target) return Found::kMoved;
    const std::string link(target, static_cast<std::size_t>(size));
    name_ = NameOf(link);
    if (link.find('/') != std::string::npos) {
      folder_ = FileDescriptor::OpenAt(folder_.get(), FolderOf(link).c_str(), O_PATH | O_DIRECTORY);
    }
  }
  if (!folder_.valid()) return errno == ENOENT || errno == ENOTDIR ? Found::kMoved : Found::kFailed;
  return Found::kMoved;
}

bool Same(const struct statx& entry, const struct stat& file) {
  return makedev(entry.stx_dev_major, entry.stx_dev_minor) == file.st_dev &&
         entry.stx_ino == file.st_ino;
}

void UnlinkIfSame(const FileDescriptor& folder, const std::string& name, const struct stat& file) {
  const KeepErrno keep;
  struct statx entry {};
  if (Os::statx(folder.get(), name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO, &entry) == 0 &&
      Same(entry, file)) {
    Os::unlinkat(folder.get(), name.c_str(), 0);
  }
}

void LockedFile::TakeOver(FileDescriptor replacement) {
  file_ = std::move(replacement);
  created_ = false;
}

void LockedFile::DiscardIfCreated() {
  if (created_) UnlinkIfSame(folder_, name_, status_);
}

}  // namespace varnholt::profile
