/*
 * Checks how an earlier output of the program is recognised by its first bytes. is_output_start
 * gets the start of a file and accepts the fixed opening that the program writes, with its few
 * permitted variations: the charset declaration may be absent, and a language and a direction may
 * stand on the html element.
 */
#include "output/document_start.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel::output {
namespace {

// The text stops at the space before the version number, so what follows it does not matter and
// outputs of any version are recognised.
constexpr std::string_view kComment = "<!--\n\tebook converted to HTML with tavrel ";

TEST(IsOutputStart, RecognisesOutputsOfEveryVersionAndNothingElse) {
  struct Case {
    std::string_view name;
    std::string start;
    bool output;
  };
  const std::string doctype = "<!DOCTYPE html>\n";
  const std::string charset = "<meta charset=\"utf-8\">";
  // The refused starts each differ from an accepted one in a single place. Direction before
  // language, "en_US" with an underscore or "auto" as a direction is enough, as is the comment
  // without its last space.
  const Case cases[] = {
      {"an earlier version's", doctype + "<html><head>" + std::string(kComment) + "0.7.2", true},
      {"charset, no language", doctype + "<html><head>" + charset + std::string(kComment), true},
      {"language", doctype + "<html lang=\"de\"><head>" + charset + std::string(kComment), true},
      {"direction", doctype + "<html dir=\"rtl\"><head>" + charset + std::string(kComment), true},
      {"both",
       doctype + "<html lang=\"ar-EG\" dir=\"rtl\"><head>" + charset + std::string(kComment), true},
      {"the comment's space missing",
       doctype + "<html><head>" + charset + std::string(kComment.substr(0, kComment.size() - 1)) +
           "\n",
       false},
      {"attributes in the other order",
       doctype + "<html dir=\"rtl\" lang=\"ar\"><head>" + charset + std::string(kComment), false},
      {"a language tag that no output writes",
       doctype + "<html lang=\"en_US\"><head>" + charset + std::string(kComment), false},
      {"a direction that no output writes",
       doctype + "<html dir=\"auto\"><head>" + charset + std::string(kComment), false},
      {"another attribute", doctype + "<html class=\"x\"><head>" + std::string(kComment), false},
      {"another comment", doctype + "<html><head>" + charset + "<!-- ebook -->", false},
      {"no document type line", "<html><head>" + charset + std::string(kComment), false},
      {"an unclosed language value", doctype + "<html lang=\"de><head>" + std::string(kComment),
       false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_output_start(c.start), c.output);
  }
}

}  // namespace
}  // namespace tavrel::output
