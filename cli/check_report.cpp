// SPDX-License-Identifier: MIT
// check's report: the findings of each file as FILE:LINE lines, or as one
// JSON object a file on a line of its own, written as they are found.
#include <algorithm>
#include <optional>
#include <string>

#include "check.h"
#include "failure.h"
#include "output.h"
#include "shared_folder.h"
#include "verbs.h"

namespace varnholt::cli {
namespace {

constexpr char kStandardInput[] = "-";

std::string Counted(std::size_t n, const std::string& what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

void PrintJsonOrNull(const std::optional<std::string_view>& text) {
  if (text) {
    PrintJsonString(*text);
  } else {
    Print("null");
  }
}

void PrintJson(const Finding& f) {
  Print("{\"line\":" + (f.line != 0 ? std::to_string(f.line) : "null") + ",\"severity\":");
  PrintJsonString(f.error() ? "error" : "warning");
  Print(",\"message\":");
  PrintJsonString(f.message);
  Print(",\"section\":");
  PrintJsonOrNull(f.section);
  Print(",\"key\":");
  PrintJsonOrNull(f.key);
  Print(",\"raw\":");
  PrintJsonOrNull(f.raw);
  Print(",\"value\":");
  if (f.value && f.integer) {
    Print(*f.value);
  } else {
    PrintJsonOrNull(f.value ? std::optional<std::string_view>(*f.value) : std::nullopt);
  }
  Print("}");
}

struct Tally {
  std::size_t errors = 0;
  std::size_t warnings = 0;
};

// Prints the report on `file`, read from `operand`.
Tally Report(const std::string& operand, const Snapshot& file, bool json) {
  Tally tally;
  bool first = true;
  // As grep names it.
  const std::string shown = operand == kStandardInput ? "(standard input)" : Printable(operand);
  if (json) Print(JsonObject().String("file", operand).OpenList("findings"));
  const auto print = [&](const Finding& f) {
    ++(f.error() ? tally.errors : tally.warnings);
    if (json) {
      if (!first) Print(",");
      PrintJson(f);
      first = false;
    } else {
      Print(shown + (f.line != 0 ? ":" + std::to_string(f.line) : "") + ": " +
            (f.error() ? "error: " : "warning: ") + f.message + "\n");
    }
  };
  if (operand != kStandardInput && !LoadFileTakes(operand)) {
    Finding path;  // about the file as a whole: no line
    path.trap = Trap::kPathTooLong;
    path.message = "the path is " + std::to_string(operand.size()) +
                   " bytes long: LoadFile takes at most " + std::to_string(VARNHOLT_MAX_PATH) +
                   ", so no host can load the file by it";
    print(path);
  }
  if (operand != kStandardInput) {
    if (const std::optional<std::string> others = MadeByOthers(operand)) {
      Finding shared;  // about the file as a whole
      shared.trap = Trap::kMadeByOthers;
      shared.message = *others;
      print(shared);
    }
  }
  Check(file, print);
  if (json) {
    Print("],\"errors\":" + std::to_string(tally.errors) +
          ",\"warnings\":" + std::to_string(tally.warnings) + "}\n");
  } else {
    Print(shown + ": " + Counted(tally.errors, "error") + ", " +
          Counted(tally.warnings, "warning") + "\n");
  }
  return tally;
}

// Checks the file of `operand` ("-": standard input) and prints its report.
Tally Report(const std::string& operand, bool json) {
  if (operand == kStandardInput) return Report(operand, Snapshot::FromStandardInput(), json);
  return Report(operand, Snapshot::Load(operand), json);
}

}  // namespace

// As grep: 0 when no file has an error, 1 when one has (or a warning, with
// --werror), 2 when a file cannot be read; the worst over the files.
int CheckFile(const Invocation& call) {
  // Standard input can be read to its end once.
  if (std::count(call.operands.begin(), call.operands.end(), kStandardInput) > 1) {
    throw Usage("check reads standard input ('-') once");
  }
  const bool json = call.Has("--json");
  const bool werror = call.Has("--werror");
  Tally total;
  std::size_t unread = 0;
  int status = kOk;
  for (const std::string& operand : call.operands) {
    std::optional<Tally> tally;
    status = std::max(status, OnFile(operand, json, [&] { tally = Report(operand, json); }));
    if (!tally) {
      ++unread;
      continue;
    }
    total.errors += tally->errors;
    total.warnings += tally->warnings;
    if (tally->errors > 0 || (werror && tally->warnings > 0)) status = std::max(status, kNo);
  }
  if (call.operands.size() > 1) {
    FlushOutput();
    const std::string summary = Counted(call.operands.size() - unread, "file") +
                                " checked: " + Counted(total.errors, "error") + ", " +
                                Counted(total.warnings, "warning") +
                                (unread > 0 ? ", " + std::to_string(unread) + " not read" : "");
    Complain(summary);
  }
  return status;
}

}  // namespace varnholt::cli
