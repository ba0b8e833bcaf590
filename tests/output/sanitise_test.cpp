#include "output/sanitise.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tavrel::output {
namespace {

constexpr std::string_view kBroken = "-[breaking up an \\x2D\\x2D\\3E]->";

struct Case {
  std::string_view name, input, want;
};

TEST(RedactConversionLog, RemovesThePathsOfInputAndOutput) {
  const Case cases[] = {
      {"empty text", "", ""},
      {"single line feed", "\n", "\n"},
      {"last line gets a line feed", "abc", "abc\n"},
      {"plugin line, then on line, with carriage returns",
       "InputFormatPlugin: EPUB Input running\r\non C:/Users/me/book.epub\r\n"
       "Parsing all content...\r\n",
       "InputFormatPlugin: EPUB Input running\non [\xE2\x80\xA6]\nParsing all content...\n"},
      {"line after plugin dropped when not on", "InputFormatPlugin: X\nsomething else\nnext\n",
       "InputFormatPlugin: X\nnext\n"},
      {"empty line after plugin dropped, on line then kept",
       "InputFormatPlugin: X\n\non C:/x.epub\n", "InputFormatPlugin: X\non C:/x.epub\n"},
      {"line after plugin never tested against the other rules",
       "InputFormatPlugin: A\nInputFormatPlugin: B\non x\n", "InputFormatPlugin: A\non x\n"},
      {"plugin line last", "InputFormatPlugin: X", "InputFormatPlugin: X\n"},
      {"on without space after plugin", "InputFormatPlugin: X\non\n", "InputFormatPlugin: X\n"},
      {"plugin prefix needs the space", "InputFormatPlugin:X\non y\n",
       "InputFormatPlugin:X\non y\n"},
      {"htmlz output", "HTMLZ output written to C:/Temp/a.htmlz\n",
       "HTMLZ output written to [\xE2\x80\xA6]\n"},
      {"output saved, three spaces, no final line feed", "x\nOutput saved to   C:/Temp/a.htmlz",
       "x\nOutput saved to [\xE2\x80\xA6]\n"},
      {"output saved without trailing space", "Output saved to\n", "Output saved to\n"},
      {"output saved with trailing space only", "Output saved to \n",
       "Output saved to [\xE2\x80\xA6]\n"},
      {"lower-case o", "output saved to x\n", "output saved to x\n"},
      {"carriage return of a last line without line feed", "a\r", "a\n"},
      {"only one carriage return removed", "a\r\r\n", "a\r\n"},
      {"carriage return inside a line kept", "a\rb\n", "a\rb\n"},
      {"empty lines kept", "a\n\n\nb\n", "a\n\n\nb\n"},
      {"crlf on an empty line", "\r\n", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(redact_conversion_log(c.input), c.want);
  }
}

TEST(BreakCommentTerminators, ReplacesEveryArrowAndNothingElse) {
  const std::string broken(kBroken);
  const std::string cases_a_b = "a" + broken + "b";
  const std::string hyphen_then = "-" + broken;
  const std::string twice = broken + broken;
  const std::string spaced = broken + " " + broken;
  const Case cases[] = {
      {"empty", "", ""},
      {"no arrow", "a--b->c", "a--b->c"},
      {"one arrow", "a-->b", cases_a_b},
      {"three hyphens", "--->", hyphen_then},
      {"space inside", "-- >", "-- >"},
      {"bang", "--!>", "--!>"},
      {"adjacent arrows", "-->-->", twice},
      {"separated arrows", "--> -->", spaced},
      {"arrow alone", "-->", broken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(break_comment_terminators(c.input), c.want);
  }
}

TEST(BreakCommentTerminators, ReplacementIsThirtyOneCharacters) {
  EXPECT_EQ(kBroken.size(), 31u);
  EXPECT_EQ(break_comment_terminators("-->"), kBroken);
}

TEST(BreakCommentTerminators, ResultNeverContainsAnArrow) {
  // Random texts over the characters that could form or hide an arrow.
  std::mt19937 random(20240601);
  constexpr std::string_view kAlphabet = "->-!x\\ ";
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 24, ' ');
    for (char& c : text) c = kAlphabet[random() % kAlphabet.size()];
    const std::string result = break_comment_terminators(text);
    ASSERT_EQ(result.find("-->"), std::string::npos) << "input: " << text;
    if (text.find("-->") == std::string::npos) {
      ASSERT_EQ(result, text);
    }
  }
}

TEST(IndentLines, PutsTheIndentBeforeEveryLine) {
  const Case cases[] = {
      {"two lines", "a\nb", "\t\ta\n\t\tb"},
      {"final line feed gets an indent", "a\n", "\t\ta\n\t\t"},
      {"empty text", "", "\t\t"},
      {"single line feed", "\n", "\t\t\n\t\t"},
      {"carriage returns stay", "a\r\nb\r", "\t\ta\r\n\t\tb\r"},
      {"empty lines", "\n\n", "\t\t\n\t\t\n\t\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(indent_lines(c.input, "\t\t"), c.want);
  }
  EXPECT_EQ(indent_lines("x\ny", "\t\t\t"), "\t\t\tx\n\t\t\ty");
  EXPECT_EQ(indent_lines("x\ny", ""), "x\ny");
}

}  // namespace
}  // namespace tavrel::output
