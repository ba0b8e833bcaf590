/*
 * Checks write_raised_to_minimum, which takes the value of a font-size or line-height declaration
 * and appends a new declaration whose max() keeps it from falling below a CSS variable. The value
 * is first separated from its priority and from a comment left open, and size keywords are turned
 * into numbers or lengths. What remains goes into max(), and the other parts are put back behind
 * it. The function reports whether it wrote anything.
 */
#include "css/minimums.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel::css {
namespace {

TEST(RaisedToMinimum, GivesADeclarationTheBrowserKeepsWhateverTheValue) {
  struct Case {
    std::string_view name;
    Minimum minimum;
    std::string_view value;
    std::string_view want;  // empty: the book's line stays
  };
  // Order matters in the output: "larger !important" becomes max(1.2em, ...), then the priority,
  // the semicolon, a comment with the old keyword and last the marker. Relative keywords use em,
  // which in font-size refers to the parent's size, while absolute ones use rem. "inherit" and
  // "initial" are CSS-wide keywords that must stand alone as a value, so they are written back
  // without max(). Whether a keyword is known depends on the property: "normal" becomes 1.2 for
  // line-height but is treated as unknown for font-size.
  const Case cases[] = {
      {"length as written", Minimum::FontSize, "1.2em ",
       "font-size: max(1.2em , var(--min-font-size)); /* tavrel */"},
      {"number", Minimum::LineHeight, "1.4",
       "line-height: max(1.4, var(--min-line-height)); /* tavrel */"},
      {"signed and dotted", Minimum::FontSize, "+.9em",
       "font-size: max(+.9em, var(--min-font-size)); /* tavrel */"},
      {"calc", Minimum::FontSize, "calc(1em + 2px)",
       "font-size: max(calc(1em + 2px), var(--min-font-size)); /* tavrel */"},
      {"closed comment kept inside", Minimum::FontSize, "2em /* big */",
       "font-size: max(2em /* big */, var(--min-font-size)); /* tavrel */"},
      // The priority is no part of a value: inside max() it made the whole
      // declaration invalid.
      {"priority after the max", Minimum::FontSize, "2em !important",
       "font-size: max(2em, var(--min-font-size)) !important; /* tavrel */"},
      {"priority without spaces, any case", Minimum::LineHeight, "1.1!IMPORTANT",
       "line-height: max(1.1, var(--min-line-height)) !important; /* tavrel */"},
      {"spaced priority", Minimum::FontSize, "2em ! important ",
       "font-size: max(2em, var(--min-font-size)) !important; /* tavrel */"},
      // Keywords are no lengths: max() cannot take them.
      {"absolute size keyword", Minimum::FontSize, "x-large",
       "font-size: max(1.5rem, var(--min-font-size)); /* was font-size: x-large */ /* tavrel */"},
      {"keyword in capitals", Minimum::FontSize, "XX-Small",
       "font-size: max(0.6rem, var(--min-font-size)); /* was font-size: XX-Small */ /* tavrel */"},
      {"relative size keyword", Minimum::FontSize, "smaller",
       "font-size: max(calc(1em / 1.2), var(--min-font-size)); /* was font-size: smaller */ "
       "/* tavrel */"},
      {"normal line height", Minimum::LineHeight, "normal",
       "line-height: max(1.2, var(--min-line-height)); /* was line-height: normal */ /* tavrel */"},
      {"keyword with priority", Minimum::FontSize, "larger !important",
       "font-size: max(1.2em, var(--min-font-size)) !important; /* was font-size: larger */ "
       "/* tavrel */"},
      {"inherit stays", Minimum::FontSize, "inherit", "font-size: inherit; /* tavrel */"},
      {"initial with priority", Minimum::LineHeight, "initial !important",
       "line-height: initial !important; /* tavrel */"},
      {"unknown value: the book's first", Minimum::FontSize, "math",
       "font-size: math; font-size: max(math, var(--min-font-size)); /* tavrel */"},
      {"normal is no font size", Minimum::FontSize, "normal",
       "font-size: normal; font-size: max(normal, var(--min-font-size)); /* tavrel */"},
      // A comment that goes on on the next line stays after the declaration,
      // where the marker cannot close it early.
      {"comment left open", Minimum::FontSize, "2em /* the title,",
       "font-size: max(2em, var(--min-font-size)); /* tavrel */ /* the title,"},
      {"keyword and open comment", Minimum::LineHeight, "normal /* was 1.2",
       "line-height: max(1.2, var(--min-line-height)); /* was line-height: normal */ /* tavrel */ "
       "/* was 1.2"},
      {"only a comment", Minimum::FontSize, "/* none */", ""},
      {"only an open comment", Minimum::FontSize, "/* to be", ""},
      {"only a priority", Minimum::FontSize, "!important", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The buffer starts with a character of its own, to show that the function appends and does
    // not overwrite.
    std::string out = "x";
    const bool written = write_raised_to_minimum("  ", c.minimum, c.value, out);
    // An empty expectation stands for a value with nothing in it but a comment or a priority. The
    // function must then return false and leave the buffer as it was, so that the caller can keep
    // the original line.
    if (c.want.empty()) {
      EXPECT_FALSE(written);
      EXPECT_EQ(out, "x");
    } else {
      EXPECT_TRUE(written);
      // The two spaces are the indentation passed in, which has to come before the declaration.
      EXPECT_EQ(out, "x  " + std::string(c.want));
    }
  }
}

}  // namespace
}  // namespace tavrel::css
