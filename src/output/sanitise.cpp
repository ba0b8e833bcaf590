#include "output/sanitise.h"

#include <algorithm>

#include "base/utf8.h"

namespace tavrel::output {
namespace {

constexpr std::string_view kInputPlugin = "InputFormatPlugin: ";
constexpr std::string_view kHtmlzWritten = "HTMLZ output written to ";
constexpr std::string_view kOutputSaved = "Output saved to ";
// "[…]", the ellipsis spelled as its UTF-8 bytes.
constexpr std::string_view kRedacted = "[\xE2\x80\xA6]";
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// An HTML comment ends at "--" followed by ">" or by "!>" (the tokenizer's
// comment end and comment end bang states); nothing else can end it once it
// has begun, not even a nested "<!--". Each replacement reads as a hyphen,
// the explanation with the escaped characters, and the rest of the
// terminator; neither holds "--" followed by ">" or "!>", and each begins with
// "-[" and ends with ">", so no neighbouring text can complete one.
constexpr std::string_view kBrokenTerminator = "-[breaking up an \\x2D\\x2D\\3E]->";
constexpr std::string_view kBrokenBangTerminator = "-[breaking up an \\x2D\\x2D!\\3E]-!>";

// Length of the terminator at the start of `text` ("-->" or "--!>"), or 0.
std::size_t terminator_length(std::string_view text) {
  if (text.starts_with("-->")) return 3;
  if (text.starts_with("--!>")) return 4;
  return 0;
}

// The sinks that the passes below write to: one builds the text, the other
// only measures it, so that the head can reserve its exact size up front.
struct Appender {
  std::string& out;
  void operator()(std::string_view piece) { out += piece; }
};
struct Counter {
  std::size_t size = 0;
  void operator()(std::string_view piece) { size += piece.size(); }
};

template <class Sink>
void break_terminators(std::string_view text, Sink& sink) {
  std::size_t copied = 0;
  for (std::size_t at = text.find("--"); at != std::string_view::npos;
       at = text.find("--", at + 1)) {
    const std::size_t length = terminator_length(text.substr(at));
    if (length == 0) continue;
    sink(text.substr(copied, at - copied));
    sink(length == 3 ? kBrokenTerminator : kBrokenBangTerminator);
    copied = at + length;
    at = copied - 1;
  }
  sink(text.substr(copied));
}

// decode_utf8_lossy, then break_terminators. A terminator is ASCII, and a
// U+FFFD stands between two valid runs, so no terminator spans two runs and
// each run can be broken up on its own.
template <class Sink>
void decode_and_break(std::string_view bytes, Sink& sink) {
  for (std::size_t bad = utf8_find_invalid(bytes); bad != std::string_view::npos;
       bad = utf8_find_invalid(bytes)) {
    break_terminators(bytes.substr(0, bad), sink);
    sink(kReplacementCharacter);
    bytes.remove_prefix(bad + utf8_invalid_length(bytes.substr(bad)));
  }
  break_terminators(bytes, sink);
}

// The whole header-comment block. Lines are cut on the raw bytes: a line
// feed, a carriage return and the ASCII prefixes that the redaction tests
// decode to themselves and never take part in an invalid sequence, so the
// cuts and tests give what they give on the decoded text.
template <class Sink>
void comment_block(std::string_view bytes, Redaction redaction, std::string_view indent,
                   Sink& sink) {
  sink(indent);
  if (redaction == Redaction::None) {
    for (;;) {
      const std::size_t end = bytes.find('\n');
      decode_and_break(bytes.substr(0, end), sink);
      if (end == std::string_view::npos) return;
      sink("\n");
      sink(indent);
      bytes.remove_prefix(end + 1);
    }
  }
  bool after_input_plugin = false;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);

    if (after_input_plugin) {
      after_input_plugin = false;
      if (!line.starts_with("on ")) continue;
      sink("on ");
      sink(kRedacted);
    } else if (line.starts_with(kHtmlzWritten)) {
      sink(kHtmlzWritten);
      sink(kRedacted);
    } else if (line.starts_with(kOutputSaved)) {
      sink(kOutputSaved);
      sink(kRedacted);
    } else {
      after_input_plugin = line.starts_with(kInputPlugin);
      decode_and_break(line, sink);
    }
    sink("\n");
    sink(indent);
  }
}

// Offset of the next "</style" (any letter case) in `text` from `from`, or npos.
std::size_t find_style_end_tag(std::string_view text, std::size_t from) {
  static constexpr std::string_view kName = "style";
  for (std::size_t at = text.find("</", from); at != std::string_view::npos;
       at = text.find("</", at + 1)) {
    const std::string_view name = text.substr(at + 2, kName.size());
    if (name.size() == kName.size() &&
        std::equal(name.begin(), name.end(), kName.begin(),
                   [](char c, char want) { return (c | 0x20) == want; })) {
      return at;
    }
  }
  return std::string_view::npos;
}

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
  Appender sink{out};
  break_terminators(text, sink);
  return out;
}

void append_comment_block(std::string& out, std::string_view bytes, Redaction redaction,
                          std::string_view indent) {
  Appender sink{out};
  comment_block(bytes, redaction, indent, sink);
}

std::size_t comment_block_size(std::string_view bytes, Redaction redaction,
                               std::string_view indent) {
  Counter sink;
  comment_block(bytes, redaction, indent, sink);
  return sink.size;
}

void write_style_text(ByteSink& out, std::string_view stylesheet) {
  std::size_t copied = 0;
  for (std::size_t at = find_style_end_tag(stylesheet, 0); at != std::string_view::npos;
       at = find_style_end_tag(stylesheet, at + 2)) {
    out.write(stylesheet.substr(copied, at + 1 - copied));
    out.write("\\");
    copied = at + 1;
  }
  out.write(stylesheet.substr(copied));
}

void append_style_text(std::string& out, std::string_view stylesheet) {
  StringSink sink(out);
  write_style_text(sink, stylesheet);
}

std::size_t style_text_size(std::string_view stylesheet) {
  std::size_t size = stylesheet.size();
  for (std::size_t at = find_style_end_tag(stylesheet, 0); at != std::string_view::npos;
       at = find_style_end_tag(stylesheet, at + 2)) {
    ++size;
  }
  return size;
}

}  // namespace tavrel::output
