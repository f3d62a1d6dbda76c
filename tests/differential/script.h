/* SPDX-License-Identifier: MIT */
// A differential script: reads and writes on generated profile files, run
// once through the Linux engine and once through the platform's profile
// functions, which must answer alike. Plain C++ so that it builds for both.
//
//   C <file>                        the file that the following lines use
//   I <section> \t <key> \t <default>   an integer read
//   S <section> \t <key> \t <size>      a text read into a buffer of <size>
//   W <section> \t <key> \t <value>     a write
//   R <section> \t <key> \t <k|s>       a removal of the key, or (s) the section
//
// Each I, S, W and R line gives one answer line, "<letter> <answer>"; texts
// are given in hex, so that any byte compares.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace varnholt::differential {

inline std::vector<std::string> SplitTabs(const std::string& text) {
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == '\t') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

inline std::string Hex(const char* text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (; *text != '\0'; ++text) {
    const auto byte = static_cast<unsigned char>(*text);
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

// `Backend` has ReadInt(section, key, fallback, path) -> int32_t,
// ReadText(section, key, buffer, size, path) and
// WriteText(section, key, value, path) -> bool and
// RemoveText(section, key or null, path) -> bool.
template <typename Backend>
std::string RunScript(const std::string& script, const std::string& folder, char separator,
                      Backend& backend) {
  std::istringstream lines(script);
  std::string line;
  std::string path;
  std::string answers;
  std::vector<char> buffer;
  while (std::getline(lines, line)) {
    if (line.size() < 2) continue;
    const char op = line[0];
    const std::string rest = line.substr(2);
    if (op == 'C') {
      path = folder + separator + rest;
      continue;
    }
    const std::vector<std::string> f = SplitTabs(rest);
    if (f.size() != 3) continue;
    answers += op;
    answers += ' ';
    if (op == 'I') {
      const auto fallback = static_cast<int32_t>(std::stol(f[2]));
      answers +=
          std::to_string(backend.ReadInt(f[0].c_str(), f[1].c_str(), fallback, path.c_str()));
    } else if (op == 'S') {
      buffer.assign(std::stoul(f[2]) + 1, '\x7f');
      backend.ReadText(f[0].c_str(), f[1].c_str(), buffer.data(), buffer.size() - 1, path.c_str());
      buffer.back() = '\0';
      answers += Hex(buffer.data());
    } else if (op == 'W') {
      answers +=
          backend.WriteText(f[0].c_str(), f[1].c_str(), f[2].c_str(), path.c_str()) ? "1" : "0";
    } else if (op == 'R') {
      const char* key = f[2] == "s" ? nullptr : f[1].c_str();
      answers += backend.RemoveText(f[0].c_str(), key, path.c_str()) ? "1" : "0";
    }
    answers += '\n';
  }
  return answers;
}

}  // namespace varnholt::differential
