/* SPDX-License-Identifier: MIT */
// The key lines of an outlined section held at once, and the one of them
// that reads of a name answer from as their statuses tell it: what tests
// hold the outline's walks against.
#pragma once

#include <string_view>
#include <vector>

#include "profile/text/outline.h"
#include "profile/text/syntax.h"

namespace varnholt::testing {

// The key lines of `section`, in file order, each with its status.
inline std::vector<profile::OutlineKey> KeysOf(const profile::Outline& outline,
                                               const profile::OutlineSection& section) {
  std::vector<profile::OutlineKey> keys;
  outline.EachKeyWithStatus(section, [&](const profile::OutlineKey& key) { keys.push_back(key); });
  return keys;
}

// The key of `keys` that reads of `name` answer from by its status, or
// null; blanks around `name` are ignored, as reads ignore them.
inline const profile::OutlineKey* EffectiveKey(const std::vector<profile::OutlineKey>& keys,
                                               std::string_view name) {
  for (const profile::OutlineKey& key : keys) {
    if (key.status == profile::OutlineKey::Status::kEffective &&
        profile::NamesMatch(key.name, profile::Trim(name))) {
      return &key;
    }
  }
  return nullptr;
}

}  // namespace varnholt::testing
