/* SPDX-License-Identifier: MIT */
// Scratch folders and whole-file helpers for tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace varnholt::testing {

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the folder, as the library takes paths.
  std::string File(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);

// A figure worth seeing in the test log, such as how many cases ran: printed,
// and added to the file that VARNHOLT_FIGURES names, which the test script
// shows at the end.
void ReportFigure(const std::string& line);

}  // namespace varnholt::testing
