// SPDX-License-Identifier: MIT
// Windows: a change notification on each distinct folder, for a new name
// (a write by rename), a new size or a new write time, and polling where
// none serves: a path from \\, a remote drive, where a change made on
// another machine may send none, a folder whose notification is refused,
// and the folders past the handles one wait takes. A file is looked at
// through a handle that shares everything and is closed at once, so that
// a host's replace by rename never fails for it.
#include "../changes.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <map>

#include "failure.h"
#include "platform.h"

namespace varnholt::cli::watch {
namespace {

constexpr DWORD kNotices =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;

// What tells two versions of a file apart without reading it: a write by
// rename gives a new file index, one in place a new size or time.
struct Signature {
  bool found = false;
  DWORD volume = 0;
  uint64_t index = 0;
  uint64_t size = 0;
  uint64_t written = 0;
  bool operator==(const Signature&) const = default;
};

uint64_t Wide(DWORD high, DWORD low) {
  return (static_cast<uint64_t>(high) << 32) | low;
}

Signature SignatureOf(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info;
  const bool got = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!got) return {};
  return {true, info.dwVolumeSerialNumber, Wide(info.nFileIndexHigh, info.nFileIndexLow),
          Wide(info.nFileSizeHigh, info.nFileSizeLow),
          Wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)};
}

// Whether a folder's changes may come from elsewhere without a notice: a
// UNC path, or a drive mapped to a share.
bool Remote(const std::string& folder) {
  if (folder.rfind("\\\\", 0) == 0 || folder.rfind("//", 0) == 0) return true;
  if (folder.size() < 2 || folder[1] != ':') return false;
  const std::string root = folder.substr(0, 2) + "\\";
  return DriveType(root.c_str()) == DRIVE_REMOTE;
}

std::string FullPath(const std::string& path) {
  char full[MAX_PATH * 4];
  const DWORD got = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return got == 0 || got >= sizeof full ? path : std::string(full, got);
}

std::string FolderOf(const std::string& full) {
  const std::size_t slash = full.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  // The root keeps its separator: "C:" alone is the drive's current folder.
  return full.substr(0, slash == 2 && full[1] == ':' ? 3 : slash);
}

struct Folder {
  HANDLE notice = INVALID_HANDLE_VALUE;
  std::vector<std::size_t> files;
};

}  // namespace

struct Changes::State {
  std::vector<std::string> files;
  std::vector<Folder> folders;
  std::vector<std::size_t> noticed;  // the folders with a notice, in the order of `handles`
  std::vector<HANDLE> handles;
  std::vector<Signature> seen;  // of the polled files
  std::vector<bool> polled;     // file: polled
  Looks looks;

  void Poll(Folder& folder) {
    for (const std::size_t file : folder.files) {
      polled[file] = true;
      seen[file] = SignatureOf(files[file]);
    }
  }

  bool AnyPolled() const { return std::find(polled.begin(), polled.end(), true) != polled.end(); }

  // Marks the files of a folder whose notice came, and asks for the next;
  // a folder whose notice ends (it went away) is polled from then on.
  void Noticed(std::size_t at, std::vector<bool>& changed) {
    Folder& folder = folders[noticed[at]];
    for (const std::size_t file : folder.files) changed[file] = true;
    if (FindNextChangeNotification(handles[at]) != 0) return;
    FindCloseChangeNotification(handles[at]);
    folder.notice = INVALID_HANDLE_VALUE;
    handles.erase(handles.begin() + static_cast<std::ptrdiff_t>(at));
    noticed.erase(noticed.begin() + static_cast<std::ptrdiff_t>(at));
    Poll(folder);
  }
};

Changes::Changes(const std::vector<std::string>& files, bool poll) : state_(new State) {
  State& s = *state_;
  s.files = files;
  s.seen.resize(files.size());
  s.polled.resize(files.size(), false);
  std::map<std::string, std::size_t> folder_index;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string folder = FolderOf(FullPath(files[i]));
    const auto [it, added] = folder_index.emplace(folder, s.folders.size());
    if (added) s.folders.emplace_back();
    s.folders[it->second].files.push_back(i);
  }
  for (const auto& [path, index] : folder_index) {
    Folder& folder = s.folders[index];
    if (!poll && s.handles.size() < MAXIMUM_WAIT_OBJECTS && !Remote(path)) {
      folder.notice = FindFirstChangeNotificationA(path.c_str(), FALSE, kNotices);
    }
    if (folder.notice == INVALID_HANDLE_VALUE) {
      s.Poll(folder);
    } else {
      s.noticed.push_back(index);
      s.handles.push_back(folder.notice);
    }
  }
}

Changes::~Changes() {
  for (const HANDLE handle : state_->handles) FindCloseChangeNotification(handle);
}

std::vector<std::size_t> Changes::Wait(int timeout) {
  State& s = *state_;
  const bool polling = s.AnyPolled();
  if (polling) timeout = s.looks.Within(timeout);
  std::vector<bool> changed(s.files.size(), false);
  const DWORD wait = timeout < 0 ? INFINITE : static_cast<DWORD>(timeout);
  if (s.handles.empty()) {
    Sleep(wait);
  } else {
    const DWORD got =
        WaitForMultipleObjects(static_cast<DWORD>(s.handles.size()), s.handles.data(), FALSE, wait);
    if (got == WAIT_FAILED) {
      throw Trouble("watch: cannot wait for changes (error " + std::to_string(GetLastError()) +
                    ")");
    }
    // Every notice that is in, each once: a folder that changes on and on
    // does not keep the others waiting.
    if (got < WAIT_OBJECT_0 + s.handles.size()) {
      for (std::size_t at = s.handles.size(); at-- > 0;) {
        if (WaitForSingleObject(s.handles[at], 0) == WAIT_OBJECT_0) s.Noticed(at, changed);
      }
    }
  }
  return Found(
      std::move(changed), s.AnyPolled() && s.looks.Due(), s.seen,
      [&](std::size_t i) { return s.polled[i]; },
      [&](std::size_t i) { return SignatureOf(s.files[i]); });
}

}  // namespace varnholt::cli::watch
