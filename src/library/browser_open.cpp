/*
 * Asks the platform to open a page and turns a failure into a note, built whole before the single
 * call of `write`; nothing is returned, so a caller cannot tell the outcome.
 */
#include "library/browser_open.h"

#include <fmt/format.h>

#include "base/path_quote.h"
#include "platform/browser.h"

namespace tavrel::library {

void open_in_browser_or_note(const std::filesystem::path& page,
                             const std::function<void(std::string_view)>& write) {
  Status shown = platform::open_in_browser(page);
  if (shown) return;
  std::string note = fmt::format("note: could not open {} in the browser", quoted(page));
  for (const std::string& message : shown.error().chain()) note += ": " + message;
  note += '\n';
  write(note);
}

}  // namespace tavrel::library
