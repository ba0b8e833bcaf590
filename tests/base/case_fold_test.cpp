#include "base/case_fold.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(CaseFold, FoldsEveryLetterAndLeavesBytesOfNoCharacterAlone) {
  EXPECT_EQ(fold_case("Dune.EPUB"), fold_case("dune.epub"));
  EXPECT_EQ(fold_case("\xC3\x84rger"), fold_case("\xC3\xA4rger"));  // Ä, ä
  EXPECT_EQ(fold_case("STRASSE"), fold_case("stra\xC3\x9F"
                                            "e"));  // ß folds to ss
  EXPECT_NE(fold_case("a.epub"), fold_case("b.epub"));
  // Not UTF-8: only the ASCII letters are folded, each byte kept.
  EXPECT_EQ(fold_case("A\xFF.EPUB"), "a\xFF.epub");
  EXPECT_NE(fold_case("\xC4"), fold_case("\xE4"));
}

}  // namespace
}  // namespace tavrel
