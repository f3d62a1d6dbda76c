#include "profile/linux/file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "profile/text/edit.h"
#include "profile/linux/file_descriptor.h"
#include "profile/linux/file_identity.h"
#include "profile/linux/locked_file.h"
#include "profile/text/lines.h"
#include "profile/linux/system_calls.h"
#include "profile/text/write_rules.h"

namespace varnholt::profile {

namespace {

enum class Outcome {
  kStored,    // the new bytes are in place and durable
  kFailed,    // nothing was stored: the file is as it was
  kUnsynced,  // the new bytes are in place, but their last sync failed
};

std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A write through a symlink goes to the file it points to, so that the link
// stays a link. A dangling link names the file to create. What the path
// names in the end must be a regular file, if anything: a device is not
// even opened.
bool FollowLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status {};
    if (Sys().lstat(path.c_str(), &status) != 0) return errno == ENOENT;
    if (S_ISREG(status.st_mode)) return true;
    if (!S_ISLNK(status.st_mode)) return Fail(NotRegularError(status.st_mode));
    char target[PATH_MAX];
    const ssize_t size = Sys().readlink(path.c_str(), target, sizeof target);
    if (size < 0) return false;
    if (size == 0 || static_cast<std::size_t>(size) >= sizeof target) return Fail(ENAMETOOLONG);
    const std::string link(target, static_cast<std::size_t>(size));
    path = (link.front() == '/' || path.find('/') == std::string::npos) ? link
                                                                        : Folder(path) + "/" + link;
  }
  return Fail(ELOOP);
}

// "FILE.vhtmp" beside the file. Where that would not fit the folder's limit
// on names, a prefix of the name and a hash of all of it stand instead: the
// temp name of a file is always the same, so that one left by a killed
// writer is found and cleared by the next.
std::string TempName(const std::string& path) {
  constexpr std::string_view kSuffix = ".vhtmp";
  const std::size_t slash = path.rfind('/');
  const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  const std::string_view name = std::string_view(path).substr(name_at);
  long limit = Sys().pathconf(Folder(path).c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  if (name.size() + kSuffix.size() <= static_cast<std::size_t>(limit)) {
    return path + std::string(kSuffix);
  }
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char mark[18];
  std::snprintf(mark, sizeof mark, "~%016llx", static_cast<unsigned long long>(hash));
  const std::size_t room = std::string_view(mark).size() + kSuffix.size();
  const auto longest = static_cast<std::size_t>(limit);
  const std::size_t keep = longest > room ? longest - room : 0;
  return path.substr(0, name_at) + std::string(name.substr(0, keep)) + mark + std::string(kSuffix);
}

// Reads straight into `text`, sized for the file as it was when locked; it
// only grows if the file is longer than that.
bool ReadAll(const LockedFile& file, std::string& text) {
  std::size_t filled = 0;
  text.resize(static_cast<std::size_t>(file.status().st_size) + 1);
  for (;;) {
    if (filled == text.size()) text.resize(text.size() * 2);
    const ssize_t got = RetryOnInterrupt(
        [&] { return Sys().read(file.file().get(), text.data() + filled, text.size() - filled); });
    if (got < 0) return false;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);
  return true;
}

bool WriteAt(const FileDescriptor& file, std::size_t at, std::string_view data) {
  while (!data.empty()) {
    const ssize_t put = RetryOnInterrupt(
        [&] { return Sys().pwrite(file.get(), data.data(), data.size(), static_cast<off_t>(at)); });
    if (put < 0) return false;
    if (put == 0) return Fail(EIO);
    data.remove_prefix(static_cast<std::size_t>(put));
    at += static_cast<std::size_t>(put);
  }
  return true;
}

bool Sync(const FileDescriptor& file) {
  return RetryOnInterrupt([&] { return Sys().fsync(file.get()); }) == 0;
}

// The rename is durable only once the folder that holds the name is synced.
bool SyncFolder(const std::string& path) {
  const FileDescriptor folder = FileDescriptor::Open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY);
  return folder.valid() && Sync(folder);
}

// The new file beside the old one, synced, then renamed over it, so that a
// reader or a crash sees the old file or the new one. Nothing when the
// rename would not keep what the file is: it has other links, its folder
// takes no new file, or this process may not give the new file its owner,
// group and attributes; nor when the temp name holds what no writer left
// there. The new file is locked before it takes the old one's place, so the
// lock on whatever the path names is never free until this write is done.
std::optional<Outcome> Replace(LockedFile& file, std::string_view text, const Edit& edit) {
  if (file.status().st_nlink != 1) return std::nullopt;
  const std::string temp = TempName(file.path());
  // The name is reserved, and this write holds the file's lock: a regular
  // file there is one that a killed writer left. Anything else is someone
  // else's, and is neither followed nor removed.
  struct stat there {};
  if (Sys().lstat(temp.c_str(), &there) == 0) {
    if (!S_ISREG(there.st_mode)) return std::nullopt;
    Sys().unlink(temp.c_str());
  }
  FileDescriptor out = FileDescriptor::Open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (!out.valid()) {
    if (errno == EACCES || errno == EPERM || errno == EEXIST) return std::nullopt;
    return Outcome::kFailed;
  }
  // Every way out but the rename removes the temp file, a thrown
  // std::bad_alloc included.
  struct RemoveUnlessRenamed {
    const std::string& temp;
    bool renamed = false;
    ~RemoveUnlessRenamed() {
      if (renamed) return;
      const KeepErrno keep;
      Sys().unlink(temp.c_str());
    }
  } guard{temp};
  if (!LockExclusive(out)) return Outcome::kFailed;
  if (const Copy copy = CopyIdentity(file.file().get(), file.status(), out.get());
      copy != Copy::kDone) {
    if (copy == Copy::kRefused) return std::nullopt;
    return Outcome::kFailed;
  }
  const std::string_view before = text.substr(0, edit.at);
  const std::string_view after = text.substr(edit.at + edit.erase);
  if (!WriteAt(out, 0, before) || !WriteAt(out, before.size(), edit.insert) ||
      !WriteAt(out, before.size() + edit.insert.size(), after) || !Sync(out) ||
      Sys().rename(temp.c_str(), file.path().c_str()) != 0) {
    return Outcome::kFailed;
  }
  guard.renamed = true;
  file.Replace(std::move(out));
  return SyncFolder(file.path()) ? Outcome::kStored : Outcome::kUnsynced;
}

// The new bytes written over the old ones, under the same lock: inode,
// owner, links and attributes all stay. A crash or a reader in the middle
// can see a mix, as with the platform's own writer. Only the bytes from the
// edit on are written.
Outcome RewriteInPlace(const LockedFile& file, const std::string& text, const Edit& edit) {
  const FileDescriptor& fd = file.file();
  const std::string tail = edit.insert + text.substr(edit.at + edit.erase);
  const std::size_t size = edit.at + tail.size();
  // Room for a longer file is taken first, so that a full disk fails the
  // write before a byte of it has changed.
  if (size > text.size() &&
      RetryOnInterrupt([&] {
        return Sys().fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
      }) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    return Outcome::kFailed;
  }
  if (WriteAt(fd, edit.at, tail) &&
      (size >= text.size() || Sys().ftruncate(fd.get(), static_cast<off_t>(size)) == 0)) {
    return Sync(fd) ? Outcome::kStored : Outcome::kUnsynced;
  }
  // Put the old bytes back. Should that fail too, the file holds a mix,
  // and errno still names the first fault.
  const KeepErrno keep;
  if (WriteAt(fd, edit.at, std::string_view(text).substr(edit.at)) &&
      Sys().ftruncate(fd.get(), static_cast<off_t>(text.size())) == 0) {
    Sync(fd);
  }
  return Outcome::kFailed;
}

// What a write changes in the text it reads under the lock, or nothing.
using Plan = std::function<std::optional<Edit>(std::string_view text)>;

Outcome Store(LockedFile& file, const Plan& plan) {
  std::string text;
  if (!ReadAll(file, text)) return Outcome::kFailed;
  if (IsUtf16(text)) {
    errno = EILSEQ;
    return Outcome::kFailed;
  }
  const std::optional<Edit> edit = plan(text);
  if (!edit) return Outcome::kStored;
  if (const auto replaced = Replace(file, text, *edit)) return *replaced;
  return RewriteInPlace(file, text, *edit);
}

// Follows the links at `path`, locks the file and stores what `plan` makes
// of it; a file this write created goes again when the write fails.
bool Write(const char* path, const Plan& plan) {
  std::string target = path;
  if (!FollowLinks(target)) return false;
  LockedFile file;
  if (!file.Open(target)) return false;
  const Outcome outcome = Store(file, plan);
  if (outcome == Outcome::kFailed) file.DiscardIfCreated();
  return outcome == Outcome::kStored;
}

}  // namespace

bool WriteValue(const char* path, std::string_view section, std::string_view key,
                std::string_view value) {
  if (*path == '\0') return Fail(ENOENT);
  if (WriteRefusal(section, key, value) != nullptr) return Fail(EINVAL);
  return Write(path, [&](std::string_view text) {
    return std::optional(PlanEdit(text, section, key, value));
  });
}

bool RemoveValues(const char* path, std::string_view section, std::optional<std::string_view> key) {
  if (*path == '\0') return Fail(ENOENT);
  std::string target = path;
  if (!FollowLinks(target)) return false;
  struct stat status {};
  if (Sys().lstat(target.c_str(), &status) != 0) return errno == ENOENT;  // nothing to remove
  return Write(path, [&](std::string_view text) { return PlanRemoval(text, section, key); });
}

}  // namespace varnholt::profile
