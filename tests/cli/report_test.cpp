/*
 * Checks the text format_report makes of an Error and its chain of causes. Without a cause there
 * is a single line, one cause is indented without a number, and several are numbered from 0.
 * Further lines of a message are indented to stand under its first.
 */
#include <gtest/gtest.h>

#include "cli/entry.h"

namespace tavrel {
namespace {

TEST(Report, LaysOutTheChainByNumberOfCauses) {
  struct Case {
    std::string_view name;
    Error error;
    std::string_view want;
  };
  const Case cases[] = {
      {"no cause", Error("top"), "Error: top\n"},
      {"one cause", Error("top", Error("only")), "Error: top\n\nCaused by:\n    only\n"},
      {"two causes", Error("top", Error("first", Error("second"))),
       "Error: top\n\nCaused by:\n    0: first\n    1: second\n"},
      {"eleven causes are right-aligned",
       [] {
         // The chain is built from the inside out: c10 is the innermost, the loop wraps c9 down to
         // c0 around it, and "top" comes last. That makes eleven causes, so the last number, 10,
         // has two digits.
         Error e("c10");
         for (int i = 9; i >= 0; --i) e = Error("c" + std::to_string(i), e);
         return Error("top", e);
       }(),
       "Error: top\n\nCaused by:\n    0: c0\n    1: c1\n    2: c2\n    3: c3\n    4: c4\n    5: "
       "c5\n    6: c6\n    7: c7\n    8: c8\n    9: c9\n   10: c10\n"},
      {"multi-line sole cause", Error("top", Error("a\n\nb")),
       "Error: top\n\nCaused by:\n    a\n    \n    b\n"},
      {"multi-line among several", Error("top", Error("a\nb", Error("c"))),
       "Error: top\n\nCaused by:\n    0: a\n       b\n    1: c\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_report(c.error), c.want);
  }
}

}  // namespace
}  // namespace tavrel
