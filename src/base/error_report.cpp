/*
 * Renders an error chain as text: the outermost message first, then its causes, numbered only when
 * there are several.
 */
#include "base/error_report.h"

#include <fmt/format.h>

#include <vector>

#include "base/indent.h"

namespace tavrel {

std::string format_report(const Error& error) {
  std::string report = "Error: " + error.message();
  std::vector<const Error*> causes;
  for (const Error* e = error.cause(); e != nullptr; e = e->cause()) causes.push_back(e);
  if (!causes.empty()) {
    report += "\n\nCaused by:";
    for (std::size_t i = 0; i < causes.size(); ++i) {
      if (causes.size() == 1) {
        report += "\n    " + indent_continuations(causes[i]->message(), "    ");
      } else {
        // The number is right-aligned to five columns and ": " adds two, so continuation lines
        // take seven spaces to line up.
        report +=
            fmt::format("\n{:>5}: {}", i, indent_continuations(causes[i]->message(), "       "));
      }
    }
  }
  report += '\n';
  return report;
}

}  // namespace tavrel
