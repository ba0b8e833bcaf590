/*
 * Checks the help, usage error and version texts as the user sees them. Two helpers take a text
 * apart, one into lines for the width and layout checks, the other into words, which do not change
 * with the line breaks. The tests compare the same help at several widths and then set the summary
 * form against the long one.
 */
#include "cli/help_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace tavrel {
namespace {

// Blank lines inside the text are kept as empty strings, but a final newline adds none: "a\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Any run of spaces and newlines separates two words, so texts that differ just in wrapping and
// indent give equal lists.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// One word, or a default, which stays whole: "[default: sans-serif]".
bool is_unbreakable(std::string_view line) {
  const std::size_t start = line.find_first_not_of(' ');
  // A blank line has nothing to break and so does not count as unbreakable.
  if (start == std::string_view::npos) return false;
  std::string_view rest = line.substr(start);
  // "[default: " is 10 characters long. Without it "[default: sans-serif]" becomes "sans-serif]",
  // which has no space left; a default that itself contains a space still counts as breakable.
  if (rest.starts_with("[default: ") && rest.ends_with(']')) rest.remove_prefix(10);
  return rest.find(' ') == std::string_view::npos;
}

// 41 characters, or 51 with the indent of 10, so it cannot fit a width of 30 or 40 but does fit
// 60.
constexpr std::string_view kAddress = "https://manual.calibre-ebook.com/faq.html";

TEST(HelpText, FitsTheWidthBreakingOnlyBetweenWords) {
  for (const HelpForm form : {HelpForm::Summary, HelpForm::Long}) {
    // The words at width 80 serve as the reference for the other widths of the same form.
    const std::vector<std::string> words = words_of(help_text(form, 80));
    for (const std::size_t width : {30u, 40u, 60u, 80u, 100u, 300u}) {
      SCOPED_TRACE(width);
      const std::string help = help_text(form, width);
      EXPECT_EQ(words_of(help), words);  // none split, none lost
      for (const std::string& line : lines_of(help)) {
        // Only what cannot be broken is wider: one word or default alone on
        // its line (the address), an argument's names, the usage line.
        if (line.size() <= width) continue;
        EXPECT_TRUE(is_unbreakable(line) || line.starts_with("  -") ||
                    line.starts_with("      --") || line.starts_with("Usage: "))
            << line;
      }
    }
  }
  // At 80 the address no longer fits behind "See" and moves down whole, with more text after it.
  // At 40 it is too wide even for a line of its own, so it stands there alone and overruns the
  // width.
  const std::string at_80 = help_text(HelpForm::Long, 80);
  EXPECT_NE(at_80.find("See\n          " + std::string(kAddress) + " for a list"),
            std::string::npos);
  EXPECT_NE(help_text(HelpForm::Long, 40).find("\n          " + std::string(kAddress) + "\n"),
            std::string::npos);
  // Wide enough, every help text is one line.
  const std::vector<std::string> wide = lines_of(help_text(HelpForm::Summary, 300));
  // Help text is indented by ten spaces, so two such lines in a row would mean that a text was
  // wrapped although 300 columns had room for it.
  for (std::size_t i = 1; i < wide.size(); ++i)
    EXPECT_FALSE(wide[i - 1].starts_with("          ") && wide[i].starts_with("          "))
        << wide[i];
}

TEST(HelpText, TheLongFormSaysMoreAndSpacesTheArguments) {
  const std::string summary = help_text(HelpForm::Summary, 80);
  const std::string full = help_text(HelpForm::Long, 80);
  for (const std::string* help : {&summary, &full}) {
    EXPECT_TRUE(help->starts_with(
        "Convert an ebook to a self-contained HTML file\n\n"
        "Usage: tavrel [OPTIONS] <EBOOK_PATH>...\n\nArguments:\n  <EBOOK_PATH>\n"));
    EXPECT_NE(help->find("      --base-font-size <BASE_FONT_SIZE>\n"
                         "          The base font-size (with a CSS unit) to use for the book text\n"
                         "          [default: 15px]\n"),
              std::string::npos);
    // An empty default is still shown, as "[default: ]".
    EXPECT_NE(help->find(
                  "      --append-head <APPEND_HEAD>\n"
                  "          Additional HTML to append to <head> in the output HTML. Unlike every\n"
                  "          other value it is written as given, unchecked, so give only HTML you\n"
                  "          trust; the page's security policy lets its inline <script> elements\n"
                  "          run [default: ]\n"),
              std::string::npos);
    // The default stays whole, while the list of possible values may break between its words.
    EXPECT_NE(help->find("[default: inline] [possible values:\n          none, inline, unpkg]"),
              std::string::npos);
  }
  // The long form ends the first sentence with a full stop and adds a paragraph after a blank
  // line. The summary below drops the stop and goes straight on to the next argument.
  EXPECT_NE(full.find("  -e, --remove-ebook-ext\n"
                      "          Remove the ebook extension before appending \".html\".\n"
                      "\n"
                      "          This is not the default because it makes it harder to find the\n"),
            std::string::npos);
  EXPECT_NE(summary.find("  -e, --remove-ebook-ext\n"
                         "          Remove the ebook extension before appending \".html\"\n"
                         "  -f, --force\n"),
            std::string::npos);
  EXPECT_NE(full.find("          Print version\n\n  -o, --output-path"), std::string::npos);
  // The long form puts a blank line after the last argument too, hence two newlines here and one
  // in the summary.
  EXPECT_TRUE(full.ends_with("loaded once for\n          the whole run\n\n"));
  EXPECT_TRUE(summary.ends_with("loaded once for\n          the whole run\n"));
}

TEST(HelpText, UsageErrorAndVersion) {
  // An empty tip leaves out the whole "tip:" paragraph along with its blank line.
  EXPECT_EQ(usage_error_text("EBOOK_PATH is required", ""),
            "error: EBOOK_PATH is required\n\nUsage: tavrel [OPTIONS] <EBOOK_PATH>...\n\n"
            "For more information, try '--help'.\n");
  EXPECT_EQ(
      usage_error_text("m", "did you mean '--toc'?"),
      "error: m\n\n  tip: did you mean '--toc'?\n\nUsage: tavrel [OPTIONS] <EBOOK_PATH>...\n\n"
      "For more information, try '--help'.\n");
  // The number itself is not pinned, so a new version does not break the test.
  EXPECT_TRUE(version_text().starts_with("tavrel "));
  EXPECT_TRUE(version_text().ends_with("\n"));
}

}  // namespace
}  // namespace tavrel
