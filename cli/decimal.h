/* SPDX-License-Identifier: MIT */
// The one reading of decimal integers, for numbers on the command line, the
// integers in the file and section names that may name a module: an
// optional sign and digits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "profile/text/syntax.h"

namespace varnholt::cli {

// Whether `text` is one or more of the digits 0 to 9, and nothing else.
inline bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct Decimal {
  char sign = 0;                 // '+', '-' or none
  std::string_view significant;  // the digits without leading zeros; "0" for zero

  // As "%d" prints the number: "-003" gives "-3", "-0" gives "0".
  std::string Canonical() const {
    return (sign == '-' && significant != "0" ? "-" : "") + std::string(significant);
  }

  // The value, when it fits 32 bits.
  std::optional<int32_t> Value() const {
    if (significant.size() > 10) return std::nullopt;
    const int64_t magnitude = std::stoll(std::string(significant));
    const int64_t value = sign == '-' ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
  }
};

// `text` as a sign and digits, nothing else; which signs are welcome is the
// caller's to say.
inline std::optional<Decimal> ParseDecimal(std::string_view text) {
  Decimal decimal;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    decimal.sign = text.front();
    text.remove_prefix(1);
  }
  if (!IsDigits(text)) return std::nullopt;
  decimal.significant = text.substr(std::min(text.find_first_not_of('0'), text.size() - 1));
  return decimal;
}

// The value of `text` when it is a decimal, the one kind of number the
// command takes, typed or in the file: digits with an optional '-', in 32
// bits, no longer than reads parse. Leading zeros are decimal, as reads
// take them (007 is 7, 010 is 10); anything else ('+7', 0x10, 7a) is no
// decimal, and where reads take it, they take it otherwise than it looks.
inline std::optional<int32_t> DecimalValue(std::string_view text) {
  const std::optional<Decimal> decimal = ParseDecimal(text);
  if (!decimal || decimal->sign == '+' || text.size() > profile::kIntegerWidth) return std::nullopt;
  return decimal->Value();
}

}  // namespace varnholt::cli
