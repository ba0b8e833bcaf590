/*
 * Runs whole stylesheets through rewrite_stylesheet and compares the full output text. The
 * stylesheet goes first to collect_font_stacks, and the stacks found there go into the rewrite
 * together with the modes for replacing them. Tables cover single line rules, the kind of the
 * minimums and the choice of paragraph classes, and one long sample shows them together. Two
 * further tests glue random fragments into stylesheets and check properties that must hold for any
 * input.
 */
#include "css/rules.h"

#include <gtest/gtest.h>

#include <random>
#include <span>

#include "css/blocks.h"

namespace tavrel::css {
namespace {

// IfOne is judged per font class, not per stylesheet: the realistic sample below has one serif and
// one monospace stack, and both are replaced.
constexpr FontStackReplacementModes kDefaultModes{FontStackReplacementMode::IfOne,
                                                  FontStackReplacementMode::IfOne};

// Collects from the same text that it rewrites, so the stacks fit the declarations. No minimums
// are passed; with the defaults a line height of 1.2 is set against the bare variable, that is, as
// a number against a number.
std::string rewrite(std::string_view stylesheet) {
  return rewrite_stylesheet(stylesheet, kDefaultModes, collect_font_stacks(stylesheet));
}

TEST(RewriteStylesheet, AppliesTheLineRulesPerBlock) {
  struct Case {
    std::string_view name, input, want;
  };
  // A line rule needs a line to itself: two declarations on one line stay, as does a line with a
  // carriage return before its line feed. In that row only the last font-size changes, because the
  // white space before the closing brace is cut off. A rewritten last declaration gains the
  // semicolon it lacked, while an untouched one stays without. Matching is also strict about
  // spelling: `text-align: justify ;` and the !important form are left as they are.
  const Case cases[] = {
      {"no brace gives an empty text", "font-size: 1em;\n", ""},
      {"empty body", ".x {}", ".x {\n    \n}\n"},
      {"calibre block",
       ".calibre {\n    display: block;\n    font-size: 1em;\n    line-height: 1.2;\n"
       "    margin: 0 5pt\n        }",
       ".calibre {\n    display: block;\n"
       "    font-size: max(1em, var(--min-font-size)); /* tavrel */\n"
       "    line-height: max(1.2, var(--min-line-height)); /* tavrel */\n"
       "    margin: 0 5pt\n}\n"},
      {"font-face is only re-laid-out",
       "@font-face {\n  font-family: \"X\";\n  font-size: 1em;\n  line-height: 1;\n"
       "  src: url(x.ttf)\n}",
       "@font-face {\n    font-family: \"X\";\n  font-size: 1em;\n  line-height: 1;\n"
       "  src: url(x.ttf)\n}\n"},
      {"comment before a rule stays in front and makes it a paragraph",
       "/* .para and more */\n.x {\n    margin-top: 1px\n}",
       "/* .para and more */\n.x {\n    margin-top: 0; /* was margin-top: 1px; */ /* tavrel */\n"
       "}\n"},
      {"text after the last brace and after a brace on its line is dropped",
       ".a {\n    color: red\n} .b { x: y }\n/* end */\n.c {", ".a {\n    color: red\n}\n"},
      {"at-rule with a nested rule",
       "@media print {\n    .a {\n        font-size: 2em;\n    }\n}\n",
       "@media print {\n    .a {\n        font-size: max(2em, var(--min-font-size)); /* tavrel "
       "*/\n}\n"},
      {"at-rule closing brace goes in front of the next block",
       "@media print {\n    .a { color: red }\n}\n.b { color: blue }",
       "@media print {\n    .a { color: red\n}\n}\n.b {\n    color: blue\n}\n"},
      {"two declarations on a line stay",
       ".a {\n    line-height: 1.2; color: red;\n    font-size: 1em; font-size: 2em\n}",
       ".a {\n    line-height: 1.2; color: red;\n    font-size: 1em; font-size: 2em\n}\n"},
      {"keyword values", ".a {\n    line-height: normal;\n    font-size: small !important\n}",
       ".a {\n    line-height: max(1.2, var(--min-line-height)); /* was line-height: normal */ "
       "/* tavrel */\n"
       "    font-size: max(0.8125rem, var(--min-font-size)) !important; /* was "
       "font-size: small */ /* tavrel */\n}\n"},
      {"every matching line", ".a {\n    font-size: 1em;\n    color: red;\n    font-size: 2em;\n}",
       ".a {\n    font-size: max(1em, var(--min-font-size)); /* tavrel */\n    color: red;\n"
       "    font-size: max(2em, var(--min-font-size)); /* tavrel */\n}\n"},
      {"justify",
       ".a {\n    text-align:justify;\n    text-align: justify !important;\n"
       "    text-align: justify ;\n    text-align: justify\n}",
       ".a {\n    /* was text-align: justify; */ /* tavrel */\n"
       "    text-align: justify !important;\n    text-align: justify ;\n"
       "    /* was text-align: justify; */ /* tavrel */\n}\n"},
      {"paragraph margins take six values only",
       ".para {\n    margin-bottom: 0.1em;\n    margin-top: 0.2em;\n    margin-bottom: 1px;\n"
       "    margin-top: 2px;\n    margin-bottom: 1pt;\n    margin-top: 2pt;\n"
       "    margin-bottom: 0.3em;\n    margin-top: 3px\n}",
       ".para {\n"
       "    margin-bottom: 0; /* was margin-bottom: 0.1em; */ /* tavrel */\n"
       "    margin-top: 0; /* was margin-top: 0.2em; */ /* tavrel */\n"
       "    margin-bottom: 0; /* was margin-bottom: 1px; */ /* tavrel */\n"
       "    margin-top: 0; /* was margin-top: 2px; */ /* tavrel */\n"
       "    margin-bottom: 0; /* was margin-bottom: 1pt; */ /* tavrel */\n"
       "    margin-top: 0; /* was margin-top: 2pt; */ /* tavrel */\n"
       "    margin-bottom: 0.3em;\n    margin-top: 3px\n}\n"},
      {"margins outside paragraph classes stay", ".calibre {\n    margin-bottom: 0.2em\n}",
       ".calibre {\n    margin-bottom: 0.2em\n}\n"},
      {"superscript becomes three lines",
       ".sup {\n    font-weight: bold;\n    vertical-align: super\n}",
       ".sup {\n    font-weight: bold;\n"
       "    vertical-align: baseline; /* was vertical-align: super; */ /* tavrel */\n"
       "    position: relative; /* tavrel */\n    top: -0.4em; /* tavrel */\n}\n"},
      {"superscript lines two and three always get four spaces",
       ".sup {\n  color: red;\n  vertical-align:super;\n}",
       ".sup {\n    color: red;\n"
       "  vertical-align: baseline; /* was vertical-align: super; */ /* tavrel */\n"
       "    position: relative; /* tavrel */\n    top: -0.4em; /* tavrel */\n}\n"},
      {"a carriage return before the line feed stops every rule (stylesheet_text takes it out)",
       ".para {\r\n    font-size: 1em;\r\n    line-height: 1.2;\r\n    text-align: justify;\r\n"
       "    margin-top: 1px;\r\n    vertical-align: super;\r\n    font-size: 2em;\r\n}\r\n",
       ".para {\n    font-size: 1em;\r\n    line-height: 1.2;\r\n    text-align: justify;\r\n"
       "    margin-top: 1px;\r\n    vertical-align: super;\r\n"
       "    font-size: max(2em, var(--min-font-size)); /* tavrel */\n}\n"},
      {"property names in other case stay", ".a {\n    Font-Size: 1em;\n    LINE-HEIGHT: 1\n}",
       ".a {\n    Font-Size: 1em;\n    LINE-HEIGHT: 1\n}\n"},
      {"unicode white space indentation is kept",
       ".a {\n    color: red;\n\u00a0\u00a0font-size: 1em;\n\u3000line-height: 2;\n}",
       ".a {\n    color: red;\n"
       "\u00a0\u00a0font-size: max(1em, var(--min-font-size)); /* tavrel */\n"
       "\u3000line-height: max(2, var(--min-line-height)); /* tavrel */\n}\n"},
      {"blank lines before a declaration join its indentation",
       ".a {\n    color: red;\n\n    font-size: 1em\n}",
       ".a {\n    color: red;\n\n    font-size: max(1em, var(--min-font-size)); /* tavrel */\n"
       "}\n"},
      {"one stack replaced in every block",
       ".a {\n    font-family: Georgia, serif;\n}\n.b {font-family: Georgia, serif}",
       ".a {\n    font-family: var(--base-font-family); /* was font-family: Georgia, serif */ "
       "/* tavrel */\n}\n"
       ".b {\n    font-family: var(--base-font-family); /* was font-family: Georgia, serif */ "
       "/* tavrel */\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // White space counts in this comparison, so a change to the layout of blocks fails rows that
    // are about something else.
    EXPECT_EQ(rewrite(c.input), c.want);
  }
}

// The minimums that the base stylesheet defines decide the form of the max():
// a line height of another kind than its minimum is written as a length.
TEST(RewriteStylesheet, WritesLineHeightsInTheKindOfTheirMinimum) {
  // One number and one length as line heights, so that each kind of minimum meets a value of its
  // own kind and one of the other.
  constexpr std::string_view kInput =
      ".a {\n    line-height: 2.5;\n    font-size: 2em\n}\n"
      ".b {\n    line-height: 1.5em\n}";
  struct Case {
    std::string_view name;
    // A member left out keeps its default. The first row gives no font_size, and the font size is
    // still raised.
    MinimumValues minimums;
    std::string_view want;
  };
  // Against 1.5 the value 2.5 stays bare, and the 1.5em in `.b` needs the variable times 1em.
  // Against 24px it is the other way round: 2.5 becomes 2.5em, and 1.5em meets the bare variable.
  // The font-size line is the same in both rows.
  const Case cases[] = {
      {"a number",
       {.line_height = "1.5"},
       ".a {\n    line-height: max(2.5, var(--min-line-height)); /* tavrel */\n"
       "    font-size: max(2em, var(--min-font-size)); /* tavrel */\n}\n"
       ".b {\n    line-height: max(1.5em, calc(var(--min-line-height) * 1em)); /* tavrel */\n}\n"},
      {"a length",
       {.line_height = "24px", .font_size = "1rem"},
       ".a {\n    line-height: max(2.5em, var(--min-line-height)); /* tavrel */\n"
       "    font-size: max(2em, var(--min-font-size)); /* tavrel */\n}\n"
       ".b {\n    line-height: max(1.5em, var(--min-line-height)); /* tavrel */\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        rewrite_stylesheet(kInput, kDefaultModes, collect_font_stacks(kInput), {}, c.minimums),
        c.want);
  }
}

// The margin of 2pt is one that is set to 0 in a paragraph class, so whether it changes shows how
// the selectors were judged.
TEST(RewriteStylesheet, ParagraphConditionIsCaseSensitive) {
  struct Case {
    std::string_view selectors;
    bool paragraph;
  };
  // `.para` counts anywhere in the text before the brace, also as the start of a longer name or
  // inside a comment. `.indent` does not: with a tag in front or a digit behind, the block is no
  // paragraph.
  const Case cases[] = {
      {".indent", true},   {".noindent", true},  {".para", true},        {".para2", true},
      {"p.para", true},    {".paragraph", true}, {"h1, .x .para", true}, {".Para", false},
      {".indent2", false}, {"p.indent", false},  {".calibre", false},    {"/* .para */\n.x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selectors);
    const std::string input = std::string(c.selectors) + " {\n    margin-bottom: 2pt\n}";
    // Even an untouched block gains a line feed after its closing brace.
    const std::string kept = std::string(c.selectors) + " {\n    margin-bottom: 2pt\n}\n";
    const std::string zeroed = std::string(c.selectors) +
                               " {\n    margin-bottom: 0; /* was margin-bottom: 2pt; */ /* "
                               "tavrel */\n}\n";
    EXPECT_EQ(rewrite(input), c.paragraph ? zeroed : kept);
  }
}

TEST(RewriteStylesheet, RewritesARealisticCalibreStylesheet) {
  // The closing braces are indented and the last declarations have no semicolon. Two blocks share
  // the stack with Charis SIL, and @font-face names that font as well.
  constexpr std::string_view kInput = R"(@font-face {
    font-family: "Charis SIL";
    font-size: 1em;
    src: url(fonts/CharisSIL.ttf)
    }
.calibre {
    display: block;
    font-family: "Charis SIL", serif;
    font-size: 1em;
    line-height: 1.2;
    margin-bottom: 0;
    margin-left: 5pt;
    margin-right: 5pt;
    margin-top: 0;
    padding-left: 0;
    padding-right: 0;
    padding-bottom: 0;
    padding-top: 0
    }
.calibre1 {
    font-size: 1.125em;
    font-weight: bold;
    line-height: normal;
    margin-bottom: 0.2em
    }
.calibre2 {
    font-family: "Courier New", monospace;
    font-size: 0.83333em
    }
.para {
    display: block;
    margin-bottom: 0.1em;
    margin-top: 0.1em;
    text-align: justify;
    text-indent: 1.5em
    }
.noindent {
    display: block;
    margin-bottom: 2px;
    margin-top: 1pt;
    text-align: justify
    }
.sup {
    font-size: 0.75em;
    vertical-align: super
    }
.calibre3 {
    font-family: "Charis SIL", serif;
    font-style: italic
    }
/* generated */
)";
  // The margin of 0.2em in `.calibre1` stays because that is no paragraph class, while the 0.1em
  // in `.para` goes. @font-face keeps its font-family and font-size, since there they describe the
  // font and style no text. The comment after the last block is dropped.
  constexpr std::string_view kWant = R"(@font-face {
    font-family: "Charis SIL";
    font-size: 1em;
    src: url(fonts/CharisSIL.ttf)
}
.calibre {
    display: block;
    font-family: var(--base-font-family); /* was font-family: "Charis SIL", serif */ /* tavrel */
    font-size: max(1em, var(--min-font-size)); /* tavrel */
    line-height: max(1.2, var(--min-line-height)); /* tavrel */
    margin-bottom: 0;
    margin-left: 5pt;
    margin-right: 5pt;
    margin-top: 0;
    padding-left: 0;
    padding-right: 0;
    padding-bottom: 0;
    padding-top: 0
}
.calibre1 {
    font-size: max(1.125em, var(--min-font-size)); /* tavrel */
    font-weight: bold;
    line-height: max(1.2, var(--min-line-height)); /* was line-height: normal */ /* tavrel */
    margin-bottom: 0.2em
}
.calibre2 {
    font-family: var(--monospace-font-family); /* was font-family: "Courier New", monospace */ /* tavrel */
    font-size: max(0.83333em, var(--min-font-size)); /* tavrel */
}
.para {
    display: block;
    margin-bottom: 0; /* was margin-bottom: 0.1em; */ /* tavrel */
    margin-top: 0; /* was margin-top: 0.1em; */ /* tavrel */
    /* was text-align: justify; */ /* tavrel */
    text-indent: 1.5em
}
.noindent {
    display: block;
    margin-bottom: 0; /* was margin-bottom: 2px; */ /* tavrel */
    margin-top: 0; /* was margin-top: 1pt; */ /* tavrel */
    /* was text-align: justify; */ /* tavrel */
}
.sup {
    font-size: max(0.75em, var(--min-font-size)); /* tavrel */
    vertical-align: baseline; /* was vertical-align: super; */ /* tavrel */
    position: relative; /* tavrel */
    top: -0.4em; /* tavrel */
}
.calibre3 {
    font-family: var(--base-font-family); /* was font-family: "Charis SIL", serif */ /* tavrel */
    font-style: italic
}
)";
  const FontStacks stacks = collect_font_stacks(kInput);
  // The stacks are kept as written, quotes included. The serif stack stands in two blocks but is
  // listed once, and the name in @font-face is not collected; otherwise there would be more than
  // one serif stack for IfOne.
  const FontStacks want_stacks = {{FontClass::Serif, {"\"Charis SIL\", serif"}},
                                  {FontClass::Monospace, {"\"Courier New\", monospace"}}};
  // Checked apart from the rewrite, so that a failure tells whether collecting or replacing went
  // wrong.
  EXPECT_EQ(stacks, want_stacks);
  EXPECT_EQ(rewrite_stylesheet(kInput, kDefaultModes, stacks), kWant);
}

}  // namespace
}  // namespace tavrel::css

namespace tavrel::css {
namespace {

// Stylesheets glued from fragments in a fixed pseudo-random order.
std::string random_stylesheet(std::mt19937& random, std::span<const std::string_view> fragments) {
  std::string out;
  // Both bounds are included, so an empty stylesheet occurs too. The standard fixes the numbers of
  // mt19937 but not how a distribution uses them: a seed repeats its stylesheets only with the
  // same standard library.
  const int count = std::uniform_int_distribution<int>(0, 40)(random);
  for (int i = 0; i < count; ++i) {
    // The upper bound is included, hence the minus one. The fragments must not be empty, or size()
    // - 1 would wrap round to the largest value.
    out += fragments[std::uniform_int_distribution<std::size_t>(0, fragments.size() - 1)(random)];
  }
  return out;
}

TEST(RewriteStylesheet, WithoutRuleMatchesOnlyReLaysOutTheBlocks) {
  // No fragment may set off a rule, or the wanted text below is wrong. `Font-Size` has the wrong
  // case, `line-height: 1; x: y;` puts two declarations on a line, and nothing names a
  // font-family. A new fragment must also stay harmless when glued to the others.
  constexpr std::string_view kFragments[] = {"{",
                                             "}",
                                             "\n",
                                             "\r\n",
                                             " ",
                                             "    ",
                                             "\u00a0",
                                             "\u3000",
                                             ";",
                                             ".a",
                                             ".para",
                                             "@font-face",
                                             "color: red",
                                             "/* c */",
                                             "\xff",
                                             "margin: 0",
                                             "Font-Size: 1em",
                                             "line-height: 1; x: y;"};
  std::mt19937 random(20240611);
  for (int round = 0; round < 2000; ++round) {
    const std::string input = random_stylesheet(random, kFragments);
    // Prints line feeds and bytes such as \xff as escapes, so that a failing input can be copied
    // into a test of its own.
    SCOPED_TRACE(::testing::PrintToString(input));
    std::string want;
    for (const CssBlock& block : split_blocks(input)) {
      // This is the whole layout of a block: the first declaration on a new line after four
      // spaces, and the closing brace alone on its line. Text that split_blocks puts in no block
      // is missing from the output as well.
      want += block.selectors + " {\n    " + block.declaration_block + "\n}\n";
    }
    // Stops at the first round that differs, since the later ones would mostly repeat the same
    // failure.
    ASSERT_EQ(rewrite(input), want);
  }
}

TEST(RewriteStylesheet, ArbitraryFontStacksAlwaysMakeValidPatterns) {
  // Brackets, backslashes, `$` and `*+?` mean something in a search pattern or its replacement, so
  // a stack that holds them must be taken literally. \xff and \xe3\x80 are not complete UTF-8, and
  // quotes may stay open.
  constexpr std::string_view kFragments[] = {"{",
                                             "}",
                                             "\n",
                                             "    font-family: ",
                                             "font-family:",
                                             "Times (T1)",
                                             "$x",
                                             "${y}",
                                             "\\",
                                             "serif",
                                             ",",
                                             "\"",
                                             "'",
                                             ";",
                                             "\xff",
                                             "\xe3\x80",
                                             "\u00a0",
                                             " ",
                                             ".a",
                                             "*+?[]^|#&~-"};
  std::mt19937 random(7);
  // Unlike kDefaultModes, this does not depend on a class having a single stack, so inputs with
  // several stacks are replaced too.
  constexpr FontStackReplacementModes always{FontStackReplacementMode::Always,
                                             FontStackReplacementMode::Always};
  for (int round = 0; round < 2000; ++round) {
    const std::string input = random_stylesheet(random, kFragments);
    SCOPED_TRACE(::testing::PrintToString(input));
    const FontStacks stacks = collect_font_stacks(input);
    // Much of the test is that this call returns: an exception from it, for instance over a
    // malformed pattern, fails the test.
    const std::string once = rewrite_stylesheet(input, always, stacks);
    // No fragment holds "var(": only a replaced serif or sans-serif stack writes it.
    if (once.find("var(--base-font-family)") != std::string::npos) {
      // Checks one direction only. A stack may be collected and yet the variable be absent, so
      // that case is not asserted.
      EXPECT_TRUE(stacks.contains(FontClass::Serif) || stacks.contains(FontClass::SansSerif));
    }
  }
}

}  // namespace
}  // namespace tavrel::css
