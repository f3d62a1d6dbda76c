/* SPDX-License-Identifier: MIT */
// What watch shows of its runs, apart from how it learns of their changes
// and from the console it draws on: the one-run view (two rows, a line, or
// a JSON object) and the many-runs view (a row a run, a summary line, a
// JSON object a run).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "varnholt.h"

namespace varnholt::cli::watch {

using Clock = std::chrono::steady_clock;
using WallClock = std::chrono::system_clock;

// What the view shows of a file at one moment.
struct View {
  std::string trouble;  // why the file could not be read as a process file; else empty
  int32_t index = 0;
  int32_t count = 0;
  bool index_missing = false;
  int32_t install_status = 0;
  std::string name;
  ModuleChangeInfo counters{};
  // When the file was last written, as its modification time says.
  std::optional<WallClock::time_point> changed;

  bool finished() const { return trouble.empty() && !index_missing && index >= count; }
  // Whether what the file says is the same (when it was written aside).
  bool SameRun(const View& other) const;
};

// Reads the file at `path` whole, once, and closes it.
View Look(const std::string& path);

// The one-run view: where the run stands, with the time watched, and the
// current module's NAME and counters (none once the run is finished).
struct Lines {
  std::string head;
  std::string detail;
};
Lines Render(const View& view, Clock::duration elapsed);
std::string Json(const View& view, Clock::duration elapsed);

// One of many runs.
struct Run {
  std::string path;
  std::string name;  // its path, shortened from the left while it stays unique
  View view;
  bool stalled = false;
};

// Gives each run its name: the last parts of its path, as few as keep it
// apart from every other run's.
void NameRuns(std::vector<Run>& runs);

// Whether the run of `view` is running and its file has not changed for
// `stalled` (never without it).
bool Stalled(const View& view, std::optional<std::chrono::minutes> stalled,
             WallClock::time_point now);

// A run's row, its name cut or padded to `name_columns` (0: as it is):
// "host1/process.ini  4 of 10 [####------] running  status 3  5s ago  Office
// suite": module 4 of 10.
std::string Row(const Run& run, std::size_t name_columns, WallClock::time_point now);
std::string RunJson(const Run& run, WallClock::time_point now);

// "3 finished, 15 running, 1 stalled, 1 status≠0, 1 unreadable": stalled
// runs are running, and so may runs with a status not 0 be.
std::string Summary(const std::vector<Run>& runs);

// The indexes of `runs` in the order a terminal shows them: those that
// want a look (stalled, with a status not 0, unreadable) first, each part
// in the runs' own order.
std::vector<std::size_t> TerminalOrder(const std::vector<Run>& runs);

// The screen of many runs, in at most `rows` lines (any number when 0),
// each cut to `columns`: the summary, then the rows that fit, in
// TerminalOrder, and "+N more" for those that do not.
std::vector<std::string> Screen(const std::vector<Run>& runs, std::size_t columns, std::size_t rows,
                                WallClock::time_point now);

}  // namespace varnholt::cli::watch
