// SPDX-License-Identifier: MIT
// watch: a live view of a run. The file is read whole on each change, as
// show reads it, and the view is a line: redrawn in place on a terminal,
// one line per change elsewhere, or one JSON object per change.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "failure.h"
#include "output.h"
#include "process_file/keys.h"
#include "verbs.h"

#ifndef _WIN32
#include <limits.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#endif

namespace varnholt::cli {

#ifdef _WIN32

int Watch(const Invocation&) {
  throw Trouble("watch is not available on Windows");
}

#else

namespace {

using Clock = std::chrono::steady_clock;

// How often a file is looked at where no change notice arrives.
constexpr int kPollMilliseconds = 500;
constexpr std::size_t kBarCells = 20;

// What the view shows of the file at one moment.
struct View {
  std::string trouble;  // why the file could not be read as a process file; else empty
  int32_t index = 0;
  int32_t count = 0;
  bool index_missing = false;
  std::string name;
  ModuleChangeInfo counters{};

  bool finished() const { return trouble.empty() && !index_missing && index >= count; }
  bool operator==(const View& other) const {
    return trouble == other.trouble && index == other.index && count == other.count &&
           index_missing == other.index_missing && name == other.name &&
           counters.REBOOT_COUNT == other.counters.REBOOT_COUNT &&
           counters.FIRST_REBOOT_COUNT == other.counters.FIRST_REBOOT_COUNT &&
           counters.REDAYINSTALL == other.counters.REDAYINSTALL;
  }
};

View Look(const std::string& path) {
  View view;
  try {
    const Snapshot file = Snapshot::Load(path);
    if (const auto why = file.NotAProcessFile()) {
      view.trouble = path + ": not a process file: " + *why;
      return view;
    }
    const RunState run = file.Run();
    view.index = run.current;
    view.count = run.system.COUNT;
    view.index_missing = run.index_missing;
    const Snapshot::ModuleRecords module = file.Module(view.index);
    view.name = module.description.NAME;
    view.counters = module.counters;
  } catch (const Failure& failure) {
    view.trouble = failure.message;
  }
  return view;
}

// "m:ss", or "h:mm:ss" from an hour on.
std::string Elapsed(Clock::duration elapsed) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  const auto two = [](long long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  const std::string tail = ":" + two(seconds % 60);
  return seconds < 3600 ? std::to_string(seconds / 60) + tail
                        : std::to_string(seconds / 3600) + ":" + two(seconds / 60 % 60) + tail;
}

std::string Bar(const View& view) {
  std::size_t filled = 0;
  if (view.count > 0 && view.index > 0) {
    filled = view.index >= view.count
                 ? kBarCells
                 : static_cast<std::size_t>(int64_t{view.index} * kBarCells / view.count);
  } else if (view.count <= 0) {
    filled = kBarCells;
  }
  return "[" + std::string(filled, '#') + std::string(kBarCells - filled, '-') + "]";
}

// The view in two parts: where the run stands, with the time watched, and
// the current module's NAME and counters (none once the run is finished).
struct Lines {
  std::string head;
  std::string detail;
};

Lines Render(const View& view, Clock::duration elapsed) {
  const std::string time = Elapsed(elapsed);
  if (!view.trouble.empty()) return {Printable(view.trouble) + "  " + time, ""};
  const std::string head = (view.finished() ? "Run finished: module " : "module ") +
                           std::to_string(view.index) + " of " + std::to_string(view.count) + " " +
                           Bar(view) + " " + time +
                           (view.index_missing ? "  (no INDEX: section -1)" : "");
  if (view.finished()) return {head, ""};
  return {head, Printable(view.name) + "  " + CountersText(view.counters)};
}

std::string Json(const View& view, Clock::duration elapsed) {
  JsonObject object;
  if (!view.trouble.empty()) {
    object.String("error", view.trouble);
  } else {
    object.Number("current_module", view.index)
        .Number(keys::kCount, view.count)
        .Flag("finished", view.finished())
        .Flag("index_missing", view.index_missing)
        .Add({Text(keys::kName, view.name.c_str()),
              Integer(keys::kRedayInstall, view.counters.REDAYINSTALL),
              Integer(keys::kRebootCount, view.counters.REBOOT_COUNT),
              Integer(keys::kFirstRebootCount, view.counters.FIRST_REBOOT_COUNT)});
  }
  object.Number("elapsed_seconds",
                std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
  return object.str();
}

// What tells two versions of the file apart without reading it: a write by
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

// Network and FUSE file systems, where a change made on another machine
// sends no inotify event: there the file is polled.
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

// Change notices for the file's name in its folder: the folder is watched,
// since a write by rename puts a new file under the name. -1 where none
// can be had.
class Notices {
 public:
  Notices(const std::string& folder, std::string name) : name_(std::move(name)) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~Notices() {
    if (fd_ >= 0) close(fd_);
  }
  Notices(const Notices&) = delete;
  Notices& operator=(const Notices&) = delete;

  int fd() const { return fd_; }

  // Reads the waiting events: whether one was for the name, or may have
  // been (the queue overflowed). When the folder goes away the notices end,
  // and fd() is -1 from then on.
  bool ForTheName() {
    alignas(inotify_event) char buffer[sizeof(inotify_event) + NAME_MAX + 1];
    bool seen = false;
    ssize_t got;
    while ((got = read(fd_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->len > 0 && name_ == event->name) || (event->mask & IN_Q_OVERFLOW) != 0) {
          seen = true;
        }
        if ((event->mask & IN_IGNORED) != 0) {
          close(fd_);
          fd_ = -1;
          return true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return seen;
  }

 private:
  std::string name_;
  int fd_ = -1;
};

std::size_t TerminalColumns() {
  winsize size{};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace

int Watch(const Invocation& call) {
  const std::string& path = call.operands[0];
  {
    const Snapshot file = Snapshot::Load(path);
    RequireProcessFile(path, file);
  }
  // The folder of the file itself: a write through a symlink replaces the
  // file the link points to, in that file's folder.
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(path, error);
  const std::filesystem::path target = error ? std::filesystem::path(path) : real;
  const std::string folder = target.parent_path().empty() ? "." : target.parent_path().string();
  const bool poll_file = call.Has("--poll") || Remote(folder);
  Notices notices(folder, target.filename().string());

  const bool json = call.Has("--json");
  const bool terminal = !json && isatty(STDOUT_FILENO);
  const Clock::time_point start = Clock::now();
  std::optional<View> shown;
  Signature seen = SignatureOf(path);
  View view = Look(path);
  for (;;) {
    const Clock::duration elapsed = Clock::now() - start;
    const Lines lines = Render(view, elapsed);
    if (terminal) {
      // Two rows, redrawn in place, each cut to the columns the terminal
      // has, so that neither wraps and leaves a stale row, or rows that a
      // NAME paints. The terminal's own wrapping is off while they are
      // drawn, in case it counts a character wider than we do.
      const std::size_t width = std::max<std::size_t>(TerminalColumns(), 2) - 1;
      Print(std::string(shown ? "\r\x1b[1A" : "") + "\x1b[?7l" + FirstColumns(lines.head, width) +
            "\x1b[K\n" + FirstColumns(lines.detail, width) + "\x1b[K\x1b[?7h" +
            (view.finished() ? "\n" : ""));
    } else if (!shown || !(*shown == view)) {
      Print((json ? Json(view, elapsed)
                  : lines.head + (lines.detail.empty() ? "" : "  " + lines.detail)) +
            "\n");
    }
    FlushOutput();
    shown = view;
    if (view.finished() || OutputFailure()) return kOk;

    // A terminal's clock ticks each second; elsewhere only changes count.
    int timeout = -1;
    if (terminal) {
      const auto into = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      timeout = static_cast<int>(1000 - into.count() % 1000);
    }
    if (poll_file || notices.fd() < 0) {
      timeout = timeout < 0 ? kPollMilliseconds : std::min(timeout, kPollMilliseconds);
    }
    pollfd wait{notices.fd(), POLLIN, 0};
    if (::poll(&wait, notices.fd() >= 0 ? 1 : 0, timeout) < 0 && errno != EINTR) {
      throw Trouble("watch: " + Reason(errno));
    }
    bool changed = notices.fd() >= 0 && notices.ForTheName();
    const Signature now = SignatureOf(path);
    if (!(now == seen)) changed = true;
    seen = now;
    if (changed) view = Look(path);
  }
}

#endif

}  // namespace varnholt::cli
