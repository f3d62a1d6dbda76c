// SPDX-License-Identifier: MIT
#include "differential/generator.h"

#include <random>

namespace varnholt::differential {
namespace {

// Builds random profile files, each paired with a script of reads and writes to run on it.
// Generate seeds one Generator, whose Make puts together a file's text from Header and BodyLine,
// then its script from Query and Read. The draws share one stream, so an added or dropped draw
// changes what follows it for the same seed. The name pools are small, so that sections and keys
// repeat and queries meet them.
const char* const kSections[] = {"SYSTEM", "0", "1", "2", "-1", "10", "S"};
const char* const kKeys[] = {"INDEX", "COUNT", "NAME", "TIMEOUT", "ID", "K", "REDAYINSTALL"};

// By ParseInteger's rules 0x1F reads as 31, 0X10 as 0, and 4294967295 wraps to -1. The split
// literals matter: a hex escape takes in every hex digit after it, so \x01 joined to 5 would be a
// single character.
const char* const kIntegers[] = {
    "42",
    "-17",
    "+5",
    "0x1F",
    "0x",
    "0X10",
    "0b101",
    "0o17",
    "12abc",
    "1e3",
    "3 4",
    "-",
    "- 5",
    "--3",
    "abc",
    "2147483648",
    "99999999999",
    "-2147483649",
    "\"42\"",
    "'7'",
    "",
    "010",
    "\"\"",
    "-0x10",
    "4294967295",
    "0xFFFFFFFF",
    "0b",
    "0o8",
    "\x01"
    "5",
    "\"\x0c"
    "7\"",
    "'-3'",
    "\"9",
    "0000000000000000000000000000007",
    "000000000000000000000000007",
    "\"0000000000000000000000000007\"",
};

class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {}

  Case Make(int number);

 private:
  // `n` must be above 0. Results run from 0 to `n` - 1, so Chance(30) holds for draws 0 to 29.
  int Pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }
  template <std::size_t N>
  const char* From(const char* const (&pool)[N]) {
    return pool[Pick(N)];
  }

  std::string Vary(std::string name) {
    if (!Chance(30)) return name;
    for (char& c : name) {
      if (Chance(50)) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return name;
  }
  std::string Blanks() {
    // A repeated entry is likelier: three of these ten give no blank at all.
    static const char* const blanks[] = {"", "", "", " ", "  ", "\t", " \t ", "\v", "\f", "\x1a"};
    return From(blanks);
  }
  std::string Text(std::size_t length) {
    static const char chars[] = "abcXYZ019 ;=\"'[]\\:/._-";
    std::string text;
    // The - 1 keeps the array's ending zero byte out of the text.
    for (std::size_t i = 0; i < length; ++i) text += chars[Pick(sizeof chars - 1)];
    return text;
  }
  std::string Value() {
    switch (Pick(6)) {
      case 0:
      case 1:
        return From(kIntegers);
      case 2:
        return std::to_string(static_cast<int32_t>(random_()));
      case 3:
        return Text(static_cast<std::size_t>(Pick(20)));
      case 4: {
        const std::string quote = Chance(50) ? "\"" : "'";
        return quote + Text(static_cast<std::size_t>(Pick(12))) + (Chance(80) ? quote : "");
      }
      default: {
        // Lengths of 250 to 309 lie on both sides of the 259 bytes that fit a 260-byte buffer with
        // its ending zero.
        const std::size_t length = static_cast<std::size_t>(250 + Pick(60));
        return Chance(30) ? "\"" + Text(length) + "\"" : Text(length);
      }
    }
  }
  std::string Header(const std::string& name) {
    switch (Pick(8)) {
      case 0:
        return "[ " + name + " ]";
      case 1:
        return "  [" + name + "]";
      case 2:
        return "[" + name + "] ;c";
      case 3:
        return "[" + name + "];c]";
      case 4:
        return "[" + Blanks() + name + Blanks() + "]";
      default:
        return "[" + name + "]";
    }
  }
  std::string BodyLine() {
    const int kind = Pick(100);
    // One draw picks the kind by range: 70 in 100 are key lines, and 86 to 91, for example, give a
    // key without '='.
    if (kind < 70) {
      return Blanks() + Vary(From(kKeys)) + Blanks() + "=" + Blanks() + Value() + Blanks();
    }
    if (kind < 78) return Blanks() + ";" + Vary(From(kKeys)) + "=" + Value();
    if (kind < 86) return Blanks();
    if (kind < 92) return Vary(From(kKeys)) + Blanks();
    if (kind < 96) return "[" + Vary(From(kSections));
    return "x=[" + std::string(From(kSections)) + "]";
  }
  std::string Query(char op) {
    std::string line(1, op);
    line += ' ';
    line += Chance(10) ? Vary(From(kSections)) : From(kSections);
    line += '\t';
    line += Chance(10) ? Vary(From(kKeys)) : From(kKeys);
    line += '\t';
    return line;
  }
  std::string Read() {
    if (Chance(50)) {
      static const char* const defaults[] = {"-1", "0", "77"};
      return Query('I') + From(defaults) + "\n";
    }
    static const char* const sizes[] = {"260", "260", "260", "260", "1", "2", "5", "16"};
    return Query('S') + From(sizes) + "\n";
  }

  std::mt19937 random_;
};

Case Generator::Make(int number) {
  Case c;
  c.file_name = "case" + std::to_string(number) + ".ini";
  const std::string line_break = Chance(50) ? "\r\n" : "\n";
  const auto end_line = [&](std::string& text) {
    text += Chance(5) ? (Chance(50) ? "\r" : "\n") : line_break;
  };
  if (Chance(5)) c.text += "\xEF\xBB\xBF";
  if (Chance(10)) {
    c.text += BodyLine();
    end_line(c.text);
  }
  for (int s = 1 + Pick(6); s > 0; --s) {
    c.text += Header(Vary(From(kSections)));
    for (int l = Pick(9); l > 0; --l) {
      end_line(c.text);
      c.text += BodyLine();
    }
    // Breaks are written before body lines, so the last line is still open here. Between sections
    // it must be closed, or the next header would join it; the file's last line stays open one
    // time in five.
    if (s > 1 || Chance(80)) end_line(c.text);
  }

  c.script = "C " + c.file_name + "\n";
  for (int r = 0; r < 12; ++r, ++c.reads) c.script += Read();
  if (Chance(50)) {
    for (int w = 1 + Pick(3); w > 0; --w, ++c.writes) {
      const std::string write = Query('W');
      c.script += write + std::to_string(static_cast<int32_t>(random_() % 2000) - 1000) + "\n";
      // Read back what was written, and whatever else is near.
      const std::string at = write.substr(2);
      c.script += "I " + at + "-5\nS " + at + "260\n";
      c.reads += 2;
      for (int r = 0; r < 4; ++r, ++c.reads) c.script += Read();
    }
  }
  return c;
}

}  // namespace

std::vector<Case> Generate(uint32_t seed, int count) {
  Generator generator(seed);
  std::vector<Case> cases;
  // The cases share one generator, so each depends on those before it, and a smaller `count` gives
  // the first cases of a larger one.
  for (int i = 0; i < count; ++i) cases.push_back(generator.Make(i));
  return cases;
}

}  // namespace varnholt::differential
