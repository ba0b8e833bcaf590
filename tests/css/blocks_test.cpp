/*
 * Pins down how split_blocks cuts a stylesheet into pairs of selectors and declaration text,
 * purely by braces and line starts, without understanding comments or nesting. A table of
 * hand-written sheets fixes the odd results that follow from this. A second test then feeds random
 * strings to split_blocks and to an equivalent regular expression, and wants the same blocks from
 * both.
 */
#include "css/blocks.h"

#include <gtest/gtest.h>

#include <random>

#include "css/pattern.h"
#include "css/white_space.h"

namespace tavrel::css {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// CssBlock. Inside the unnamed namespace below it would not be found.
void PrintTo(const CssBlock& block, std::ostream* os) {
  *os << "{" << ::testing::PrintToString(block.selectors) << ", "
      << ::testing::PrintToString(block.declaration_block) << "}";
}

namespace {

TEST(SplitBlocks, CutsTheStylesheetTextually) {
  struct Case {
    std::string_view name, input;
    std::vector<CssBlock> want;
  };
  // The first closing brace ends a block, whatever it belongs to. For "@media print" with a nested
  // rule the body therefore stops after "x: 1;", and the outer brace left over becomes the start
  // of the next block's selectors, "}\n.b".
  const Case cases[] = {
      {"no brace gives no block", "p color: red;\n/* nothing */\n", {}},
      {"empty body", ".x {}", {{".x", ""}}},
      {"first declaration loses its indentation, later ones keep it",
       ".a {\n    x: y;\n    z: w\n    }\n",
       {{".a", "x: y;\n    z: w"}}},
      {"blocks in order",
       ".a { x: 1 }\n.b,\n.c {\n  y: 2;\n}\n",
       {{".a", "x: 1"}, {".b,\n.c", "y: 2;"}}},
      {"comment and charset before a rule join its selectors",
       "@charset \"utf-8\";\n/* top */\n.a { x: 1 }\n/* between */\n.b { y: 2 }",
       {{"@charset \"utf-8\";\n/* top */\n.a", "x: 1"}, {"/* between */\n.b", "y: 2"}}},
      {"text after the last brace and after a brace on its line belongs to no block",
       ".a { x: 1 } .b { y: 2 }\n.c { z: 3 }\n/* trailing */\n.d { incomplete",
       {{".a", "x: 1"}, {".c", "z: 3"}}},
      {"at-rule with a nested rule and a following block",
       "@media print {\n    .a { x: 1; }\n}\n.b { y: 2 }\n",
       {{"@media print", ".a { x: 1;"}, {"}\n.b", "y: 2"}}},
      {"at-rule closing brace without a following block",
       "@media print {\n    .a { x: 1; }\n}\n",
       {{"@media print", ".a { x: 1;"}}},
      {"indented selectors lose their indentation", "  .a {\n  x: 1\n  }", {{".a", "x: 1"}}},
      {"unicode white space is trimmed", "\u3000.a\u00a0{\u00a0x: 1;\u3000}", {{".a", "x: 1;"}}},
      {"carriage returns at the ends are white space",
       ".a {\r\n    x: 1;\r\n    y: 2;\r\n}\r\n",
       {{".a", "x: 1;\r\n    y: 2;"}}},
      {"selectors start at a line start", "x .a { y: 1 }", {{"x .a", "y: 1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split_blocks(c.input), c.want);
  }
}

}  // namespace
}  // namespace tavrel::css

namespace tavrel::css {
namespace {

// split_blocks cuts the groups out of the whole match by hand; the engine's
// own groups must agree on every input.
TEST(SplitBlocks, AgreesWithThePatternGroups) {
  // In multi-line mode ^ makes a match begin at a line start, which is why a second rule on the
  // same line as a closing brace is passed over.
  const Pattern reference(
      with_unicode_white_space(R"((?m)^(?P<selectors>[^{]+)\s*\{(?P<declaration_block>[^}]*)\})"));
  const int selectors = reference.group("selectors");
  const int declaration_block = reference.group("declaration_block");
  // The fragments mix single braces, ready-made combinations, white space inside and outside
  // ASCII, and "\xff", which is not valid UTF-8, so that both sides must also agree on malformed
  // input.
  constexpr std::string_view kFragments[] = {"{",  "}",    "\n",     "\r",       " ",
                                             "\t", "a",    "\u00a0", "\u3000",   ";",
                                             "{}", " {\n", "\n}",    "@media x", "\xff"};
  // The fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
  std::mt19937 random(99);
  for (int round = 0; round < 5000; ++round) {
    std::string input;
    const int count = std::uniform_int_distribution<int>(0, 30)(random);
    for (int i = 0; i < count; ++i) {
      input += kFragments[std::uniform_int_distribution<std::size_t>(
          0, std::size(kFragments) - 1)(random)];
    }
    SCOPED_TRACE(::testing::PrintToString(input));
    std::vector<CssBlock> want;
    reference.for_each_match(input, [&](std::span<const std::string_view> groups) {
      // The groups still carry the white space around them, so both are trimmed here before they
      // are compared with the finished blocks.
      want.push_back({std::string(trim_white_space(groups[selectors])),
                      std::string(trim_white_space(groups[declaration_block]))});
    });
    ASSERT_EQ(split_blocks(input), want);
  }
}

}  // namespace
}  // namespace tavrel::css
