/*
 * Checks which language and text direction mobi_language takes from a MOBI book's EXTH records,
 * and that damaged or foreign files give an empty result. mobi_record lays out a first record,
 * palmdb_file wraps it into a file, and language_of reads that file from memory. The damaged cases
 * start from a well-formed record and overwrite one length field at a fixed offset, so they depend
 * on the layout mobi_record writes.
 */
#include "screening/mobi_language.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "screening/palmdb_fixture.h"

namespace tavrel::screening {
namespace {

using testing::palmdb_file;
using testing::put_big_endian;

// A first record with a MOBI header of 232 bytes and, when `exth_flag`, an
// EXTH header of `records` (type, data) after it.
std::string mobi_record(const std::vector<std::pair<std::uint32_t, std::string>>& records,
                        bool exth_flag = true) {
  std::string record(16 + 232, '\0');
  record.replace(16, 4, "MOBI");
  // The length counts from "MOBI" at byte 16, which puts the EXTH header at 16 + 232 = 248.
  put_big_endian(record, 20, 232, 4);
  // The two values differ in bit 0x40 alone, the one that announces an EXTH header.
  put_big_endian(record, 0x80, exth_flag ? 0x50 : 0x10, 4);
  std::string exth = "EXTH" + std::string(8, '\0');
  for (const auto& [type, data] : records) {
    std::string entry(8, '\0');
    put_big_endian(entry, 0, type, 4);
    // An entry's length includes its own 8 bytes of type and length: "de" gives 10.
    put_big_endian(entry, 4, static_cast<std::uint32_t>(8 + data.size()), 4);
    exth += entry + data;
  }
  // Length and count are filled in last, once the entries are there. The length covers the 12-byte
  // header too, so a single "de" entry gives 22.
  put_big_endian(exth, 4, static_cast<std::uint32_t>(exth.size()), 4);
  put_big_endian(exth, 8, static_cast<std::uint32_t>(records.size()), 4);
  // The EXTH bytes are appended even without the flag, so that case shows the flag decides and not
  // the bytes found there.
  return record + exth;
}

input::DocumentLanguage language_of(const std::string& file) {
  MemorySource source(file);
  return mobi_language(source);
}

TEST(MobiLanguage, TakesTheLanguageRecordWhenWellFormedAndTheDirectionItsTextRuns) {
  struct Case {
    std::string_view name;
    std::string file;
    input::DocumentLanguage want;
  };
  using input::TextDirection;
  // Type 524 holds the language, 525 the writing mode and 527 the page progression. With a
  // language, left to right is expected as an empty direction; Ltr is spelled out only where a
  // vertical writing mode stands alone. The padded "de" passes its length of 4, as a plain literal
  // would end at the first zero.
  const Case cases[] = {
      {"language and direction",
       palmdb_file({mobi_record({{100, "Author"}, {524, "ar"}, {527, "rtl"}}), "text"}),
       {.language = "ar", .direction = input::TextDirection::Rtl}},
      {"language padded with zero bytes",
       palmdb_file({mobi_record({{524, std::string("de\0\0", 4)}})}),
       {.language = "de", .direction = {}}},
      {"the first of two language records",
       palmdb_file({mobi_record({{524, "fr"}, {524, "en"}})}),
       {.language = "fr", .direction = {}}},
      {"a language written right to left, without a direction record",
       palmdb_file({mobi_record({{524, "fa"}})}),
       {.language = "fa", .direction = input::TextDirection::Rtl}},
      {"Japanese turning its pages right to left runs left to right",
       palmdb_file({mobi_record({{524, "ja"}, {527, "rtl"}, {525, "vertical-rl"}})}),
       {.language = "ja", .direction = {}}},
      {"the language decides over the writing mode",
       palmdb_file({mobi_record({{524, "en"}, {525, "horizontal-rl"}})}),
       {.language = "en", .direction = {}}},
      {"no language: a writing mode right to left",
       palmdb_file({mobi_record({{525, "horizontal-rl"}, {527, "rtl"}})}),
       {.language = {}, .direction = input::TextDirection::Rtl}},
      {"no language: a vertical writing mode",
       palmdb_file({mobi_record({{525, "vertical-rl"}})}),
       {.language = {}, .direction = input::TextDirection::Ltr}},
      {"no language: a page progression alone says nothing",
       palmdb_file({mobi_record({{527, "rtl"}})}),
       {}},
      {"a language that is no tag",
       palmdb_file({mobi_record({{524, "en\" onload=\"x"}, {527, "ltr"}})}),
       {}},
      {"no EXTH flag", palmdb_file({mobi_record({{524, "de"}}, /*exth_flag=*/false)}), {}},
      {"no MOBI header", palmdb_file({"PalmDOC text only"}), {}},
      {"a record longer than the header",
       [] {
         std::string record = mobi_record({{524, "de"}});
         // Byte 264 is the length field of the first entry: 248 for the EXTH header, 12 to pass
         // it, 4 to pass the type.
         put_big_endian(record, 16 + 232 + 12 + 4, 0x7fffffff, 4);
         return palmdb_file({record});
       }(),
       {}},
      {"a MOBI header longer than the record",
       [] {
         std::string record = mobi_record({{524, "de"}});
         // Adding the 16 bytes before the header gives exactly 2^32, which is 0 in 32 bits, so a
         // sum that wraps is covered as well.
         put_big_endian(record, 20, 0xfffffff0, 4);
         return palmdb_file({record});
       }(),
       {}},
      {"not a MOBI book", palmdb_file({mobi_record({{524, "de"}})}, "TEXtREAd"), {}},
      {"not a PalmDB file", "PK\x03\x04 a ZIP archive", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(language_of(c.file), c.want);
  }
}

TEST(MobiLanguage, ACutOffRecordListSaysNothing) {
  std::string file = palmdb_file({mobi_record({{524, "de"}})});
  // The cuts fall before any byte, before the type at 60, before the record list at 78, two bytes
  // into the record that starts at 88, and before the flags at 88 + 128 = 216.
  for (std::size_t size : {0, 60, 78, 90, 200}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(language_of(file.substr(0, size)), input::DocumentLanguage{});
  }
}

}  // namespace
}  // namespace tavrel::screening
