#include "profile/portable/file_writer.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <climits>
#include <string>

#include "profile/portable/edit.h"
#include "profile/portable/lookup.h"
#include "profile/portable/system_calls.h"

namespace varnholt::profile {

namespace {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Only after a successful fsync is anything closed whose data counts, so
  // the result of close tells nothing more.
  void Close() {
    if (fd_ >= 0) Sys().close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

Fd Open(const std::string& path, int flags, mode_t mode = 0) {
  return Fd(RetryOnInterrupt([&] { return Sys().open(path.c_str(), flags | O_CLOEXEC, mode); }));
}

std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A write through a symlink goes to the file it points to, so that the link
// stays a link. A dangling link names the file to create.
bool FollowLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status {};
    if (Sys().lstat(path.c_str(), &status) != 0) return errno == ENOENT;
    if (!S_ISLNK(status.st_mode)) return true;
    char target[PATH_MAX];
    const ssize_t size = Sys().readlink(path.c_str(), target, sizeof target);
    if (size <= 0 || static_cast<std::size_t>(size) >= sizeof target) return false;
    const std::string link(target, static_cast<std::size_t>(size));
    path = (link.front() == '/' || path.find('/') == std::string::npos) ? link
                                                                        : Folder(path) + "/" + link;
  }
  return false;
}

bool Lock(const Fd& fd) {
  return RetryOnInterrupt([&] { return Sys().flock(fd.get(), LOCK_EX); }) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file at `path`, open and locked, created when it is missing. Another
// writer may rename a new file over the path while we wait for the lock, so
// the lock only counts when the path still names the locked file. Under load
// that race can be lost many times in a row; giving up would make a correct
// write fail, so keep trying.
bool OpenLocked(const std::string& path, Fd& file, struct stat& status, bool& created) {
  for (;;) {
    created = false;
    file = Open(path, O_RDWR);
    if (!file.valid() && errno == ENOENT) {
      file = Open(path, O_RDWR | O_CREAT | O_EXCL, 0666);
      created = file.valid();
      if (!file.valid() && errno == EEXIST) continue;
    }
    if (!file.valid() || !Lock(file) || Sys().fstat(file.get(), &status) != 0 ||
        !S_ISREG(status.st_mode)) {
      return false;
    }
    struct stat now {};
    if (Sys().lstat(path.c_str(), &now) != 0) {
      if (errno == ENOENT) continue;  // a failed creator took it away again
      return false;
    }
    if (SameFile(now, status)) return true;
    if (!S_ISREG(now.st_mode)) return false;
  }
}

// Reads straight into `text`, sized for the file as it was when locked; it
// only grows if the file is longer than that.
bool ReadAll(const Fd& file, const struct stat& status, std::string& text) {
  std::size_t filled = 0;
  text.resize(static_cast<std::size_t>(status.st_size) + 1);
  for (;;) {
    if (filled == text.size()) text.resize(text.size() * 2);
    const ssize_t got = RetryOnInterrupt(
        [&] { return Sys().read(file.get(), text.data() + filled, text.size() - filled); });
    if (got < 0) return false;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);
  return true;
}

bool WriteAll(const Fd& file, std::string_view data) {
  while (!data.empty()) {
    const ssize_t put =
        RetryOnInterrupt([&] { return Sys().write(file.get(), data.data(), data.size()); });
    if (put <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// The rename is durable only once the folder that holds the name is synced.
bool SyncFolder(const std::string& path) {
  Fd folder = Open(Folder(path), O_RDONLY | O_DIRECTORY);
  return folder.valid() && RetryOnInterrupt([&] { return Sys().fsync(folder.get()); }) == 0;
}

// Replaces the file at `path` with `parts`, one after the other, through a
// temp file beside it. The temp file is locked before it is renamed into
// place, so the lock on whatever file `path` names is never free until this
// writer is done; `replaced` holds that lock. A temp file left by a writer
// that was killed has the same name and is cleared away here.
bool Replace(const std::string& path, const struct stat& original,
             std::initializer_list<std::string_view> parts, Fd& replaced) {
  const std::string temp = path + ".vhtmp";
  Sys().unlink(temp.c_str());
  Fd out = Open(temp, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (!out.valid()) return false;
  bool ok = Lock(out);
  for (const std::string_view part : parts) ok = ok && WriteAll(out, part);
  // The new file keeps the old one's mode and, where we may set it, owner.
  ok = ok && Sys().fchmod(out.get(), original.st_mode & 07777) == 0;
  if (ok) Sys().fchown(out.get(), original.st_uid, original.st_gid);
  ok = ok && RetryOnInterrupt([&] { return Sys().fsync(out.get()); }) == 0;
  ok = ok && Sys().rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    Sys().unlink(temp.c_str());
    return false;
  }
  replaced = std::move(out);
  return true;
}

// Edits the file that `file` holds locked and puts the result in its place.
bool Store(const std::string& target, const Fd& file, const struct stat& status, bool created,
           std::string_view section, std::string_view key, std::string_view value) {
  std::string text;
  if (!ReadAll(file, status, text) || IsUtf16(text)) return false;
  const Edit edit = PlanEdit(text, section, key, value);
  const std::string_view before = std::string_view(text).substr(0, edit.at);
  const std::string_view after = std::string_view(text).substr(edit.at + edit.erase);
  Fd replaced;
  if (!Replace(target, status, {before, edit.insert, after}, replaced)) return false;
  if (SyncFolder(target)) return true;
  // Not known to be durable: put the old bytes back, so that a failure
  // always leaves the file as it was.
  if (!created && Replace(target, status, {text}, replaced)) SyncFolder(target);
  return false;
}

}  // namespace

bool WriteValue(const char* path, std::string_view section, std::string_view key,
                std::string_view value) {
  if (*path == '\0' || !CanWrite(section, key, value)) return false;
  std::string target = path;
  if (!FollowLinks(target)) return false;

  Fd file;
  struct stat status {};
  bool created = false;
  const bool stored = OpenLocked(target, file, status, created) &&
                      Store(target, file, status, created, section, key, value);
  // A file this write created goes again, still under the lock.
  if (!stored && created) Sys().unlink(target.c_str());
  return stored;
}

}  // namespace varnholt::profile
