/* SPDX-License-Identifier: MIT */
// The name an operator most likely meant: for "did you mean" after a
// misspelt verb, option or key.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace varnholt::cli {

// Of `known`, the first of those fewest edits (a character put in, left
// out or changed, regardless of case) away from `name`, when it takes
// fewer than three; else nothing.
std::optional<std::string_view> Nearest(std::string_view name,
                                        const std::vector<std::string_view>& known);

}  // namespace varnholt::cli
