#include "output/small_screens.h"

#include <optional>

#include "css/blocks.h"
#include "css/declarations.h"

namespace tavrel::output {
namespace {

// A size that min() can take: a number with its unit, or a calc() and kin.
bool is_length(std::string_view value) {
  if (value.empty() || !css::is_balanced(value)) return false;
  const char c = value.front();
  return (c >= '0' && c <= '9') || c == '.' || value.starts_with("calc(") ||
         value.starts_with("min(") || value.starts_with("max(") || value.starts_with("clamp(");
}

// The book's rules that would push past the column, rewritten to stay in it.
void append_mirror(std::string& out, std::string_view book) {
  for (const css::CssBlock& block : css::split_blocks(book)) {
    const std::optional<std::string> selectors = css::plain_rule_selectors(block);
    if (!selectors) continue;
    const std::vector<css::Declaration> declarations =
        css::split_declarations(block.declaration_block);
    bool floats = false;
    for (const css::Declaration& d : declarations)
      if (d.name == "float" && (d.value == "left" || d.value == "right")) floats = true;
    std::string lines;
    for (const css::Declaration& d : declarations) {
      if (!is_length(d.value)) continue;
      const std::string_view priority = d.important ? " !important" : "";
      if (d.name == "min-width") {
        lines += "        min-width: min(" + d.value + ", 100%)" + std::string(priority) + ";\n";
      } else if (d.name == "width" && floats) {
        // At least as wide as the book made it, and as wide as its text needs.
        lines += "        width: auto" + std::string(priority) + ";\n";
        lines += "        min-width: min(" + d.value + ", 100%)" + std::string(priority) + ";\n";
      }
    }
    if (lines.empty()) continue;
    out += "    " + *selectors + " {\n" + lines + "    }\n";
  }
}

}  // namespace

std::string small_screen_stylesheet(std::string_view book_stylesheet, const PageSettings& page) {
  std::string out = "\n/* tavrel: fit small screens */\n";
  // The complement of the base stylesheet's wide breakpoint.
  out += "@media not all and (min-width: calc(";
  out += page.inside_margin_when_narrow;
  out += " + ";
  out += page.max_width;
  out += " + ";
  out += page.inside_margin_when_narrow;
  out +=
      ")) {\n"
      "    body * {\n"
      "        max-width: 100%;\n"
      "        box-sizing: border-box;\n"
      "    }\n"
      "    pre {\n"
      "        overflow-x: auto;\n"
      "    }\n"
      "    table {\n"
      "        display: block;\n"
      "        overflow-x: auto;\n"
      "    }\n"
      // A cell narrows to its longest word, and a table too wide for the
      // column scrolls, rather than "1880" breaking into "188" and "0".
      "    td, th {\n"
      "        word-break: normal;\n"
      "        overflow-wrap: break-word;\n"
      "    }\n";
  append_mirror(out, book_stylesheet);
  out += "}\n";
  return out;
}

}  // namespace tavrel::output
