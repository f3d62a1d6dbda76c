// check's report: its findings as FILE:LINE lines or as JSON.
#include <string>
#include <vector>

#include "check.h"
#include "failure.h"
#include "output.h"
#include "verbs.h"

namespace varnholt::cli {

int CheckFile(const Invocation& call) {
  const std::string& path = call.operands[0];
  const Snapshot file = Snapshot::Load(path);
  const std::vector<Finding> findings = Check(file);
  std::size_t errors = 0;
  for (const Finding& f : findings) errors += f.error;
  const std::size_t warnings = findings.size() - errors;
  if (call.Has("--json")) {
    std::vector<JsonObject> list;
    for (const Finding& f : findings) {
      list.push_back(JsonObject()
                         .Number("line", f.line)
                         .String("severity", f.error ? "error" : "warning")
                         .String("message", f.message));
    }
    Print(JsonObject()
              .String("file", path)
              .Number("errors", static_cast<int64_t>(errors))
              .Number("warnings", static_cast<int64_t>(warnings))
              .List("findings", list)
              .str() +
          "\n");
  } else {
    for (const Finding& f : findings) {
      Print(Printable(path) + ":" + std::to_string(f.line) + ": " +
            (f.error ? "error: " : "warning: ") + f.message + "\n");
    }
    const auto count = [](std::size_t n, const std::string& what) {
      return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    Print(Printable(path) + ": " + count(errors, "error") + ", " + count(warnings, "warning") +
          "\n");
  }
  return errors > 0 ? kNo : kOk;
}

}  // namespace varnholt::cli
