/*
 * Holds write_raised_to_minimum and size_kind to tables of CSS values. The first writes a
 * font-size or line-height as a max() of the book's value and a minimum kept in a variable, or
 * refuses; the second sorts a value into number, length or unknown. The kinds matter because max()
 * takes arguments of one type, so a bare 1.4 cannot stand beside 24px. One table covers what is
 * written or refused, one how a line height is matched to its minimum, one the sorting.
 */
#include "css/minimums.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel::css {
namespace {

constexpr SizeKind kNumber = SizeKind::Number;
constexpr SizeKind kLength = SizeKind::Length;

// The value comes without property name or semicolon, and the writer adds both. It keeps the
// value's own spacing, so `1.2em ` with its trailing space gives `max(1.2em , ...)`.
TEST(RaisedToMinimum, GivesADeclarationTheBrowserKeepsWhateverTheValue) {
  struct Case {
    std::string_view name;
    Minimum minimum;
    std::string_view value;
    std::string_view want;  // empty: the book's line stays
    // Last and with a default, so the font-size rows can leave it out. The line-height rows must
    // name a kind: against a length, the 1.4 of the second row would be written as 1.4em.
    SizeKind minimum_kind = kLength;
  };
  // The rem figures are the pixel size over 16: small is 13 / 16 = 0.8125rem, large 18 / 16 =
  // 1.125rem, and 1.5rem for x-large is 24px. In rem they do not depend on the parent's size,
  // while `smaller` and `larger` do and are therefore written in em.
  const Case cases[] = {
      {"length as written", Minimum::FontSize, "1.2em ",
       "font-size: max(1.2em , var(--min-font-size)); /* tavrel */"},
      {"number", Minimum::LineHeight, "1.4",
       "line-height: max(1.4, var(--min-line-height)); /* tavrel */", kNumber},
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
       "line-height: max(1.1, var(--min-line-height)) !important; /* tavrel */", kNumber},
      {"spaced priority", Minimum::FontSize, "2em ! important ",
       "font-size: max(2em, var(--min-font-size)) !important; /* tavrel */"},
      // Keywords are no lengths: max() cannot take them. The sizes are the
      // browsers' own for a medium of 16px: small 13px, large 18px.
      {"absolute size keyword", Minimum::FontSize, "x-large",
       "font-size: max(1.5rem, var(--min-font-size)); /* was font-size: x-large */ /* tavrel */"},
      {"keyword in capitals", Minimum::FontSize, "XX-Small",
       "font-size: max(0.5625rem, var(--min-font-size)); /* was font-size: XX-Small */ "
       "/* tavrel */"},
      {"small", Minimum::FontSize, "small",
       "font-size: max(0.8125rem, var(--min-font-size)); /* was font-size: small */ /* tavrel */"},
      {"large", Minimum::FontSize, "large",
       "font-size: max(1.125rem, var(--min-font-size)); /* was font-size: large */ /* tavrel */"},
      {"xxx-large", Minimum::FontSize, "xxx-large",
       "font-size: max(3rem, var(--min-font-size)); /* was font-size: xxx-large */ /* tavrel */"},
      {"relative size keyword", Minimum::FontSize, "smaller",
       "font-size: max(calc(1em / 1.2), var(--min-font-size)); /* was font-size: smaller */ "
       "/* tavrel */"},
      {"normal line height", Minimum::LineHeight, "normal",
       "line-height: max(1.2, var(--min-line-height)); /* was line-height: normal */ /* tavrel */",
       kNumber},
      {"keyword with priority", Minimum::FontSize, "larger !important",
       "font-size: max(1.2em, var(--min-font-size)) !important; /* was font-size: larger */ "
       "/* tavrel */"},
      {"inherit stays", Minimum::FontSize, "inherit", "font-size: inherit; /* tavrel */"},
      {"initial with priority", Minimum::LineHeight, "initial !important",
       "line-height: initial !important; /* tavrel */", kNumber},
      // What max() cannot take keeps the book's declaration alone: a second,
      // max() one would hold a variable, so the browser would keep it and
      // find it invalid only when it computes it, and the element would
      // inherit.
      {"unknown keyword", Minimum::FontSize, "-webkit-xxx-large", ""},
      {"unknown function", Minimum::FontSize, "math", ""},
      {"normal is no font size", Minimum::FontSize, "normal", ""},
      {"a variable may be either kind", Minimum::LineHeight, "var(--leading)", "", kNumber},
      {"calc over a variable", Minimum::FontSize, "calc(var(--x) * 2)", ""},
      {"a number is no font size", Minimum::FontSize, "0", ""},
      {"minimum of unknown kind", Minimum::LineHeight, "1.5", "", SizeKind::Unknown},
      // A comment that goes on on the next line stays after the declaration,
      // where the marker cannot close it early.
      {"comment left open", Minimum::FontSize, "2em /* the title,",
       "font-size: max(2em, var(--min-font-size)); /* tavrel */ /* the title,"},
      {"keyword and open comment", Minimum::LineHeight, "normal /* was 1.2",
       "line-height: max(1.2, var(--min-line-height)); /* was line-height: normal */ /* tavrel */ "
       "/* was 1.2",
       kNumber},
      {"only a comment", Minimum::FontSize, "/* none */", ""},
      {"only an open comment", Minimum::FontSize, "/* to be", ""},
      {"only a priority", Minimum::FontSize, "!important", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Text already in the output shows that the writer appends and does not assign.
    std::string out = "x";
    const bool written = write_raised_to_minimum("  ", c.minimum, c.value, c.minimum_kind, out);
    // Empty stands for a refusal. `inherit` and `initial` are no refusals: they are written back
    // without a max(), but with the marker, and count as written.
    if (c.want.empty()) {
      EXPECT_FALSE(written);
      // A refusal must leave not even the indentation behind, or a caller that then copies the
      // book's line would indent it twice.
      EXPECT_EQ(out, "x");
    } else {
      EXPECT_TRUE(written);
      // The two spaces are the indentation passed in. No line feed follows the declaration, so
      // ending the line is left to the caller.
      EXPECT_EQ(out, "x  " + std::string(c.want));
    }
  }
}

// A line height and its minimum meet in max() as values of one kind: a
// number against a number, else both as lengths, a number N as N times 1em.
TEST(RaisedToMinimum, LineHeightMeetsItsMinimumInOneKind) {
  struct Case {
    std::string_view value;
    // Decides which side is converted. With a number as minimum, a length value stays and the
    // variable is multiplied by 1em; with a length as minimum, a number value gets the em.
    SizeKind minimum_kind;
    std::string_view want;
  };
  const Case cases[] = {
      {"2.5", kNumber, "max(2.5, var(--min-line-height));"},
      {"1.5em", kNumber, "max(1.5em, calc(var(--min-line-height) * 1em));"},
      {"133%", kNumber, "max(133%, calc(var(--min-line-height) * 1em));"},
      {"24px !important", kNumber, "max(24px, calc(var(--min-line-height) * 1em)) !important;"},
      {"calc(1em + 4px)", kNumber, "max(calc(1em + 4px), calc(var(--min-line-height) * 1em));"},
      {"calc(2 * 1.25)", kNumber, "max(calc(2 * 1.25), var(--min-line-height));"},
      {"2.5", kLength, "max(2.5em, var(--min-line-height));"},
      {"+.5e1", kLength, "max(+.5e1em, var(--min-line-height));"},
      {"2 /* double */", kLength, "max(calc(2 /* double */ * 1em), var(--min-line-height));"},
      {"calc(2 * 1.25)", kLength, "max(calc(calc(2 * 1.25) * 1em), var(--min-line-height));"},
      {"1.5em", kLength, "max(1.5em, var(--min-line-height));"},
      {"133%", kLength, "max(133%, var(--min-line-height));"},
      {"normal", kLength, "max(1.2em, var(--min-line-height));"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string out;
    // Every row here must be written, so a refusal ends the test at once; there would be no text
    // to compare.
    ASSERT_TRUE(write_raised_to_minimum("", Minimum::LineHeight, c.value, c.minimum_kind, out));
    const std::string want = "line-height: " + std::string(c.want);
    // Only the start is compared, up to the semicolon, because the comments behind it are the
    // first test's concern. An output shorter than the wanted text makes substr return what there
    // is, which fails the comparison without an exception.
    EXPECT_EQ(out.substr(0, want.size()), want);
  }
}

// Unknown is the answer both for values that only the page can settle, such as a var(), and for
// text that is no single size.
TEST(SizeKind, TellsNumbersFromLengthsAndWhatOnlyThePageKnows) {
  struct Case {
    std::string_view value;
    SizeKind want;
  };
  // A percentage counts as a length. The exponent must be read before the unit, so `2e1px` is 20px
  // and no number. One var() makes a whole calc() Unknown, even when it is multiplied by 1em.
  // `normal` is Unknown too, though write_raised_to_minimum accepts it as a line height, since
  // only its replacement 1.2 has a kind.
  const Case cases[] = {
      {"1.53333333", kNumber},
      {" 2 ", kNumber},
      {"-.5", kNumber},
      {"1e3", kNumber},
      {"0", kNumber},
      {"24px", kLength},
      {"1.5em", kLength},
      {"133%", kLength},
      {"2e1px", kLength},
      {"calc(1.2 * 1.1)", kNumber},
      {"CALC(1em + 2px)", kLength},
      {"clamp(1, 1.5, 2)", kNumber},
      {"max(1.5em, 20px)", kLength},
      {"calc(-1em)", kLength},
      {"calc(2 * pi)", kNumber},
      {"var(--x)", SizeKind::Unknown},
      {"calc(var(--x) * 1em)", SizeKind::Unknown},
      {"normal", SizeKind::Unknown},
      {"1.5 2", SizeKind::Unknown},
      {"1.5em)", SizeKind::Unknown},
      {"", SizeKind::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(size_kind(c.value), c.want);
  }
}

}  // namespace
}  // namespace tavrel::css
