// Calibre's failures that have a plain cause: when ebook-convert stops with a
// Python traceback whose last line is one of the errors known here (a book
// locked by DRM, a file that is not the archive its extension says, an empty
// or damaged file, a format Calibre does not read, a book with no page it can
// read), the report says so in one line and shows that last line, instead of
// the 30 or 40 lines of the whole traceback. The Calibre step asks after a
// non-zero exit status.
//
//   if (auto known = known_failure(stderr_text, {.extension = "epub", .empty = false}))
//     report(known->cause, known->last_line);
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::calibre {

// What the step knows of the input beside Calibre's words.
struct InputFacts {
  std::string extension;  // without the dot, as the file name has it
  bool empty = false;     // the file has no byte
};

struct KnownFailure {
  std::string cause;      // "the book is locked with DRM ..."
  std::string last_line;  // the traceback's last line, as printable text
};

// The traceback's last line: the last line of `stderr_text` that is not
// blank, when the text holds a traceback and that line names a Python
// exception ("calibre.ebooks.DRMError: book.epub"); nothing otherwise.
std::optional<std::string> traceback_last_line(std::string_view stderr_text);

// The plain cause of the failure that `stderr_text` tells, or nothing for a
// traceback not known here (whose report stays whole).
std::optional<KnownFailure> known_failure(std::string_view stderr_text, const InputFacts& input);

}  // namespace tavrel::calibre
