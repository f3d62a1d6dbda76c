/* SPDX-License-Identifier: MIT */
// The new file of a write by rename, in the folder of the one it replaces.
// It is made unnamed (O_TMPFILE) and linked just before the rename, so a
// writer killed before that leaves nothing. Where the file system or the
// kernel refuses unnamed files, or /proc is missing to link one, it is made
// with O_EXCL at once. Its name is the file's own temp name, .NAME.vhtmp
// with NAME from the entry that names the file, so that what a killed
// writer leaves there is found, and removed, by the next write of the file:
// killed writers leave at most one such file beside it. Where that name
// holds anything else, the new file takes a random one. Whatever name it
// has is removed on every way out but the rename, a thrown std::bad_alloc
// included, and only while it still names this file.
#pragma once

#include <sys/types.h>

#include <string>

#include "profile/linux/file_descriptor.h"
#include "profile/linux/locked_file.h"

namespace varnholt::profile {

class TempFile {
 public:
  explicit TempFile(const LockedFile& file);
  ~TempFile() { Unlink(); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool Create();

  // Gives an unnamed file its name. The AT_EMPTY_PATH form of linkat would
  // need CAP_DAC_READ_SEARCH; the /proc one needs nothing.
  bool Link();

  const FileDescriptor& file() const { return file_; }
  const std::string& name() const { return name_; }

  // The rename took the name: the file is the caller's now.
  FileDescriptor Renamed();

 private:
  std::string ProcPath() const { return "/proc/self/fd/" + std::to_string(file_.get()); }

  // Makes the file's name with `make(name)`, which fails with EEXIST where
  // the name is taken: the file's own temp name, once more after removing
  // what a killed writer left there, else a random one. A name too long for
  // the file system with the temp's dot and suffix takes a random one too.
  template <typename Make>
  bool Name(Make make);

  // Removes the file at the own temp name when it is what a killed writer
  // of this file leaves: a regular file with one link (a second link would
  // be some other file's name), owned as this write makes its own temp
  // file, by the file's owner, and not locked: a live writer holds its temp
  // file locked from its creation to the rename. It is checked, locked and
  // removed as the file that was opened, and never followed. Anything else
  // at the name is someone else's, and stays. Returns whether it removed
  // it; errno stays as it was.
  bool RemoveLeftOver() const;

  // Another user may own the file (it carries the old one's owner), and
  // may have put something else at its name: that stays.
  void Unlink();

  const FileDescriptor& folder_;
  const std::string own_name_;
  const uid_t owner_;
  FileDescriptor file_;
  std::string name_;
  bool named_ = false;
};

}  // namespace varnholt::profile
