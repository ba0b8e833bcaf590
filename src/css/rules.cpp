#include "css/rules.h"

#include <optional>

#include "css/blocks.h"
#include "css/minimums.h"
#include "css/pattern.h"
#include "css/stack_replacer.h"

namespace tavrel::css {

namespace {

struct Rule {
  Rule(std::string_view source, std::string_view required, std::string_view replacement)
      : pattern(with_unicode_white_space(source), required), replacement(pattern, replacement) {}

  Pattern pattern;
  Template replacement;
};

// A line height or a font size raised to the reader's minimum.
struct MinimumRule {
  MinimumRule(std::string_view source, std::string_view required, std::string_view value_group,
              Minimum minimum)
      : pattern(with_unicode_white_space(source), required),
        indent(pattern.group("indent")),
        value(pattern.group(value_group)),
        minimum(minimum) {}

  Pattern pattern;
  int indent;
  int value;
  Minimum minimum;
};

// The fixed line rules, each a pattern over one block's declarations: line
// heights and font sizes raised to the reader's minimum, justification
// dropped, the small margins of paragraph classes removed, and superscripts
// lowered onto the line.
struct Rules {
  MinimumRule line_height{R"((?m)^(?P<indent>\s*)line-height:\s*(?P<height>[^;]+?);?$)",
                          "line-height:", "height", Minimum::LineHeight};
  MinimumRule font_size{R"((?m)^(?P<indent>\s*)font-size:\s*(?P<size>[^;]+?);?$)",
                        "font-size:", "size", Minimum::FontSize};
  Rule justify{R"((?m)^(?P<indent>\s*)text-align:\s*justify;?$)",
               "text-align:", "${indent}/* was text-align: justify; */ /* tavrel */"};
  Rule margin_bottom{
      R"((?m)^(?P<indent>\s*)margin-bottom:\s*(?P<margin_bottom>0\.[12]em|[12]px|[12]pt);?$)",
      "margin-bottom:",
      "${indent}margin-bottom: 0; /* was margin-bottom: ${margin_bottom}; */ /* tavrel */"};
  Rule margin_top{
      R"((?m)^(?P<indent>\s*)margin-top:\s*(?P<margin_top>0\.[12]em|[12]px|[12]pt);?$)",
      "margin-top:", "${indent}margin-top: 0; /* was margin-top: ${margin_top}; */ /* tavrel */"};
  Rule superscript{
      R"((?m)^(?P<indent>\s*)vertical-align:\s*super;?$)", "vertical-align:",
      "${indent}vertical-align: baseline; /* was vertical-align: super; */ /* tavrel */\n"
      "    position: relative; /* tavrel */\n"
      "    top: -0.4em; /* tavrel */"};
};

const Rules& rules() {
  static const Rules kRules;
  return kRules;
}

// Paragraph classes get their small top and bottom margins removed.
bool is_paragraph(std::string_view selectors) {
  return selectors == ".indent" || selectors == ".noindent" ||
         selectors.find(".para") != std::string_view::npos;
}

// The declarations of one block as they pass from rule to rule; a rule that
// matches nothing leaves them where they are, uncopied.
class Declarations {
 public:
  explicit Declarations(std::string_view text) : text_(text) {}

  void take(std::optional<std::string> changed) {
    if (!changed) return;
    owned_ = std::move(*changed);
    text_ = owned_;
  }
  void apply(const Rule& rule) { take(rule.pattern.replace_all(text_, rule.replacement)); }
  void apply(const MinimumRule& rule, SizeKind minimum_kind) {
    take(rule.pattern.replace_all(
        text_, [&](std::span<const std::string_view> groups, std::string& out) {
          if (!write_raised_to_minimum(groups[rule.indent], rule.minimum, groups[rule.value],
                                       minimum_kind, out))
            out += groups[0];
        }));
  }

  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
  std::string owned_;
};

}  // namespace

std::string rewrite_stylesheet(std::string_view stylesheet, FontStackReplacementModes modes,
                               const FontStacks& font_stacks,
                               const std::set<std::string>& kept_families, MinimumValues minimums) {
  const Rules& r = rules();
  const SizeKind line_height_kind = size_kind(minimums.line_height);
  const SizeKind font_size_kind = size_kind(minimums.font_size);
  // Built on the first block that needs it: its patterns depend on the
  // stylesheet's stacks, but not on the block.
  std::optional<FontStackReplacement> font_stack_replacement;

  std::string result;
  result.reserve(stylesheet.size() + 4096);
  for (const CssBlock& block : split_blocks(stylesheet)) {
    Declarations declarations(block.declaration_block);
    if (block.selectors != "@font-face") {
      declarations.apply(r.line_height, line_height_kind);
      declarations.apply(r.font_size, font_size_kind);
      declarations.apply(r.justify);
      if (is_paragraph(block.selectors)) {
        declarations.apply(r.margin_bottom);
        declarations.apply(r.margin_top);
      }
      declarations.apply(r.superscript);
      if (!font_stack_replacement)
        font_stack_replacement.emplace(modes, font_stacks, kept_families);
      declarations.take(font_stack_replacement->apply(declarations.text()));
    }
    result += block.selectors;
    result += " {\n    ";
    result += declarations.text();
    result += "\n}\n";
  }
  return result;
}

}  // namespace tavrel::css
