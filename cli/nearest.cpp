// SPDX-License-Identifier: MIT
#include "nearest.h"

#include <algorithm>
#include <cstddef>

#include "profile/text/syntax.h"

namespace varnholt::cli {
namespace {

// Edits that turn one name into the other, without regard to case.
std::size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const bool same = profile::NamesMatch(a.substr(i - 1, 1), b.substr(j - 1, 1));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::optional<std::string_view> Nearest(std::string_view name,
                                        const std::vector<std::string_view>& known) {
  std::optional<std::string_view> nearest;
  std::size_t best = 3;
  for (const std::string_view k : known) {
    // Names whose lengths differ by `best` are at least that far apart: a
    // long name costs no walk.
    if (std::max(name.size(), k.size()) - std::min(name.size(), k.size()) >= best) continue;
    const std::size_t d = Distance(name, k);
    if (d < best) {
      best = d;
      nearest = k;
    }
  }
  return nearest;
}

}  // namespace varnholt::cli
