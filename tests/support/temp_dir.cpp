// SPDX-License-Identifier: MIT
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>

namespace varnholt::testing {

// Two random numbers in hex make up the folder's name. create_directories accepts a folder that
// already exists, so the name alone keeps concurrent tests apart.
TempDir::TempDir() {
  std::random_device entropy;
  std::ostringstream name;
  name << "varnholt-test-" << std::hex << entropy() << entropy();
  path_ = std::filesystem::temp_directory_path() / name.str();
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // With an error_code, remove_all reports a failure instead of throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(std::string_view name) const {
  return (path_ / name).string();
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // ASSERT_TRUE returns from this function only, so the caller's test body runs on after a
  // failure.
  ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ReportFigure(const std::string& line) {
  std::cout << line << "\n";
  if (const char* file = std::getenv("VARNHOLT_FIGURES")) {
    std::ofstream(file, std::ios::app) << line << "\n";
  }
}

}  // namespace varnholt::testing
