/*
 * Follows font stacks through their three stages: collect_font_stacks gathers the distinct values
 * of a stylesheet by class, replace_font_stacks rewrites the lines that name given stacks, and
 * FontStackReplacement uses the collected map to decide which stacks to rewrite and with which
 * variable. Tables fix the results of each stage. The rewriting is also compared with a regular
 * expression on random input, and tried with stacks of a size no expression could hold. A
 * rewritten line keeps its old stack in a comment beside the new value.
 */
#include "css/font_stacks.h"

#include <gtest/gtest.h>

#include <random>

#include "css/pattern.h"
#include "css/stack_replacer.h"

namespace tavrel::css {
namespace {

using enum FontClass;

// What replace_font_stacks stands for: the stacks escaped, joined into one
// alternation in the order given, and run by the engine. It serves as the
// reference on inputs small enough to compile.
std::string reference_replace(std::string_view text, const std::vector<std::string>& stacks,
                              std::string_view value) {
  // An empty alternation would match an empty stack, and "font-family: ;" would be rewritten
  // although no stack was asked for.
  if (stacks.empty()) return std::string(text);
  std::string source =
      with_unicode_white_space(R"((?m)^(?P<indent>\s*)font-family:\s*(?P<stack>()");
  // The order is kept because the engine prefers the earlier alternative: with "Georgia " before
  // "Georgia", the trailing space becomes part of the recorded stack.
  for (std::size_t i = 0; i < stacks.size(); ++i) {
    if (i > 0) source += '|';
    source += escape_literal(stacks[i]);
  }
  // After the stack only white space and one semicolon may follow up to a line end. This is what
  // leaves "font-family: Georgia; color: red;" alone.
  source += with_unicode_white_space(R"())\s*;?$)");
  const Pattern pattern(source);
  // The value is escaped so that a "$1" in it is written out as text and not read as a group
  // reference.
  const Template replacement(pattern, "${indent}font-family: " + escape_template(value) +
                                          "; /* was font-family: ${stack} */ /* tavrel */");
  // No result means that nothing matched, and the text is then returned unchanged.
  auto changed = pattern.replace_all(text, replacement);
  return changed ? *changed : std::string(text);
}

TEST(CollectFontStacks, GroupsDistinctStacksByClass) {
  struct Case {
    std::string_view name, stylesheet;
    FontStacks want;
  };
  // A stack is taken from a declaration that has its line to itself, exactly as written: "Georgia,
  // serif ;" yields a stack with a trailing space, distinct from the one without. A stack needs at
  // least one character, so "font-family: ;" gives up its single space as the stack, while
  // "font-family:;" gives none. Stacks that cannot be classified are filed under nullopt.
  const Case cases[] = {
      {"one stack everywhere",
       ".a {\n    font-family: Georgia, serif;\n}\n.b {\n    font-family: Georgia, serif\n}\n",
       {{Serif, {"Georgia, serif"}}}},
      {"serif body and sans-serif headings",
       "body { font-family: Georgia }\nh1 {\n    font-family: \"Gill Sans\", sans-serif;\n}",
       {{Serif, {"Georgia"}}, {SansSerif, {"\"Gill Sans\", sans-serif"}}}},
      {"case and spaces make distinct stacks",
       ".a { font-family: Georgia, serif }\n.b { font-family: georgia, serif }\n"
       ".c { font-family: Georgia, serif ; }",
       {{Serif, {"Georgia, serif", "Georgia, serif ", "georgia, serif"}}}},
      {"font-face blocks are not counted",
       "@font-face {\n    font-family: \"Charis SIL\";\n}\n.a { font-family: Courier }",
       {{Monospace, {"Courier"}}}},
      {"font-face with something before it is an ordinary block",
       "/* fonts */\n@font-face { font-family: Courier }",
       {{Monospace, {"Courier"}}}},
      {"two declarations on a line are not counted",
       ".a {\n    font-family: Georgia; color: red;\n}",
       {}},
      {"two-line value gives its first line",
       ".a {\n    font-family: Georgia,\n        serif;\n}",
       {{Serif, {"Georgia,"}}}},
      {"spaces only give a stack of one space",
       ".a {\n    font-family: ;\n}",
       {{std::nullopt, {" "}}}},
      {"nothing before the semicolon gives no stack", ".a {\n    font-family:;\n}", {}},
      {"unknown cursive and fantasy",
       ".a { font-family: MyFont }\n.b { font-family: cursive }\n.c { font-family: Impact }",
       {{std::nullopt, {"MyFont"}}, {Cursive, {"cursive"}}, {Fantasy, {"Impact"}}}},
      {"upper-case property is not a declaration", ".a { Font-Family: Georgia }", {}},
      {"text outside blocks is not looked at", "font-family: Georgia;\n.a {}\nfont-family: x;", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(collect_font_stacks(c.stylesheet), c.want);
  }
}

TEST(ReplaceFontStacks, RewritesDeclarationsNamingAStack) {
  struct Case {
    std::string_view name, text;
    std::vector<std::string> stacks;
    std::string_view want;
  };
  // White space in the pattern also covers line feeds. In "font-family: Georgia\n  \n  color: red"
  // the part after the stack swallows "\n  " and stops before the next line feed, so the blank
  // line disappears. For the stack of one space, the old declaration in the comment shows three
  // spaces: the one after the colon, the stack itself and the one before the comment end.
  const Case cases[] = {
      {"indentation kept",
       "color: red;\n    font-family: Georgia, serif;\n  font-family: Georgia, serif",
       {"Georgia, serif"},
       "color: red;\n    font-family: v; /* was font-family: Georgia, serif */ /* tavrel */\n"
       "  font-family: v; /* was font-family: Georgia, serif */ /* tavrel */"},
      {"first line without indentation",
       "font-family: Georgia;",
       {"Georgia"},
       "font-family: v; /* was font-family: Georgia */ /* tavrel */"},
      {"special characters match literally",
       "font-family: Times (T1);\nfont-family: A.B-C $x;\nfont-family: Times T1;\n"
       "font-family: AxB-C $x;",
       {"Times (T1)", "A.B-C $x"},
       "font-family: v; /* was font-family: Times (T1) */ /* tavrel */\n"
       "font-family: v; /* was font-family: A.B-C $x */ /* tavrel */\n"
       "font-family: Times T1;\nfont-family: AxB-C $x;"},
      {"only the first line of a two-line value",
       "font-family: Georgia,\n    serif;",
       {"Georgia,"},
       "font-family: v; /* was font-family: Georgia, */ /* tavrel */\n    serif;"},
      {"white space around the stack",
       "font-family:Georgia  ;\n\u00a0font-family:\u3000Georgia\u3000",
       {"Georgia"},
       "font-family: v; /* was font-family: Georgia */ /* tavrel */\n"
       "\u00a0font-family: v; /* was font-family: Georgia */ /* tavrel */"},
      {"other stacks and shared lines stay",
       "font-family: Georgia, serif;\nfont-family: Georgia; color: red;\nfont-family: Georgias;",
       {"Georgia"},
       "font-family: Georgia, serif;\nfont-family: Georgia; color: red;\nfont-family: Georgias;"},
      {"no stacks replace nothing", "font-family: ;", {}, "font-family: ;"},
      {"a comment end in the stack is escaped in the comment",
       "font-family: \"A */ B\", serif;",
       {"\"A */ B\", serif"},
       "font-family: v; /* was font-family: \"A *\\/ B\", serif */ /* tavrel */"},
      {"the indent runs over blank lines",
       "color: red;\n\n  \n  font-family: Georgia;",
       {"Georgia"},
       "color: red;\n\n  \n  font-family: v; /* was font-family: Georgia */ /* tavrel */"},
      {"white space after the stack takes blank lines with it",
       "font-family: Georgia\n  \n  color: red",
       {"Georgia"},
       "font-family: v; /* was font-family: Georgia */ /* tavrel */\n  color: red"},
      {"stacks that differ in trailing spaces: the first given matches",
       "font-family: Georgia  ;",
       {"Georgia ", "Georgia"},
       "font-family: v; /* was font-family: Georgia  */ /* tavrel */"},
      {"a stack of one space",
       "font-family: ;",
       {" "},
       "font-family: v; /* was font-family:   */ /* tavrel */"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(replace_font_stacks(c.text, c.stacks, "v"), c.want);
  }
}

// The same results as the escaped-alternation pattern, on random declaration
// blocks and random lists of stacks (odd ones included: empty, beginning with
// White_Space, holding a line feed or a semicolon).
TEST(ReplaceFontStacks, AgreesWithTheEscapedAlternation) {
  // No piece contains a slash, so no random stack can hold a comment end. That escape is covered
  // by the table above.
  constexpr std::string_view kStackPieces[] = {"Georgia", "serif", ", ", " ", "\u00a0", "\t", "x",
                                               "\"A B\"", "(T1)",  "$1", ";", "\n",     "*"};
  constexpr std::string_view kSpace[] = {"", " ", "  ", "\t", "\u3000", "\n", " \n ", "\u2028"};
  constexpr std::string_view kJunk[] = {
      "color: red;", "font-family:", ";", "x", "\r", "\n", " ", "font-family: Georgia; y"};
  // The raw output of mt19937 is fixed by the C++ standard, and taking remainders of it, without a
  // distribution, gives the same numbers with every standard library.
  std::mt19937 random(20240607);
  auto pick = [&](auto& pieces) { return pieces[random() % std::size(pieces)]; };
  for (int round = 0; round < 20000; ++round) {
    // There are one to four stacks, so the early return for an empty list is not reached here.
    std::vector<std::string> stacks(1 + random() % 4);
    for (std::string& stack : stacks) {
      // Zero to three pieces are joined, so a stack can be empty or consist of white space alone.
      for (int n = static_cast<int>(random() % 4); n > 0; --n) stack += pick(kStackPieces);
      // Mostly stacks as collection gives them: text first, no line feed.
      if (round % 4 != 0) {
        // The text goes in front before line feeds are removed, so a stack that was just "\n"
        // becomes "Georgia" and not an empty string.
        if (stack.empty() || stack[0] == ' ' || stack[0] == '\t' || stack[0] == '\n')
          stack = "Georgia" + stack;
        std::erase(stack, '\n');
      }
    }
    std::string text;
    for (int line = static_cast<int>(random() % 6); line > 0; --line) {
      // About a third of the lines are junk, which puts broken or shared lines next to ones that
      // can match.
      if (random() % 3 == 0) {
        text += pick(kJunk);
      } else {
        text += pick(kSpace);
        text += "font-family:";
        text += pick(kSpace);
        // Four times in five a listed stack is used, as otherwise few lines would match and the
        // comparison would mostly be of unchanged text.
        text +=
            random() % 5 == 0 ? std::string(pick(kStackPieces)) : stacks[random() % stacks.size()];
        text += pick(kSpace);
        if (random() % 2 == 0) text += ';';
        if (random() % 4 == 0) text += pick(kSpace);
      }
      // A quarter of the lines get no line feed and run into the next, which tests the rule that a
      // declaration must fill its line.
      if (random() % 4 != 0) text += '\n';
    }
    SCOPED_TRACE(::testing::Message() << "text: " << ::testing::PrintToString(text)
                                      << "\nstacks: " << ::testing::PrintToString(stacks));
    // The dollar sign in the value must come through literally on both sides.
    ASSERT_EQ(replace_font_stacks(text, stacks, "v$1"), reference_replace(text, stacks, "v$1"));
  }
}

// Stacks too long or too many for any pattern engine to compile.
TEST(ReplaceFontStacks, TakesStacksOfAnyLengthAndNumber) {
  // 6 << 20 is 6,291,456 letters, so the stack alone is about 6 MiB.
  const std::string long_stack = "Georgia, " + std::string(6 << 20, 'a');
  const std::string text = "color: red;\n    font-family: " + long_stack + ";\nx: y";
  EXPECT_EQ(replace_font_stacks(text, {long_stack}, "v"),
            "color: red;\n    font-family: v; /* was font-family: " + long_stack +
                " */ /* tavrel */\nx: y");

  std::vector<std::string> many;
  // Many of these stacks are prefixes of others. "Georgia9" matches the start of "Georgia99999"
  // but leaves "9999" over, so the search has to go on to the full name. "Georgia100000" begins
  // with the listed "Georgia10000" and must still stay, because of its last zero.
  for (int i = 0; i < 100000; ++i) many.push_back("Georgia" + std::to_string(i));
  EXPECT_EQ(replace_font_stacks("font-family: Georgia99999\nfont-family: Georgia100000", many, "v"),
            "font-family: v; /* was font-family: Georgia99999 */ /* tavrel */\n"
            "font-family: Georgia100000");
}

// These pieces are put together into whole inputs and expected outputs. All but the serif ones
// begin with a line feed, so the serif line has to come first.
constexpr std::string_view kSerifLine = "font-family: Georgia, serif;";
constexpr std::string_view kSansLine = "\n    font-family: Arial;";
constexpr std::string_view kMonoLine = "\n    font-family: Courier;";
constexpr std::string_view kOtherLines =
    "\n    font-family: MyFont;\n    font-family: cursive;\n    font-family: Impact;";
// Serif and sans-serif stacks share the base variable, and monospace stacks get one of their own.
constexpr std::string_view kSerifDone =
    "font-family: var(--base-font-family); /* was font-family: Georgia, serif */ /* tavrel */";
constexpr std::string_view kSansDone =
    "\n    font-family: var(--base-font-family); /* was font-family: Arial */ /* tavrel */";
constexpr std::string_view kMonoDone =
    "\n    font-family: var(--monospace-font-family); /* was font-family: Courier */ /* tavrel "
    "*/";

// Nothing is put between the parts, as they bring their own line feeds.
std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

TEST(ApplyFontStackReplacement, FollowsTheTwoModes) {
  using enum FontStackReplacementMode;
  // The cases below hold references to these maps, so the maps have to outlive the table.
  const FontStacks one_serif_one_mono = {{Serif, {"Georgia, serif"}},
                                         {Monospace, {"Courier"}},
                                         {std::nullopt, {"MyFont"}},
                                         {Cursive, {"cursive"}},
                                         {Fantasy, {"Impact"}}};
  const FontStacks serif_and_sans = {{Serif, {"Georgia, serif"}}, {SansSerif, {"Arial"}}};
  // Arial is filed under Serif here on purpose: the decision goes by the map passed in, not by
  // classifying the names again.
  const FontStacks two_serif_one_mono = {{Serif, {"Georgia, serif", "Arial"}},
                                         {Monospace, {"Courier"}}};
  // Consolas does not occur in the input but still counts, so IfOne sees two monospace stacks and
  // leaves Courier alone, while Always replaces it.
  const FontStacks two_mono = {{Monospace, {"Courier", "Consolas"}}};
  const FontStacks none = {{std::nullopt, {"MyFont"}}};
  const std::string input = join({kSerifLine, kSansLine, kMonoLine, kOtherLines});

  struct Case {
    std::string_view name;
    FontStackReplacementMode serif_and_sans, monospace;
    const FontStacks& stacks;
    std::string want;
  };
  // IfOne counts serif and sans-serif together: one of each makes two, and neither is replaced.
  // Monospace is counted separately, so it can be replaced while the other two stay. Unknown,
  // cursive and fantasy stacks are untouched in every mode.
  const Case cases[] = {
      {.name = "if-one replaces single stacks",
       .serif_and_sans = IfOne,
       .monospace = IfOne,
       .stacks = one_serif_one_mono,
       .want = join({kSerifDone, kSansLine, kMonoDone, kOtherLines})},
      {.name = "if-one with serif and sans-serif replaces neither",
       .serif_and_sans = IfOne,
       .monospace = IfOne,
       .stacks = serif_and_sans,
       .want = input},
      {.name = "always replaces both",
       .serif_and_sans = Always,
       .monospace = IfOne,
       .stacks = serif_and_sans,
       .want = join({kSerifDone, kSansDone, kMonoLine, kOtherLines})},
      {.name = "never replaces nothing",
       .serif_and_sans = Never,
       .monospace = Never,
       .stacks = one_serif_one_mono,
       .want = input},
      {.name = "two serif stacks and one monospace",
       .serif_and_sans = IfOne,
       .monospace = IfOne,
       .stacks = two_serif_one_mono,
       .want = join({kSerifLine, kSansLine, kMonoDone, kOtherLines})},
      {.name = "if-one with two monospace stacks",
       .serif_and_sans = IfOne,
       .monospace = IfOne,
       .stacks = two_mono,
       .want = input},
      {.name = "always with two monospace stacks",
       .serif_and_sans = IfOne,
       .monospace = Always,
       .stacks = two_mono,
       .want = join({kSerifLine, kSansLine, kMonoDone, kOtherLines})},
      {.name = "always without serif or sans-serif",
       .serif_and_sans = Always,
       .monospace = Always,
       .stacks = none,
       .want = input},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto changed =
        FontStackReplacement({c.serif_and_sans, c.monospace}, c.stacks).apply(input);
    // apply may return nothing when no line changes, so the input stands in for the result.
    EXPECT_EQ(changed.value_or(input), c.want);
  }
}

TEST(ApplyFontStackReplacement, AStackStartingWithAFaceTheBookEmbedsKeepsItsPlace) {
  using enum FontStackReplacementMode;
  const std::string input = join({kSerifLine, kSansLine, kMonoLine});
  const FontStacks one_serif_one_mono = {{Serif, {"Georgia, serif"}}, {Monospace, {"Courier"}}};
  const FontStacks serif_and_sans = {{Serif, {"Georgia, serif"}}, {SansSerif, {"Arial"}}};
  struct Case {
    std::string_view name;
    FontStackReplacementMode mode;
    const FontStacks& stacks;
    // Families are given in lower case and without quotes, and are compared with the first name of
    // a stack.
    std::set<std::string> kept;
    std::string want;
  };
  // A kept family only exempts its own stack from rewriting. With Georgia kept under Always, Arial
  // is still replaced; under IfOne the two stacks still count as two, so nothing is. Keeping
  // "serif" has no effect, because it is the second name in "Georgia, serif".
  const Case cases[] = {
      {"the one serif stack is the book's face",
       IfOne,
       one_serif_one_mono,
       {"georgia"},
       join({kSerifLine, kSansLine, kMonoDone})},
      {"the monospace one",
       IfOne,
       one_serif_one_mono,
       {"courier"},
       join({kSerifDone, kSansLine, kMonoLine})},
      {"always replaces the others",
       Always,
       serif_and_sans,
       {"georgia"},
       join({kSerifLine, kSansDone, kMonoLine})},
      // The modes still count the kept stack: two stacks are not one.
      {"if-one still sees two stacks", IfOne, serif_and_sans, {"georgia"}, input},
      {"a face later in the stack does not count",
       IfOne,
       one_serif_one_mono,
       {"serif"},
       join({kSerifDone, kSansLine, kMonoDone})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The monospace mode stays IfOne throughout, and the case sets only the mode for serif and
    // sans-serif.
    const auto changed = FontStackReplacement({c.mode, IfOne}, c.stacks, c.kept).apply(input);
    EXPECT_EQ(changed.value_or(input), c.want);
  }
}

}  // namespace
}  // namespace tavrel::css
