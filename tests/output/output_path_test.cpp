/*
 * Checks the HTML output path that derive_output_path builds from an input path, or takes over
 * from the caller when one is given.
 */
#include "output/output_path.h"

#include <gtest/gtest.h>

namespace tavrel::output {
namespace {

TEST(OutputPath, AppendsHtmlOrReplacesTheExtension) {
  struct Case {
    std::string_view name, input;
    bool remove_ext;
    std::string_view want;
  };
  // With remove_ext set, a name that has no extension still gains the suffix: ".." plus ".html"
  // gives "...html".
  const Case cases[] = {
      {"appended", "books/a.epub", false, "books/a.epub.html"},
      {"appended, bare name", "a.epub", false, "a.epub.html"},
      {"replaced", "books/a.epub", true, "books/a.html"},
      {"last dot decides", "a.tar.epub", true, "a.tar.html"},
      {"no extension", "README", true, "README.html"},
      {"leading dot is no extension", ".epub", true, ".epub.html"},
      {"hidden file", "dir/.hidden", true, "dir/.hidden.html"},
      {"dot-dot has none", "..", true, "...html"},
      {"dot in a directory only", "my.books/README", true, "my.books/README.html"},
      {"trailing dot", "a.", true, "a.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // native() compares the exact characters, whereas path equality would accept "a//b" for "a/b".
    EXPECT_EQ(derive_output_path(std::string(c.input), std::nullopt, c.remove_ext).native(),
              c.want);
  }
}

TEST(OutputPath, GivenPathIsUsedUnchanged) {
  // Normalising would turn this path into "y.html".
  EXPECT_EQ(derive_output_path("a.epub", "./x/../y.html", true).native(), "./x/../y.html");
}

}  // namespace
}  // namespace tavrel::output
