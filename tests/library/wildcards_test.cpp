/*
 * Checks the expansion of wildcards in arguments that name books. wildcard_match decides one name
 * against one pattern, has_wildcard tells whether an argument holds a pattern at all, and
 * expand_wildcards walks a path component by component and returns the matching paths. The
 * matching cases are plain strings; the expansion runs on a small tree in a scratch folder.
 */
#include "library/wildcards.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scratch_dir.h"

namespace tavrel::library {
namespace {

TEST(Wildcards, MatchAsAShellDoes) {
  struct Case {
    std::string_view pattern;
    std::string_view name;
    bool fold;
    bool want;
  };
  // A question mark takes one character, not one byte, and a star may take none or many. In
  // aXbYbZc the second star can take "YbZ", whereas aXbYc! fails because the pattern has to reach
  // the end of the name. With fold set, case is ignored beyond ASCII too.
  const Case cases[] = {
      {"*.epub", "a.epub", false, true},
      {"*.epub", "a.epub.html", false, false},
      {"*.epub", ".epub", false, false},  // a hidden name needs a pattern that says so
      {"*.epub", ".hidden.epub", false, false},
      {".*.epub", ".hidden.epub", false, true},
      {"*", "", false, true},
      {"*", "anything", false, true},
      {"?", "a", false, true},
      {"?", "", false, false},
      {"?", "ab", false, false},
      {"?.epub", "\xC3\xA9.epub", false, true},  // one character, two bytes
      {"???.epub", "\xC3\xA9.epub", false, false},
      {"a*b*c", "aXbYbZc", false, true},
      {"a*b*c", "aXbYc!", false, false},
      {"*.EPUB", "a.epub", false, false},
      {"*.EPUB", "a.epub", true, true},
      {"\xC3\x84*", "\xC3\xA4rger.epub", true, true},  // Ä and ä
      {"book.epub", "book.epub", false, true},
      {"b?ok*", "book.epub", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pattern << " " << c.name << " " << c.fold);
    EXPECT_EQ(wildcard_match(c.pattern, c.name, c.fold), c.want);
  }
  EXPECT_TRUE(has_wildcard("*.epub"));
  EXPECT_TRUE(has_wildcard("b?ok"));
  // A backslash does not make an argument a pattern, so a Windows path stays a plain name.
  EXPECT_FALSE(has_wildcard("C:\\Books\\a.epub"));
}

TEST(Wildcards, ExpandEachComponentInByteOrder) {
  testing::ScratchDir dir;
  for (const char* folder : {"Books/SF", "Books/Old", "Books/x.epub.d"})
    std::filesystem::create_directories(dir.path() / folder);
  // b.epub is written before a.epub, so a sorted result cannot come from the order of creation.
  // The hidden .h.epub must stay out of the results below.
  for (const char* file : {"Books/b.epub", "Books/a.epub", "Books/.h.epub", "Books/c.mobi",
                           "Books/SF/d.epub", "Books/Old/e.epub", "Books/SF/f.txt"})
    dir.write(file, "x");
  const std::string root = dir.path().string() + "/";
  using Paths = std::vector<std::filesystem::path>;
  EXPECT_EQ(expand_wildcards(root + "Books/*.epub", false),
            (Paths{root + "Books/a.epub", root + "Books/b.epub"}));
  // A folder's wildcard matches folders only.
  EXPECT_EQ(expand_wildcards(root + "Books/*/*.epub", false),
            (Paths{root + "Books/Old/e.epub", root + "Books/SF/d.epub"}));
  // The last component matches folders too, as a shell's does.
  EXPECT_EQ(expand_wildcards(root + "Books/?.*", false),
            (Paths{root + "Books/a.epub", root + "Books/b.epub", root + "Books/c.mobi",
                   root + "Books/x.epub.d"}));
  EXPECT_EQ(expand_wildcards(root + "Books/*.EPUB", true),
            (Paths{root + "Books/a.epub", root + "Books/b.epub"}));
  // Nothing matched, or nothing to match: the argument as it was given.
  EXPECT_EQ(expand_wildcards(root + "Books/*.azw3", false), (Paths{root + "Books/*.azw3"}));
  EXPECT_EQ(expand_wildcards(root + "Books/a.epub", false), (Paths{root + "Books/a.epub"}));
  // A folder that does not exist is no error here: the argument comes back unchanged, for whoever
  // opens it to report.
  EXPECT_EQ(expand_wildcards(root + "Nowhere/*.epub", false), (Paths{root + "Nowhere/*.epub"}));
}

}  // namespace
}  // namespace tavrel::library
