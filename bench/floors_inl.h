/* SPDX-License-Identifier: MIT */
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace varnholt::bench {

// Sizes a batch from one trial call of each operation, then times 21 batches of each in turn,
// floor first, and returns the median seconds per call.
template <typename Op, typename Floor>
Medians SideBySide(Op op, Floor floor) {
  using Clock = std::chrono::steady_clock;
  const auto time_batch = [](auto& call, int batch) {
    const auto start = Clock::now();
    for (int i = 0; i < batch; ++i) call();
    return std::chrono::duration<double>(Clock::now() - start).count() / batch;
  };
  const double slower = std::max(time_batch(op, 1), time_batch(floor, 1));
  // Aims at 2 ms for the slower operation: 30 us a call gives 66 calls, 10 ms gives 1. The 1e-9
  // avoids division by zero.
  const int batch = std::clamp(static_cast<int>(2e-3 / std::max(slower, 1e-9)), 1, 10000);
  constexpr int kSamples = 21;
  std::vector<double> ops;
  std::vector<double> floors;
  for (int s = 0; s < kSamples; ++s) {
    floors.push_back(time_batch(floor, batch));
    ops.push_back(time_batch(op, batch));
  }
  const auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  return {median(ops), median(floors)};
}

}  // namespace varnholt::bench
