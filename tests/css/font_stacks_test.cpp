#include "css/font_stacks.h"

#include <gtest/gtest.h>

namespace tavrel::css {
namespace {

using enum FontClass;

TEST(CollectFontStacks, GroupsDistinctStacksByClass) {
  struct Case {
    std::string_view name, stylesheet;
    FontStacks want;
  };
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(replace_font_stacks(c.text, c.stacks, "v"), c.want);
  }
}

constexpr std::string_view kSerifLine = "font-family: Georgia, serif;";
constexpr std::string_view kSansLine = "\n    font-family: Arial;";
constexpr std::string_view kMonoLine = "\n    font-family: Courier;";
constexpr std::string_view kOtherLines =
    "\n    font-family: MyFont;\n    font-family: cursive;\n    font-family: Impact;";
constexpr std::string_view kSerifDone =
    "font-family: var(--base-font-family); /* was font-family: Georgia, serif */ /* tavrel */";
constexpr std::string_view kSansDone =
    "\n    font-family: var(--base-font-family); /* was font-family: Arial */ /* tavrel */";
constexpr std::string_view kMonoDone =
    "\n    font-family: var(--monospace-font-family); /* was font-family: Courier */ /* tavrel "
    "*/";

std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

TEST(ApplyFontStackReplacement, FollowsTheTwoModes) {
  using enum FontStackReplacementMode;
  const FontStacks one_serif_one_mono = {{Serif, {"Georgia, serif"}},
                                         {Monospace, {"Courier"}},
                                         {std::nullopt, {"MyFont"}},
                                         {Cursive, {"cursive"}},
                                         {Fantasy, {"Impact"}}};
  const FontStacks serif_and_sans = {{Serif, {"Georgia, serif"}}, {SansSerif, {"Arial"}}};
  const FontStacks two_serif_one_mono = {{Serif, {"Georgia, serif", "Arial"}},
                                         {Monospace, {"Courier"}}};
  const FontStacks two_mono = {{Monospace, {"Courier", "Consolas"}}};
  const FontStacks none = {{std::nullopt, {"MyFont"}}};
  const std::string input = join({kSerifLine, kSansLine, kMonoLine, kOtherLines});

  struct Case {
    std::string_view name;
    FontStackReplacementMode serif_and_sans, monospace;
    const FontStacks& stacks;
    std::string want;
  };
  const Case cases[] = {
      {"if-one replaces single stacks", IfOne, IfOne, one_serif_one_mono,
       join({kSerifDone, kSansLine, kMonoDone, kOtherLines})},
      {"if-one with serif and sans-serif replaces neither", IfOne, IfOne, serif_and_sans, input},
      {"always replaces both", Always, IfOne, serif_and_sans,
       join({kSerifDone, kSansDone, kMonoLine, kOtherLines})},
      {"never replaces nothing", Never, Never, one_serif_one_mono, input},
      {"two serif stacks and one monospace", IfOne, IfOne, two_serif_one_mono,
       join({kSerifLine, kSansLine, kMonoDone, kOtherLines})},
      {"if-one with two monospace stacks", IfOne, IfOne, two_mono, input},
      {"always with two monospace stacks", IfOne, Always, two_mono,
       join({kSerifLine, kSansLine, kMonoDone, kOtherLines})},
      {"always without serif or sans-serif", Always, Always, none, input},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConvertCommand options;
    options.replace_serif_and_sans_serif = c.serif_and_sans;
    options.replace_monospace = c.monospace;
    EXPECT_EQ(apply_font_stack_replacement(input, options, c.stacks), c.want);
  }
}

}  // namespace
}  // namespace tavrel::css
