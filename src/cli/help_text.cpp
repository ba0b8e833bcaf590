/*
 * Turns the option table into printed text, so that a new row shows up in the help without a
 * change here. help_text goes over the table twice, first for the positional arguments and then
 * for the rest, and builds each block from a heading and a wrapped body. The usage line is shared
 * with the usage error.
 */
#include "cli/help_text.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/version.h"
#include "cli/option_table.h"
#include "cli/text_wrap.h"

namespace tavrel {
namespace {

// Where each help text starts, below its argument's names.
constexpr std::size_t kHelpIndent = 10;

// The table's one positional gives "Usage: tavrel [OPTIONS] <EBOOK_PATH>...", where the dots come
// from its repeats.
std::string usage_line() {
  std::string positional;
  for (const OptionEntry& option : option_table())
    if (option.role == Role::Positional)
      positional += fmt::format(" <{}>{}", option.value_name, option.repeats ? "..." : "");
  return fmt::format("Usage: {} [OPTIONS]{}", kProgramName, positional);
}

// "  -o, --output-path <OUTPUT_PATH>", "      --help", "  <EBOOK_PATH>".
std::string heading(const OptionEntry& option) {
  if (option.role == Role::Positional) return fmt::format("  <{}>", option.value_name);
  std::string text = "  ";
  // Four spaces stand in for a short name and its comma, as wide as "-o, ", so that the long names
  // line up in one column.
  text += option.short_name.empty() ? std::string_view("    ") : option.short_name;
  if (!option.long_name.empty()) {
    if (!option.short_name.empty()) text += ", ";
    text += option.long_name;
  }
  if (option.takes != Takes::Nothing) text += fmt::format(" <{}>", option.value_name);
  return text;
}

// Holds "[default: 5in]" together on one line while the text is wrapped; no
// help text holds this control character.
constexpr char kGlue = '\x1f';

std::string body(const OptionEntry& option, HelpForm form) {
  std::string text(form == HelpForm::Long && !option.long_help.empty() ? option.long_help
                                                                       : option.help);
  // An empty default still counts as one: --append-head shows "[default: ]".
  if (option.default_text) text += fmt::format(" [default:{}{}]", kGlue, *option.default_text);
  if (option.takes == Takes::Choice)
    text += fmt::format(" [possible values: {}]", fmt::join(option.choices, ", "));
  return text;
}

std::string entry(const OptionEntry& option, HelpForm form, std::size_t width) {
  std::string text = wrap_text(body(option, form), kHelpIndent, width);
  // The glue becomes a space only after the wrapping; done earlier, it would be one more place to
  // break the line.
  std::replace(text.begin(), text.end(), kGlue, ' ');
  return fmt::format("{}\n{}\n{}", heading(option), text, form == HelpForm::Long ? "\n" : "");
}

}  // namespace

std::string help_text(HelpForm form, std::size_t width) {
  std::string out =
      fmt::format("{}\n\n{}\n\nArguments:\n", wrap_text(kAbout, 0, width), usage_line());
  for (const OptionEntry& option : option_table())
    if (option.role == Role::Positional) out += entry(option, form, width);
  // In the long form the last entry has already ended with an empty line; the summary has to add
  // its own.
  out += form == HelpForm::Long ? "Options:\n" : "\nOptions:\n";
  for (const OptionEntry& option : option_table())
    if (option.role != Role::Positional) out += entry(option, form, width);
  return out;
}

std::string version_text() { return fmt::format("{} {}\n", kProgramName, kVersion); }

std::string usage_error_text(std::string_view message, std::string_view tip) {
  const std::string tip_text = tip.empty() ? std::string() : fmt::format("\n\n  tip: {}", tip);
  return fmt::format("error: {}{}\n\n{}\n\nFor more information, try '--help'.\n", message,
                     tip_text, usage_line());
}

}  // namespace tavrel
