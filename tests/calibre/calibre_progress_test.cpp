/*
 * Checks how progress lines are told from Calibre's other output, first one line at a time and
 * then in a stream cut at arbitrary points. The stream tests go through `reported`, which feeds
 * the pieces in order to a single CalibreProgress, so a line begun in one piece can end in a later
 * one. The order of the pieces therefore matters, and each call to `reported` starts with no line
 * pending.
 */
#include "calibre/calibre_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel::calibre {
namespace {

TEST(CalibreProgress, WhichLinesAreProgress) {
  struct Case {
    std::string_view line;
    bool progress;
  };
  const Case cases[] = {
      {"1% Converting input to HTML...", true},
      {"34% Running transforms on e-book...", true},
      {"0% x", true},
      {"100% Done", true},
      {"101% x", false},
      {"1000% x", false},
      {"0100% x", false},
      {" 34% x", false},  // not at the line's start
      {"x 34% x", false},
      {"34%x", false},  // no space
      {"34 % x", false},
      {"34% ", false},  // no text
      {"34%", false},
      {"%", false},
      {"", false},
      {"Parsing 50% off.xhtml ...", false},
      {"-1% x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(is_progress_line(c.line), c.progress);
  }
}

// The progress lines that `pieces`, fed in order, report.
std::vector<std::string> reported(const std::vector<std::string>& pieces) {
  CalibreProgress progress;
  std::vector<std::string> out;
  // A piece yields at most one line, so when two progress lines end in the same piece the later
  // one wins: "1% one" and "34% two" fed together report just "34% two".
  for (const std::string& piece : pieces)
    if (auto line = progress.take(piece)) out.push_back(*line);
  return out;
}

TEST(CalibreProgress, WholeLinesFromPiecesOfAnySize) {
  struct Case {
    std::string name;
    std::vector<std::string> pieces;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"one piece",
       {"log\n34% Converting input to HTML...\nmore log\n"},
       {"34% Converting input to HTML..."}},
      {"the last of a piece", {"1% one\n34% two\n"}, {"34% two"}},
      {"the line end on its own", {"34% two", "\n"}, {"34% two"}},
      {"split anywhere", {"3", "4", "% t", "wo\nx\n6", "7% three\n"}, {"34% two", "67% three"}},
      {"not before its line end", {"34% two"}, {}},
      {"CR LF", {"34% two\r\n"}, {"34% two"}},
      {"only at a line's start", {"log 34% two\n", "x", "34% two\n"}, {}},
      {"a piece that starts a line", {"log\n", "34% two\n"}, {"34% two"}},
      {"empty pieces", {"", "34% two", "", "\n", ""}, {"34% two"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reported(c.pieces), c.want);
  }
}

TEST(CalibreProgress, AHugeLineKeepsItsStartOnly) {
  const std::string text(3 * CalibreProgress::kLongestLine, 'x');
  const auto got = reported({"5% ", text, text, "\n", "6% next\n"});
  ASSERT_EQ(got.size(), 2u);
  // What is stored of a line is at most kLongestLine characters. "5% " fills three of them, so
  // kLongestLine - 3 of the x's follow. The rest is dropped, yet the line end still closes the
  // line.
  EXPECT_EQ(got[0], "5% " + text.substr(0, CalibreProgress::kLongestLine - 3));
  EXPECT_EQ(got[1], "6% next");
  // A long log line does not hide the progress line after it.
  EXPECT_EQ(reported({text, "\n7% after\n"}), std::vector<std::string>{"7% after"});
}

}  // namespace
}  // namespace tavrel::calibre
