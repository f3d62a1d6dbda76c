// SPDX-License-Identifier: MIT
#include "replace_file.h"

#include <cerrno>
#include <filesystem>

#include "failure.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnholt::cli {
namespace {

std::string FolderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  // A bare file name has no parent path, and its folder is the current one.
  return folder.empty() ? "." : folder;
}

}  // namespace

#ifdef _WIN32

namespace {

std::string WindowsReason(DWORD error) {
  char text[512];
  DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                              error, 0, text, sizeof text, nullptr);
  // Windows ends its messages with a full stop and a line break, which would break up the message
  // this goes into.
  while (size > 0 && (text[size - 1] == '\n' || text[size - 1] == '\r' || text[size - 1] == '.')) {
    --size;
  }
  return size > 0 ? std::string(text, size) : "error " + std::to_string(error);
}

// A reader such as the exporter's collector holds the file open for a
// moment at each scrape, without letting it be replaced meanwhile.
bool HeldByAReader(DWORD error) {
  // A denied access can also be lasting, which is why the retries have a time limit.
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION;
}

constexpr DWORD kPatienceMs = 2000;
constexpr DWORD kRetryMs = 50;

}  // namespace

void ReplaceByRename(const std::string& path, std::string_view contents) {
  // "vhXXXX.tmp", made by the call itself so that no other name is taken.
  char temp[MAX_PATH];
  // The new file is made in the target's folder, so that the move stays on one volume. The 0 has
  // the call choose a free name and create the file.
  if (GetTempFileNameA(FolderOf(path).c_str(), "vh", 0, temp) == 0) {
    throw Trouble(path + ": new file: " + WindowsReason(GetLastError()));
  }
  // The error is passed in because DeleteFileA can change the last error.
  const auto fail = [&](const char* what, DWORD error) {
    DeleteFileA(temp);
    return Trouble(path + ": " + what + ": " + WindowsReason(error));
  };
  HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw fail("new file", GetLastError());
  DWORD written = 0;
  const bool wrote =
      WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) &&
      written == contents.size() && FlushFileBuffers(file);
  // Read before CloseHandle, which may set another error. The handle must be closed before the
  // move, as it shares the file with no one.
  const DWORD write_error = GetLastError();
  CloseHandle(file);
  if (!wrote) throw fail("write", write_error);
  const DWORD start = GetTickCount();
  while (!MoveFileExA(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    // Unsigned subtraction holds when the tick count wraps: from 0xfffffff0 to 0x10 is 32 ms.
    if (!HeldByAReader(error) || GetTickCount() - start >= kPatienceMs)
      throw fail("replace", error);
    Sleep(kRetryMs);
  }
}

#else

void ReplaceByRename(const std::string& path, std::string_view contents) {
  mode_t mode = 0644;
  struct stat old {};
  if (stat(path.c_str(), &old) == 0) {
    // The new file takes over the old one's permission bits; 0644 is for a path that does not
    // exist yet.
    mode = old.st_mode & 07777;
  } else if (errno != ENOENT) {
    throw FileFailure(path, "", errno);
  }
  // ".NAME.XXXXXX": hidden, and ending in random letters, not in .prom.
  std::string temp =
      FolderOf(path) + "/." + std::filesystem::path(path).filename().string() + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw FileFailure(path, "new file", errno);
  // Keeps errno before close and unlink can change it, and leaves no temporary file behind.
  const auto fail = [&](const char* what) {
    const int error = errno;
    close(fd);
    unlink(temp.c_str());
    return FileFailure(path, what, error);
  };
  // mkostemp creates the file for its owner alone, so the mode is set outright, and the umask does
  // not narrow it.
  if (fchmod(fd, mode) != 0) throw fail("mode");
  for (std::string_view rest = contents; !rest.empty();) {
    const ssize_t n = write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw fail("write");
    // A write may take only part of the bytes; the loop goes on with the rest.
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // The contents must be on disk before the rename, or a crash could leave the name on an
  // incomplete file.
  if (fsync(fd) != 0) throw fail("write");
  // Does not use `fail`, which would close the descriptor a second time.
  if (close(fd) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    throw FileFailure(path, "write", error);
  }
  // Readers find either the old file or the whole new one under the name.
  if (rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    throw FileFailure(path, "rename", error);
  }
  // The rename itself lasts once the folder is on disk.
  const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Errors from here on are ignored, as the file has already been replaced.
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
}

#endif

}  // namespace varnholt::cli
