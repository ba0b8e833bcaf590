/*
 * Checks the table that assigns font names to five classes and the lookup that classifies a whole
 * font-family value with it. The first two tests compare the source lists with the table built
 * from them, the third covers the lower-casing that forms the keys, and the last runs
 * classify_font_stack on many spellings. A name has to match a key completely, so most surprising
 * results come from what is or is not stripped before the lookup.
 */
#include "css/font_classes.h"

#include <gtest/gtest.h>

namespace tavrel::css {
namespace {

TEST(FontNameTable, HoldsTheFiveListsWithTheirCounts) {
  struct Want {
    FontClass font_class;
    std::size_t count;
  };
  // The lists are compared by position, so their order matters as well as their sizes.
  const Want want[] = {{FontClass::Serif, 90},
                       {FontClass::SansSerif, 80},
                       {FontClass::Monospace, 22},
                       {FontClass::Fantasy, 10},
                       {FontClass::Cursive, 13}};
  const auto lists = font_name_lists();
  ASSERT_EQ(lists.size(), std::size(want));
  for (std::size_t i = 0; i < lists.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lists[i].font_class, want[i].font_class);
    EXPECT_EQ(lists[i].names.size(), want[i].count);
  }
  // 90 + 80 + 22 + 10 + 13 = 215: the table is as large as all lists together, so no two names may
  // share a lower-case key. A duplicate would make it smaller.
  EXPECT_EQ(font_name_table().size(), 215u);
}

TEST(FontNameTable, KeysEveryNameByItsLowerCaseFormToItsOwnClass) {
  for (const FontNameList& list : font_name_lists()) {
    for (std::string_view name : list.names) {
      SCOPED_TRACE(name);
      auto it = font_name_table().find(unicode_lower(name));
      // This has to stop the test, because the next line dereferences the iterator.
      ASSERT_NE(it, font_name_table().end());
      EXPECT_EQ(it->second, list.font_class);
    }
  }
}

TEST(FontNameTable, UsesTheFullUnicodeLowerCaseMapping) {
  EXPECT_EQ(unicode_lower("TIMES New Roman"), "times new roman");
  // Full-width Latin letters have lower-case forms of their own, while the katakana have no case
  // and stay as they are. Lower-casing ASCII alone would miss such names.
  EXPECT_EQ(unicode_lower("\uff2d\uff33 \uff30\u30b4\u30b7\u30c3\u30af"),
            "\uff4d\uff53 \uff50\u30b4\u30b7\u30c3\u30af");
  // U+0130 lower-cases to two characters under the full mapping.
  EXPECT_EQ(unicode_lower("\u0130"), "i\u0307");
  EXPECT_TRUE(font_name_table().contains("\uff4d\uff53 \uff50\u30b4\u30b7\u30c3\u30af"));
}

TEST(ClassifyFontStack, FirstKnownNameDecides) {
  struct Case {
    std::string_view name, stack;
    std::optional<FontClass> want;
  };
  const Case cases[] = {
      {"first name known", "Georgia, serif", FontClass::Serif},
      {"quoted monospace name before a serif keyword", "\"Courier New\", serif",
       FontClass::Monospace},
      {"keyword after an unknown name", "MyBookFont, sans-serif", FontClass::SansSerif},
      {"unknown name alone", "MyBookFont", std::nullopt},
      {"empty stack", "", std::nullopt},
      {"white space only", " \t\u00a0\u3000", std::nullopt},
      {"upper case", "TIMES NEW ROMAN", FontClass::Serif},
      {"lower case", "times new roman", FontClass::Serif},
      {"apostrophes", "'Times New Roman'", FontClass::Serif},
      {"quotation marks", "\"Times New Roman\"", FontClass::Serif},
      {"two spaces inside", "Times  New Roman", std::nullopt},
      {"css escapes for spaces", "Times\\ New\\ Roman", std::nullopt},
      {"whole names only", "Arial Black", std::nullopt},
      {"sans serif with a space", "sans serif", FontClass::SansSerif},
      {"full-width capitals", "\"\uff2d\uff33 \uff30\u30b4\u30b7\u30c3\u30af\"",
       FontClass::SansSerif},
      {"full-width small letters", "\uff4d\uff53 \uff50\u30b4\u30b7\u30c3\u30af",
       FontClass::SansSerif},
      {"KaiTi", "KaiTi", FontClass::SansSerif},
      {"STKai", "STKai", FontClass::Serif},
      {"American Typewriter", "American Typewriter", FontClass::Serif},
      {"Traveling _Typewriter", "Traveling _Typewriter", FontClass::Serif},
      {"Andale Mono", "Andale Mono", FontClass::Monospace},
      {"Comic Sans MS", "Comic Sans MS", FontClass::Cursive},
      {"Impact", "Impact", FontClass::Fantasy},
      {"name with parentheses", "Times (T1)", FontClass::Serif},
      {"empty pieces match nothing", ",, ,serif,", FontClass::Serif},
      {"white space of the whole stack is trimmed", "\u3000\nGeorgia\u00a0", FontClass::Serif},
      {"other white space at a name's ends stays", "Foo,\u00a0Georgia", std::nullopt},
      {"tabs and quotes at a name's ends go", "Foo,\t'\"Georgia\"' ", FontClass::Serif},
      {"quote inside a name stays", "Geor'gia", std::nullopt},
      {"priority flag spoils the name", "Georgia !important", std::nullopt},
      {"trailing space before the semicolon", "Georgia ", FontClass::Serif},
      {"not a generic keyword of the table", "emoji, math", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(classify_font_stack(c.stack), c.want);
  }
}

}  // namespace
}  // namespace tavrel::css
