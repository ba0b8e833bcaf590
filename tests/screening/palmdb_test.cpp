/*
 * Checks that parse_palmdb turns a PalmDB header into records with offsets and lengths, and that
 * read_record fetches their bytes. Well-formed files come from palmdb_file, while palmdb_header
 * alone gives lists that do not match the data behind them. The parser has to refuse such lists
 * before a record is read. read_record also checks its own bounds and the number of bytes it
 * received, since a record or a source may not match the file.
 */
#include "screening/palmdb.h"

#include <gtest/gtest.h>

#include "palmdb_fixture.h"

namespace tavrel::screening {
namespace {

using testing::palmdb_file;
using testing::palmdb_header;

// An unreadable record is reported without stopping and leaves a placeholder, so the later records
// keep their positions in the comparison.
std::vector<std::string> all_records(ByteSource& source, const PalmDb& db) {
  std::vector<std::string> records;
  for (const PalmDbRecord& r : db.records) {
    auto bytes = read_record(source, r);
    EXPECT_TRUE(bytes) << bytes.error().message();
    records.push_back(bytes ? *bytes : "<unreadable>");
  }
  return records;
}

TEST(PalmDb, YieldsRecordsInFileOrder) {
  // The empty middle record shares its offset with the third: the records start at 104, 109 and
  // 109. Equal offsets are therefore valid and mean a length of zero.
  const std::string file = palmdb_file({"first", "", "third record"});
  MemorySource source(file);
  auto db = parse_palmdb(source);
  ASSERT_TRUE(db) << db.error().message();
  EXPECT_EQ(db->name, "book");
  EXPECT_EQ(db->type_creator, "BOOKMOBI");
  ASSERT_EQ(db->records.size(), 3u);
  // 78 header bytes, three list entries of 8 bytes and two of padding make 104.
  EXPECT_EQ(db->records[0].offset, 78u + 24 + 2);
  EXPECT_EQ(all_records(source, *db), (std::vector<std::string>{"first", "", "third record"}));
}

TEST(PalmDb, ReadsOnlyTheRequestedStartOfARecord) {
  const std::string file = palmdb_file({"%MOPxxxxxxxx", "ab"});
  MemorySource source(file);
  auto db = parse_palmdb(source);
  ASSERT_TRUE(db) << db.error().message();
  // The last argument caps the read: 4 of the 12 bytes are returned here. The two-byte record
  // below is shorter than the cap and comes back whole, not as a failure.
  auto head = read_record(source, db->records[0], 4);
  ASSERT_TRUE(head);
  EXPECT_EQ(*head, "%MOP");
  auto shorter = read_record(source, db->records[1], 4);
  ASSERT_TRUE(shorter);
  EXPECT_EQ(*shorter, "ab");
}

TEST(PalmDb, ZeroRecordsIsAnEmptyList) {
  // With a count of zero, the 78 header bytes alone are a complete file.
  const std::string file = palmdb_header(0, {});
  MemorySource source(file);
  auto db = parse_palmdb(source);
  ASSERT_TRUE(db) << db.error().message();
  EXPECT_TRUE(db->records.empty());
}

TEST(PalmDb, LastRecordMayBeEmptyAtTheEndOfTheFile) {
  // Two records both starting at the end of the list: both empty.
  const std::string file = palmdb_header(2, {94, 94});
  MemorySource source(file);
  auto db = parse_palmdb(source);
  ASSERT_TRUE(db) << db.error().message();
  EXPECT_EQ(all_records(source, *db), (std::vector<std::string>{"", ""}));
}

TEST(PalmDb, RejectsRecordListsThatWouldReadOutsideTheFile) {
  struct Case {
    std::string_view name;
    std::string file;
    std::string_view want;
  };
  // Each list needs 78 + 8 * count bytes. Three records need 102, but two entries make a file of
  // only 94. In the case with offsets out of order the file has 78 + 24 + 40 = 142 bytes, so all
  // three offsets lie inside it and only their order is wrong.
  const Case cases[] = {
      {"empty file", "", "file of 0 bytes is too short for a PalmDB header"},
      {"header cut short", palmdb_header(0, {}).substr(0, 77),
       "file of 77 bytes is too short for a PalmDB header"},
      {"list not fitting", palmdb_header(3, {200, 300}),
       "list of 3 records does not fit in a file of 94 bytes"},
      {"list cut in an entry", palmdb_header(1, {86}).substr(0, 85),
       "list of 1 records does not fit in a file of 85 bytes"},
      {"truncated right after the header", palmdb_header(5, {}),
       "list of 5 records does not fit in a file of 78 bytes"},
      {"offsets out of order", palmdb_header(3, {110, 100, 120}) + std::string(40, 'x'),
       "record 1 at offset 100 starts before record 0 at 110"},
      {"offset past the end", palmdb_header(2, {94, 200}) + std::string(10, 'x'),
       "record 1 at offset 200 is past the end of the file at 104"},
      {"first offset inside the header", palmdb_header(1, {0}) + "data",
       "record 0 at offset 0 starts inside the record list, which ends at 86"},
      {"first offset inside the list", palmdb_header(2, {90, 94}) + "data",
       "record 0 at offset 90 starts inside the record list, which ends at 94"},
      {"huge offset", palmdb_header(1, {0xFFFFFFFF}),
       "record 0 at offset 4294967295 is past the end of the file at 86"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source(c.file);
    auto db = parse_palmdb(source);
    ASSERT_FALSE(db);
    // The whole message is compared, which also pins the record's index, its offset and the file
    // size.
    EXPECT_EQ(db.error().message(), c.want);
  }
}

TEST(PalmDb, ReadRecordRefusesARecordOutsideTheSource) {
  MemorySource source("0123456789");
  // The record is made by hand, without parse_palmdb: it would end at 8 + 5 = 13, past the 10
  // bytes there are.
  auto bytes = read_record(source, PalmDbRecord{8, 5});
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().message(),
            "record at offset 8 of 5 bytes is outside the file of 10 bytes");
}

// A source that is shorter than it claims, as a file that shrinks between the
// parse and the read.
class ShrunkSource final : public ByteSource {
 public:
  explicit ShrunkSource(std::string bytes) : bytes_(std::move(bytes)) {}
  // Claims 100 bytes more than read_at can deliver. The header and the list are intact, so parsing
  // still succeeds.
  std::uint64_t size() const override { return bytes_.size() + 100; }
  Result<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer) override {
    return MemorySource(bytes_).read_at(offset, buffer);
  }

 private:
  std::string bytes_;
};

TEST(PalmDb, AShortReadIsAFailureNotGarbage) {
  // The real file has 88 + 3 = 91 bytes and claims 191. The last record runs to the claimed end,
  // so its length becomes 191 - 88 = 103, of which only 3 can be read.
  ShrunkSource source(palmdb_file({"abc"}));
  auto db = parse_palmdb(source);
  ASSERT_TRUE(db) << db.error().message();
  auto bytes = read_record(source, db->records[0]);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().message(), "file ended after 3 of 103 bytes at offset 88");
}

}  // namespace
}  // namespace tavrel::screening
