// --open: the output of a run in the reader's browser once it is written, the
// book's for one book, the index page for several with --index. The entry and
// the batch call it last; an opener that fails leaves the run's outcome as it
// is and says so in a note.
//
//   library::open_in_browser_or_note(output, platform::write_stderr);
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace tavrel::library {

// Opens `page`; when that fails, writes "note: could not open {quoted page}
// in the browser: {the causes, joined by ": "}" and a line feed to `write`.
void open_in_browser_or_note(const std::filesystem::path& page,
                             const std::function<void(std::string_view)>& write);

}  // namespace tavrel::library
