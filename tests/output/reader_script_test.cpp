/*
 * Checks the size limit of the reader script and how a book's key gets into its text as a JSON
 * string literal. The keys include an end tag, a comment start, a quote, a backslash and U+2028.
 */
#include "output/reader_script.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json_string.h"
#include "output/reader_script_text.h"

namespace tavrel::output {
namespace {

TEST(ReaderScript, IsSmall) { EXPECT_LT(kReaderScriptText.size(), 12u * 1024u); }

TEST(ReaderScriptText, HoldsTheKeyAsDataThatCannotEndItsElement) {
  for (const std::string_view key :
       {std::string_view("urn:uuid:1"), std::string_view("x</script><script>alert(1)</script>"),
        std::string_view("<!--\"\\\n\xE2\x80\xA8")}) {
    SCOPED_TRACE(key);
    const std::string text = reader_script_text(key);
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower.find("</script"), std::string::npos);
    EXPECT_EQ(lower.find("<!--"), std::string::npos);
    // The script, with the key's literal where it names the key.
    std::string want(kReaderScriptText);
    // 15 is the length of TAVREL_BOOK_KEY. Just the first occurrence is replaced, so the script
    // may name it only once.
    want.replace(want.find("TAVREL_BOOK_KEY"), 15, json_string_literal(key));
    EXPECT_EQ(text, want);
  }
}

}  // namespace
}  // namespace tavrel::output
