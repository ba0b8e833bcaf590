#include "output/sanitise.h"

#include <algorithm>

namespace tavrel::output {
namespace {

constexpr std::string_view kInputPlugin = "InputFormatPlugin: ";
constexpr std::string_view kHtmlzWritten = "HTMLZ output written to ";
constexpr std::string_view kOutputSaved = "Output saved to ";
// "[…]", the ellipsis spelled as its UTF-8 bytes.
constexpr std::string_view kRedacted = "[\xE2\x80\xA6]";

constexpr std::string_view kTerminator = "-->";
// Reads as a hyphen, the explanation with the escaped characters, and "->":
// no "--" followed by ">" is left anywhere in it.
constexpr std::string_view kBrokenTerminator = "-[breaking up an \\x2D\\x2D\\3E]->";

}  // namespace

std::string redact_conversion_log(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool after_input_plugin = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);

    if (after_input_plugin) {
      // The line after the plugin line names the input file.
      after_input_plugin = false;
      if (line.starts_with("on ")) {
        out += "on ";
        out += kRedacted;
        out += '\n';
      }
    } else if (line.starts_with(kInputPlugin)) {
      out += line;
      out += '\n';
      after_input_plugin = true;
    } else if (line.starts_with(kHtmlzWritten)) {
      out += kHtmlzWritten;
      out += kRedacted;
      out += '\n';
    } else if (line.starts_with(kOutputSaved)) {
      out += kOutputSaved;
      out += kRedacted;
      out += '\n';
    } else {
      out += line;
      out += '\n';
    }
  }
  return out;
}

std::string break_comment_terminators(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (;;) {
    const std::size_t at = text.find(kTerminator);
    if (at == std::string_view::npos) break;
    out += text.substr(0, at);
    out += kBrokenTerminator;
    text.remove_prefix(at + kTerminator.size());
  }
  out += text;
  return out;
}

std::string indent_lines(std::string_view text, std::string_view indent) {
  const auto line_feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  std::string out;
  out.reserve(text.size() + (line_feeds + 1) * indent.size());
  out += indent;
  for (const char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

}  // namespace tavrel::output
