#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>

namespace varnholt::testing {

TempDir::TempDir() {
  std::random_device entropy;
  std::ostringstream name;
  name << "varnholt-test-" << std::hex << entropy() << entropy();
  path_ = std::filesystem::temp_directory_path() / name.str();
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(std::string_view name) const {
  return (path_ / name).string();
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> Attributes(const std::string& path) {
  std::map<std::string, std::string> attributes;
  std::string names(65536, '\0');
  const ssize_t size = listxattr(path.c_str(), names.data(), names.size());
  if (size < 0) return attributes;
  names.resize(static_cast<std::size_t>(size));
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const std::string name = names.c_str() + at;
    std::string value(65536, '\0');
    const ssize_t length = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    value.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    attributes[name] = value;
  }
  return attributes;
}

std::string AclGranting(uid_t user) {
  // A version word, then entries of a tag, a permission set and an id.
  std::string acl;
  const auto put = [&](uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) acl += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  const auto entry = [&](uint16_t tag, uint16_t permissions, uint32_t id) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  };
  constexpr uint32_t kNoId = 0xffffffff;
  put(2, 4);
  entry(0x01, 6, kNoId);  // the owner
  entry(0x02, 6, user);   // the named user
  entry(0x04, 4, kNoId);  // the group
  entry(0x10, 6, kNoId);  // the mask
  entry(0x20, 4, kNoId);  // others
  return acl;
}

void ReportFigure(const std::string& line) {
  std::cout << line << "\n";
  if (const char* file = std::getenv("VARNHOLT_FIGURES")) {
    std::ofstream(file, std::ios::app) << line << "\n";
  }
}

}  // namespace varnholt::testing
