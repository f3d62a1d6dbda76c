// SPDX-License-Identifier: MIT
#include "profile/linux/file_writer.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <optional>
#include <string>

#include "profile/linux/file_descriptor.h"
#include "profile/linux/file_identity.h"
#include "profile/linux/locked_file.h"
#include "profile/linux/system_calls.h"
#include "profile/linux/temp_file.h"
#include "profile/text/lines.h"
#include "profile/text/write_rules.h"

namespace varnholt::profile {

namespace {

enum class Outcome {
  kStored,     // the new bytes are in place and durable
  kFailed,     // nothing was stored: the file is as it was
  kUnsynced,   // the new bytes are in place (or were already), but their
               // last sync failed
  kUnchanged,  // there was nothing to change: nothing was written
};

// Why a write goes into the file itself instead of replacing it.
enum class InPlaceReason {
  kLinked,       // other links would keep the old bytes
  kMountPoint,   // the name is a mount point: no rename replaces it
  kFolderShut,   // this process may not create a file in the folder, or
                 // not read it, which its sync after a rename needs
  kIdentityLost  // the new file could not carry the old one's identity
};

// What an attempt to replace the file came to, decided in WriteByRename
// alone: replaced (stored, or unsynced), to be written in place, or failed
// with errno set.
struct Replacement {
  enum class Result { kReplaced, kInPlace, kFailed };
  Result result;
  Outcome outcome = Outcome::kFailed;      // when replaced
  InPlaceReason reason = InPlaceReason{};  // when in place

  static Replacement Replaced(Outcome outcome) { return {Result::kReplaced, outcome}; }
  static Replacement InPlace(InPlaceReason reason) {
    return {Result::kInPlace, Outcome::kFailed, reason};
  }
  static Replacement Failed() { return {Result::kFailed}; }
};

// Reads straight into `text`, sized for the file as it was when locked; it
// only grows if the file is longer than that.
bool ReadAll(const LockedFile& file, std::string& text) {
  std::size_t filled = 0;
  text.resize(static_cast<std::size_t>(file.status().st_size) + 1);
  for (;;) {
    if (filled == text.size()) text.resize(text.size() * 2);
    const ssize_t got = Os::read(file.file().get(), text.data() + filled, text.size() - filled);
    if (got < 0) return false;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);
  return true;
}

bool WriteAt(const FileDescriptor& file, std::size_t at, std::string_view data) {
  while (!data.empty()) {
    const ssize_t put = Os::pwrite(file.get(), data.data(), data.size(), static_cast<off_t>(at));
    if (put < 0) return false;
    if (put == 0) return Fail(EIO);
    data.remove_prefix(static_cast<std::size_t>(put));
    at += static_cast<std::size_t>(put);
  }
  return true;
}

// The file's text with the edit made, written from `at` on, in pieces of
// the old text: no copy of the file is made.
bool WriteEdited(const FileDescriptor& file, std::size_t at, std::string_view text,
                 const Edit& edit) {
  const std::string_view before = text.substr(at, edit.at - at);
  const std::string_view after = text.substr(edit.at + edit.erase);
  return WriteAt(file, at, before) && WriteAt(file, edit.at, edit.insert) &&
         WriteAt(file, edit.at + edit.insert.size(), after);
}

bool Sync(const FileDescriptor& file) {
  return Os::fsync(file.get()) == 0;
}

// The new file beside the old one, synced, then renamed over it, so that a
// reader or a crash sees the old file or the new one. The new file is
// locked before it takes the old one's place, so the lock on whatever the
// name holds is never free until this write is done.
Replacement WriteByRename(LockedFile& file, std::string_view text, const Edit& edit,
                          const Deadline& deadline) {
  if (file.status().st_nlink != 1) return Replacement::InPlace(InPlaceReason::kLinked);
  if (file.mount_point()) return Replacement::InPlace(InPlaceReason::kMountPoint);
  // The rename is durable only once the folder that holds the name is
  // synced, and only a folder open for reading can be. It is opened before
  // anything is written: a folder this process may write but not read (a
  // drop box, mode 1733) would otherwise see the new bytes stored and the
  // write reported failed.
  const FileDescriptor listing =
      FileDescriptor::OpenAt(file.folder().get(), ".", O_RDONLY | O_DIRECTORY);
  if (!listing.valid()) {
    if (errno == EACCES) return Replacement::InPlace(InPlaceReason::kFolderShut);
    return Replacement::Failed();
  }
  TempFile temp(file);
  if (!temp.Create()) {
    if (errno == EACCES || errno == EPERM) return Replacement::InPlace(InPlaceReason::kFolderShut);
    return Replacement::Failed();
  }
  if (!LockExclusive(temp.file(), deadline)) return Replacement::Failed();
  // The owner comes first and the inode flags before the data; what the
  // kernel takes from the file as the data is written is set again after.
  Privileges privileges;
  Copy copy = CopyIdentity(file.file().get(), file.status(), temp.file().get(), privileges);
  if (copy == Copy::kDone) {
    copy = WriteEdited(temp.file(), 0, text, edit)
               ? RestorePrivileges(temp.file().get(), privileges)
               : Copy::kFailed;
  }
  switch (copy) {
    case Copy::kDone:
      break;
    case Copy::kRefused:
      return Replacement::InPlace(InPlaceReason::kIdentityLost);
    case Copy::kFailed:
      return Replacement::Failed();
  }
  if (!Sync(temp.file()) || !temp.Link()) return Replacement::Failed();
  if (Os::renameat(file.folder().get(), temp.name().c_str(), file.folder().get(),
                   file.name().c_str()) != 0) {
    // A mount point the file system did not tell of.
    if (errno == EBUSY) return Replacement::InPlace(InPlaceReason::kMountPoint);
    return Replacement::Failed();
  }
  file.TakeOver(temp.Renamed());
  return Replacement::Replaced(Sync(listing) ? Outcome::kStored : Outcome::kUnsynced);
}

// The edit cut to the bytes it changes: what the erased bytes and the
// inserted ones share at their start and at their end is left out.
Edit Narrowed(std::string_view text, const Edit& edit) {
  const std::string_view erased = text.substr(edit.at, edit.erase);
  const std::string_view inserted = edit.insert;
  const std::size_t shortest = std::min(erased.size(), inserted.size());
  std::size_t head = 0;
  while (head < shortest && erased[head] == inserted[head]) ++head;
  std::size_t tail = 0;
  while (tail < shortest - head &&
         erased[erased.size() - 1 - tail] == inserted[inserted.size() - 1 - tail]) {
    ++tail;
  }
  return {edit.at + head, erased.size() - head - tail,
          std::string(inserted.substr(head, inserted.size() - head - tail))};
}

// Sets the file's privileges again after a write into it, where this
// process may: the owner, or a privileged writer. Where it may not, they
// stay as the kernel left them, as after any write of this process to the
// file, and the write goes on.
bool KeepPrivileges(const FileDescriptor& file, const Privileges& privileges) {
  return RestorePrivileges(file.get(), privileges) != Copy::kFailed;
}

// The new bytes written over the old ones, under the same lock: inode,
// owner, links and attributes all stay. A crash or a reader in the middle
// can see a mix, as with the platform's own writer. Only the bytes that
// change are written: from the first that differs to the last when the
// file keeps its length, else from the first to the end.
Outcome WriteInPlace(const LockedFile& file, std::string_view text, const Edit& planned) {
  const FileDescriptor& fd = file.file();
  const Edit edit = Narrowed(text, planned);
  const std::optional<Privileges> privileges = PrivilegesOf(fd.get(), file.status());
  if (!privileges) return Outcome::kFailed;
  const std::size_t size = text.size() - edit.erase + edit.insert.size();
  // Room for a longer file is taken first, so that a full disk fails the
  // write before a byte of it has changed.
  if (size > text.size() &&
      Os::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    return Outcome::kFailed;
  }
  const bool written = size == text.size() ? WriteAt(fd, edit.at, edit.insert)
                                           : WriteEdited(fd, edit.at, text, edit);
  if (written && (size >= text.size() || Os::ftruncate(fd.get(), static_cast<off_t>(size)) == 0) &&
      KeepPrivileges(fd, *privileges)) {
    return Sync(fd) ? Outcome::kStored : Outcome::kUnsynced;
  }
  // Put the old bytes back. Should that fail too, the file holds a mix,
  // and errno still names the first fault.
  const KeepErrno keep;
  if (WriteAt(fd, edit.at, text.substr(edit.at)) &&
      Os::ftruncate(fd.get(), static_cast<off_t>(text.size())) == 0 &&
      KeepPrivileges(fd, *privileges)) {
    Sync(fd);
  }
  return Outcome::kFailed;
}

Outcome Store(LockedFile& file, const EditPlanner& plan, const Deadline& deadline) {
  std::string text;
  if (!ReadAll(file, text)) return Outcome::kFailed;
  if (IsUtf16(text)) {
    errno = EILSEQ;
    return Outcome::kFailed;
  }
  const std::optional<Edit> edit = plan(text);
  if (!edit) return Outcome::kUnchanged;
  // An edit that puts back the bytes it takes out (a value stored again as
  // it is) writes nothing. The sync still makes what was read durable, as
  // the call promises of what it stored.
  if (text.compare(edit->at, edit->erase, edit->insert) == 0) {
    return Sync(file.file()) ? Outcome::kUnchanged : Outcome::kUnsynced;
  }
  const Replacement replacement = WriteByRename(file, text, *edit, deadline);
  switch (replacement.result) {
    case Replacement::Result::kReplaced:
      return replacement.outcome;
    case Replacement::Result::kFailed:
      return Outcome::kFailed;
    case Replacement::Result::kInPlace:
      break;
  }
  return WriteInPlace(file, text, *edit);
}

}  // namespace

bool EditFile(const char* path, const EditPlanner& plan) {
  if (*path == '\0') return Fail(ENOENT);
  Deadline deadline;
  LockedFile file;
  if (!deadline.Start() || !file.Open(path, deadline)) return false;
  const Outcome outcome = Store(file, plan, deadline);
  // A file opened only to find nothing to change goes again, as after a
  // failure.
  if (outcome == Outcome::kFailed || outcome == Outcome::kUnchanged) file.DiscardIfCreated();
  return outcome == Outcome::kStored || outcome == Outcome::kUnchanged;
}

bool WriteValue(const char* path, std::string_view section, std::string_view key,
                std::string_view value) {
  if (WriteRefusal(section, key, value) != nullptr) return Fail(EINVAL);
  return EditFile(path, [&](std::string_view text) {
    return std::optional(PlanEdit(text, section, key, value));
  });
}

bool RemoveValues(const char* path, std::string_view section, std::optional<std::string_view> key) {
  return EditFile(path, [&](std::string_view text) { return PlanRemoval(text, section, key); });
}

}  // namespace varnholt::profile
