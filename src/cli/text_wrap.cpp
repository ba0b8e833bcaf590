/*
 * Breaks text greedily at spaces into lines of at most `width` columns, each newline in the input
 * kept and the paragraphs between them wrapped separately.
 */
#include "cli/text_wrap.h"

namespace tavrel {
namespace {

// Continuation bytes of UTF-8 take no column of their own.
std::size_t columns(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

void wrap_paragraph(std::string& out, std::string_view paragraph, std::size_t indent,
                    std::size_t width) {
  const std::string margin(indent, ' ');
  std::size_t used = 0;  // columns on the current line, its margin included
  bool line_has_words = false;
  std::size_t at = 0;
  while (at < paragraph.size()) {
    if (paragraph[at] == ' ') {
      ++at;
      continue;
    }
    std::size_t end = paragraph.find(' ', at);
    if (end == std::string_view::npos) end = paragraph.size();
    const std::string_view word = paragraph.substr(at, end - at);
    const std::size_t word_columns = columns(word);
    // The 1 is the joining space. With indent 2 and width 10, "hello" brings `used` to 7; "ab"
    // still fits at 10, "abc" would make 11 and moves down. A word too wide for any line is left
    // whole and overruns.
    if (line_has_words && used + 1 + word_columns > width) {
      out += '\n';
      line_has_words = false;
    }
    if (line_has_words) {
      out += ' ';
      ++used;
    } else {
      // Written only once a word follows, so an empty paragraph leaves no trailing spaces.
      out += margin;
      used = indent;
    }
    out += word;
    used += word_columns;
    line_has_words = true;
    at = end;
  }
}

}  // namespace

std::string wrap_text(std::string_view text, std::size_t indent, std::size_t width) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    // For the last paragraph `end` is npos, and substr cuts the huge count to what remains; after
    // a final newline `start` equals the size, which still gives an empty view.
    wrap_paragraph(out, text.substr(start, end - start), indent, width);
    if (end == std::string_view::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace tavrel
