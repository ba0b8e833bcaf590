#include "calibre/known_failures.h"

#include <fmt/format.h>

#include <array>

#include "base/ascii.h"
#include "calibre/progress_line.h"

namespace tavrel::calibre {
namespace {

constexpr std::string_view kTraceback = "Traceback (most recent call last):";
// Enough of a last line for anyone to search for it; a line longer than this
// is an exception's dump of data, not words.
constexpr std::size_t kLongestLastLine = 300;

// A dotted Python name: what an exception's line starts with.
bool is_exception_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !is_ascii_digit(c) && c != '_' && c != '.') return false;
  }
  return !is_ascii_digit(name.front());
}

// The part of a dotted name after its last dot: "DRMError".
std::string_view short_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

enum class Kind {
  Drm,
  NotAnArchive,
  Damaged,
  DamagedXml,
  UnknownFormat,
  NoExtension,
  EmptySpine,
  NotMobi
};

struct Known {
  std::string_view exception;  // the short name
  std::string_view message;    // how the message starts; empty: any
  Kind kind;
};

// The errors Calibre 6 stops with for these inputs, as their tracebacks end.
// A MOBI or AZW3 cut short ends in the struct module's error, an ord() of
// nothing, or the KF8 index it could not find; an FB2 in lxml's.
constexpr std::array<Known, 18> kKnown = {{
    {"DRMError", "", Kind::Drm},
    {"ValueError", "Not a ZIP file", Kind::NotAnArchive},
    {"BadZipfile", "", Kind::NotAnArchive},
    {"BadZipFile", "", Kind::NotAnArchive},
    {"ValueError", "Premature end of file", Kind::Damaged},
    {"ValueError", "Invalid ZIP file", Kind::Damaged},
    {"ValueError", "Truncated", Kind::Damaged},
    {"error", "Error -3 while decompressing", Kind::Damaged},
    {"EOFError", "", Kind::Damaged},
    {"error", "unpack requires a buffer", Kind::Damaged},
    {"TypeError", "ord() expected a character, but string of length 0", Kind::Damaged},
    {"ValueError", "KF8 does not have a valid FDST record", Kind::Damaged},
    {"XMLSyntaxError", "", Kind::DamagedXml},
    {"ValueError", "Input file must have an extension", Kind::NoExtension},
    {"ValueError", "No plugin to handle input format", Kind::UnknownFormat},
    {"OEBError", "Spine is empty", Kind::EmptySpine},
    {"MobiError", "Unknown book type", Kind::NotMobi},
    {"MobiError", "", Kind::Damaged},
}};

bool is_fiction_book_name(std::string_view extension) {
  const std::string lower = ascii_lower(extension);
  return lower == "fb2" || lower == "fbz";
}

std::string cause_of(Kind kind, const InputFacts& input) {
  const std::string extension = ascii_lower(input.extension);
  switch (kind) {
    case Kind::Drm:
      return "the book is locked with DRM (digital rights management), which Calibre cannot "
             "remove";
    case Kind::NotAnArchive:
      if (extension.empty()) return "the file is not a ZIP archive, which Calibre took it for";
      return fmt::format("the file is not the ZIP archive that its extension .{} says",
                         input.extension);
    case Kind::Damaged:
    case Kind::DamagedXml:
      return "the file is damaged or cut short: Calibre could not read it to its end";
    case Kind::NoExtension:
      return "Calibre cannot tell the book's format: its name has no extension, and its first "
             "bytes are none of EPUB, MOBI, AZW3, FB2, DOCX or ODT; give it the extension of its "
             "format";
    case Kind::UnknownFormat:
      if (extension.empty())
        return "Calibre cannot tell the book's format: its name has no extension";
      return fmt::format("Calibre does not read files of the type .{}", input.extension);
    case Kind::EmptySpine:
      return "Calibre found no page in the book that it can read (its spine is empty)";
    case Kind::NotMobi:
      return fmt::format("the file is not the MOBI book that its extension .{} says",
                         input.extension);
  }
  return {};
}

}  // namespace

std::optional<std::string> traceback_last_line(std::string_view stderr_text) {
  if (stderr_text.find(kTraceback) == std::string_view::npos) return std::nullopt;
  const std::size_t end = stderr_text.find_last_not_of(" \t\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view text = stderr_text.substr(0, end + 1);
  const std::size_t start = text.rfind('\n');
  const std::string_view line = text.substr(start == std::string_view::npos ? 0 : start + 1);
  // An exception's line starts at the left edge, where the traceback's own
  // lines are indented.
  if (!is_exception_name(line.substr(0, line.find(':')))) return std::nullopt;
  return terminal_line(line, kLongestLastLine);
}

std::optional<KnownFailure> known_failure(std::string_view stderr_text, const InputFacts& input) {
  auto last = traceback_last_line(stderr_text);
  if (!last) return std::nullopt;
  const std::string_view line = *last;
  const std::size_t colon = line.find(':');
  const std::string_view name = short_name(line.substr(0, colon));
  std::string_view message =
      colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
  message.remove_prefix(std::min(message.find_first_not_of(' '), message.size()));
  for (const Known& known : kKnown) {
    if (name != known.exception || !message.starts_with(known.message)) continue;
    // lxml's error is a damaged FB2's only where the book is one: other
    // formats meet it in their own ways.
    if (known.kind == Kind::DamagedXml && !is_fiction_book_name(input.extension)) continue;
    // An empty file fails as whatever its extension promised.
    if (input.empty && known.kind != Kind::Drm && known.kind != Kind::UnknownFormat)
      return KnownFailure{"the file is empty", std::move(*last)};
    return KnownFailure{cause_of(known.kind, input), std::move(*last)};
  }
  return std::nullopt;
}

}  // namespace tavrel::calibre
