// SPDX-License-Identifier: MIT
// Linux: an inotify watch on each distinct folder, so that thousands of
// runs in a folder each cost one watch, and polling for the folders
// inotify cannot serve: on network and FUSE file systems, where a change
// made on another machine sends no event, and where the kernel refuses a
// watch (ENOSPC past max_user_watches).
#include "../changes.h"

#include <limits.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <unordered_map>

#include "failure.h"

namespace varnholt::cli::watch {
namespace {

constexpr uint32_t kEvents = IN_MOVED_TO | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_DELETE;

// What tells two versions of a file apart without reading it: a write by
// rename gives a new inode, one in place a new size or time.
struct Signature {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  timespec modified{};
  bool operator==(const Signature& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
};

Signature SignatureOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return {};
  return {status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

bool Remote(const std::string& folder) {
  struct statfs fs {};
  if (statfs(folder.c_str(), &fs) != 0) return true;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case 0xff534d42ul:  // CIFS
    case 0xfe534d42ul:  // SMB2
    case 0x65735546ul:  // FUSE
    case V9FS_MAGIC:
    case CODA_SUPER_MAGIC:
    case AFS_SUPER_MAGIC:
    case 0x00c36400ul:  // Ceph
      return true;
    default:
      return false;
  }
}

struct Folder {
  bool polled = false;
  std::unordered_multimap<std::string, std::size_t> names;  // file name: index
};

}  // namespace

struct Changes::State {
  std::vector<std::string> files;
  std::vector<Folder> folders;
  std::unordered_map<int, std::size_t> by_watch;  // watch descriptor: folder
  std::vector<std::size_t> folder_of;             // file: folder
  std::vector<Signature> seen;                    // of the polled files
  int fd = -1;
  Looks looks;

  void Poll(Folder& folder) {
    folder.polled = true;
    for (const auto& [name, file] : folder.names) seen[file] = SignatureOf(files[file]);
  }

  bool AnyPolled() const {
    for (const Folder& folder : folders) {
      if (folder.polled) return true;
    }
    return false;
  }

  // Marks the files the waiting events are about.
  void Read(std::vector<bool>& changed) {
    alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if ((event->mask & IN_Q_OVERFLOW) != 0) {
          changed.assign(changed.size(), true);
          continue;
        }
        const auto found = by_watch.find(event->wd);
        if (found == by_watch.end()) continue;
        Folder& folder = folders[found->second];
        if ((event->mask & IN_IGNORED) != 0) {
          // The folder went away: its files are polled until they are back.
          by_watch.erase(found);
          for (const auto& [name, file] : folder.names) changed[file] = true;
          Poll(folder);
          continue;
        }
        if (event->len == 0) continue;
        const auto [from, to] = folder.names.equal_range(event->name);
        for (auto it = from; it != to; ++it) changed[it->second] = true;
      }
    }
  }
};

Changes::Changes(const std::vector<std::string>& files, bool poll) : state_(new State) {
  State& s = *state_;
  s.files = files;
  s.folder_of.resize(files.size());
  s.seen.resize(files.size());
  std::map<std::string, std::size_t> folder_index;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The folder of the file itself: a write through a symlink replaces
    // the file the link points to, in that file's folder.
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(files[i], error);
    const std::filesystem::path target = error ? std::filesystem::path(files[i]) : real;
    const std::string folder = target.parent_path().empty() ? "." : target.parent_path().string();
    const auto [it, added] = folder_index.emplace(folder, s.folders.size());
    if (added) s.folders.emplace_back();
    s.folder_of[i] = it->second;
    s.folders[it->second].names.emplace(target.filename().string(), i);
  }
  if (!poll) s.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  for (const auto& [path, index] : folder_index) {
    Folder& folder = s.folders[index];
    const int watch =
        s.fd >= 0 && !Remote(path) ? inotify_add_watch(s.fd, path.c_str(), kEvents) : -1;
    if (watch >= 0) {
      s.by_watch.emplace(watch, index);
    } else {
      s.Poll(folder);
    }
  }
}

Changes::~Changes() {
  if (state_->fd >= 0) close(state_->fd);
}

std::vector<std::size_t> Changes::Wait(int timeout) {
  State& s = *state_;
  const bool polling = s.AnyPolled();
  if (polling) timeout = s.looks.Within(timeout);
  pollfd wait{s.fd, POLLIN, 0};
  const bool listening = s.fd >= 0 && !s.by_watch.empty();
  if (::poll(&wait, listening ? 1 : 0, timeout) < 0 && errno != EINTR) {
    throw Trouble("watch: " + Reason(errno));
  }
  std::vector<bool> changed(s.files.size(), false);
  if (listening) s.Read(changed);
  return Found(
      std::move(changed), polling && s.looks.Due(), s.seen,
      [&](std::size_t i) { return s.folders[s.folder_of[i]].polled; },
      [&](std::size_t i) { return SignatureOf(s.files[i]); });
}

}  // namespace varnholt::cli::watch
