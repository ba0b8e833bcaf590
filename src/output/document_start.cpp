#include "output/document_start.h"

#include "base/ascii.h"
#include "input/language_tag.h"

namespace tavrel::output {
namespace {

// Takes `what` off the front of `text` when it is there.
bool consume(std::string_view& text, std::string_view what) {
  if (!text.starts_with(what)) return false;
  text.remove_prefix(what.size());
  return true;
}

// ` name="value"` off the front of `text`, when `valid` takes the value.
bool consume_attribute(std::string_view& text, std::string_view name,
                       bool (*valid)(std::string_view)) {
  // Works on a copy, so a failed match leaves `text` where it was and the caller can go on as if
  // the attribute were absent.
  std::string_view rest = text;
  if (!consume(rest, " ") || !consume(rest, name) || !consume(rest, "=\"")) return false;
  const std::size_t quote = rest.find('"');
  if (quote == std::string_view::npos || !valid(rest.substr(0, quote))) return false;
  text = rest.substr(quote + 1);
  return true;
}

// Exact lower case, as direction_name writes it; text_direction is the lenient reader.
bool is_written_direction(std::string_view value) { return value == "ltr" || value == "rtl"; }

}  // namespace

bool is_output_start(std::string_view block) {
  if (!consume(block, kDoctypeLine) || !consume(block, "<html")) return false;
  consume_attribute(block, "lang", input::is_well_formed_language_tag);
  consume_attribute(block, "dir", is_written_direction);
  if (!consume(block, "><head>")) return false;
  consume(block, kCharsetDeclaration);
  return block.starts_with(kHeaderCommentStart);
}

}  // namespace tavrel::output
