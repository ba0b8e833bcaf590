/*
 * Checks derive_output_path as driven by a ConvertCommand: the path is derived from the ebook
 * path, or taken from output_path when that is set.
 */
#include "pipeline/output_path.h"

#include <gtest/gtest.h>

namespace tavrel::pipeline {
namespace {

TEST(OutputPath, AppendsHtmlOrReplacesTheExtension) {
  struct Case {
    std::string_view name, input;
    bool remove_ext;
    std::string_view want;
  };
  // The extension starts at the last dot of the file name unless that dot leads the name, so dots
  // in directories do not count.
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
    // Fresh options for each case leave output_path unset, which is what selects the derived name.
    ConvertCommand options;
    options.ebook_path = std::string(c.input);
    options.remove_ebook_ext = c.remove_ext;
    EXPECT_EQ(derive_output_path(options).native(), c.want);
  }
}

TEST(OutputPath, GivenPathIsUsedUnchanged) {
  ConvertCommand options;
  options.ebook_path = "a.epub";
  // Set on purpose: removing the extension must have no effect on a path that was given.
  options.remove_ebook_ext = true;
  options.output_path = "./x/../y.html";
  EXPECT_EQ(derive_output_path(options).native(), "./x/../y.html");
}

}  // namespace
}  // namespace tavrel::pipeline
