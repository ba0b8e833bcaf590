/*
 * Builds ZIP archives with chosen contents, layouts and defects, opens them through
 * open_zip_archive and checks the names, contents and error texts that the ArchiveReader gives.
 * The tables of bad input go through open_failure and read_failure, which turn either outcome into
 * a string, so that an unexpected success shows up as a readable mismatch. read_failure also reads
 * the member in pieces through read_pieces and holds both ways of reading to the same result.
 * Contents come from numbered_lines where DEFLATE should shrink them and from noise where it
 * should not.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "support/scratch_dir.h"
#include "support/zip_writer.h"
#include "zip/archive_reader.h"

namespace tavrel::zip {
namespace {

using testing::build_zip;
using testing::ScratchDir;
using testing::ZipLayout;
using testing::ZipMember;

// "line 0\n", "line 1\n", ...: text that DEFLATE shrinks a few times, no more.
std::string numbered_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// The opened file is moved into the archive, so the caller has only the reader to keep. Errors of
// either step come back in the same form, with their causes still attached for chain.
Result<std::unique_ptr<ArchiveReader>> open_zip(const std::string& path) {
  auto file = platform::InputFile::open(path);
  if (!file) return fail(std::move(file.error()));
  return open_zip_archive(std::move(*file));
}

// An error with its causes below it, each after " <- ".
std::string chain(const Error& error) {
  std::string out;
  for (const std::string& message : error.chain()) out += (out.empty() ? "" : " <- ") + message;
  return out;
}

// Why `bytes` do not open as an archive.
std::string open_failure(ScratchDir& dir, const std::string& bytes) {
  // Should the bytes open after all, the returned text starts with "opened: " and lists the names,
  // which matches none of the expected causes.
  auto archive = open_zip(dir.write("a.htmlz", bytes));
  if (archive) return "opened: " + ::testing::PrintToString((*archive)->names());
  return chain(archive.error());
}

// The member at `index` read in pieces: its content, or the error.
Result<std::string> read_pieces(const ArchiveReader& archive, std::size_t index) {
  std::string content;
  // Each piece is a view, so it is copied into content before the callback returns. Pieces are
  // never empty and hold at most 1 << 20 = 1048576 bytes; an empty member thus gives no piece at
  // all and leaves content empty. The default Status returned here lets the read go on.
  Status read = archive.read_in_pieces(index, [&content](std::string_view piece) -> Status {
    EXPECT_FALSE(piece.empty());
    EXPECT_LE(piece.size(), std::size_t{1} << 20);
    content += piece;
    return {};
  });
  // Pieces may have arrived before the failure; they are dropped and only the error is returned.
  if (!read) return fail(std::move(read.error()));
  return content;
}

// Why the one member of an archive of `member` cannot be read; read in
// pieces, it fails alike.
std::string read_failure(ScratchDir& dir, const ZipMember& member) {
  // An archive that already fails to open gets the prefix "not opened: ", so a defect meant for
  // the read cannot pass when it is found too early.
  auto archive = open_zip(dir.write("a.htmlz", build_zip({member})));
  if (!archive) return "not opened: " + chain(archive.error());
  const auto outcome = [](const Result<std::string>& content) {
    return content ? fmt::format("read {} bytes", content->size()) : chain(content.error());
  };
  const std::string whole = outcome((*archive)->read(0));
  // The two ways are compared as text: equal errors must match through their whole chain of
  // causes, and a success such as "read 4 bytes" never equals an error.
  EXPECT_EQ(outcome(read_pieces(**archive, 0)), whole) << "read in pieces";
  return whole;
}

TEST(ZipArchive, ListsEveryNameInDirectoryOrder) {
  ScratchDir dir;
  const std::string path =
      dir.write("a.htmlz", build_zip({{.name = "index.html", .content = "<html><head>"},
                                      {.name = "images/"},
                                      {.name = "images/a.png", .content = "png", .method = 8},
                                      {.name = "", .content = "nameless"}}));
  auto archive = open_zip(path);
  ASSERT_TRUE(archive) << archive.error().message();
  // The directory entry "images/" and the entry with an empty name are listed like the others, so
  // an index into names is also the index that read takes.
  EXPECT_EQ((*archive)->names(),
            (std::vector<std::string>{"index.html", "images/", "images/a.png", ""}));
}

TEST(ZipArchive, DecodesNamesByTheLanguageEncodingFlag) {
  struct Case {
    std::string name;
    std::string raw;
    bool utf8_flag = false;
    std::string want;
  };
  // In code page 437 the byte 0x82 is é, which is C3 A9 in UTF-8. Read the same way, the bytes C3
  // and A9 become U+251C and U+2310, each three bytes long in UTF-8, and 0x01 becomes the smiling
  // face U+263A. The NUL is expected back as itself, not as a picture; its string is built with
  // the length 7 because a plain literal would end at it.
  const Case cases[] = {
      {.name = "UTF-8 with the flag",
       .raw = "caf\xC3\xA9.png",
       .utf8_flag = true,
       .want = "caf\xC3\xA9.png"},
      {.name = "code page 437 without it", .raw = "caf\x82.png", .want = "caf\xC3\xA9.png"},
      // The same two bytes read as code page 437 are two other characters.
      {.name = "UTF-8 bytes without the flag",
       .raw = "caf\xC3\xA9.png",
       .want = "caf\xE2\x94\x9C\xE2\x8C\x90.png"},
      {.name = "ASCII", .raw = "a b.png", .want = "a b.png"},
      // A control character makes the name code page 437, whose pictures
      // stand for them.
      {.name = "a control character",
       .raw = "a\x01"
              "b.png",
       .want = "a\xE2\x98\xBA"
               "b.png"},
      // The whole name, not the part before the NUL that a C string would keep.
      {.name = "a NUL byte", .raw = std::string("a\0b.png", 7), .want = std::string("a\0b.png", 7)},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write(
        "a.htmlz", build_zip({{.name = c.raw, .content = "x", .utf8_name = c.utf8_flag}}));
    auto archive = open_zip(path);
    ASSERT_TRUE(archive) << archive.error().message();
    EXPECT_EQ((*archive)->names(), std::vector<std::string>{c.want});
  }
}

TEST(ZipArchive, ReadsStoredAndDeflatedMembersAgainAndAgain) {
  const std::string big = numbered_lines(100000);
  ScratchDir dir;
  const std::string path =
      dir.write("a.htmlz", build_zip({{.name = "stored", .content = "plain bytes\x00\xFF"},
                                      {.name = "deflated", .content = big, .method = 8},
                                      {.name = "empty", .content = ""},
                                      {.name = "empty deflated", .content = "", .method = 8}}));
  auto archive = open_zip(path);
  ASSERT_TRUE(archive) << archive.error().message();
  // The second round shows that a read leaves nothing behind in the shared archive that would
  // change a later read of the same or another member.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto stored = (*archive)->read(0);
    ASSERT_TRUE(stored) << stored.error().message();
    EXPECT_EQ(*stored, "plain bytes\x00\xFF");
    auto deflated = (*archive)->read(1);
    ASSERT_TRUE(deflated) << deflated.error().message();
    EXPECT_EQ(*deflated, big);
    auto empty = (*archive)->read(2);
    ASSERT_TRUE(empty) << empty.error().message();
    EXPECT_EQ(*empty, "");
    auto empty_deflated = (*archive)->read(3);
    ASSERT_TRUE(empty_deflated) << empty_deflated.error().message();
    EXPECT_EQ(*empty_deflated, "");
  }
}

// Pseudo-random bytes, which DEFLATE cannot shrink: a member of many pages
// either way.
std::string noise(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    // A linear congruential step; the unsigned product wraps modulo 2^32, so a given seed gives
    // the same bytes on every platform. Seed 1 becomes 1015568748, whose top byte is 60.
    seed = seed * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short periods,
    // and DEFLATE could find those repeats.
    c = static_cast<char>(seed >> 24);
  }
  return bytes;
}

// Windows lets a file's storage go only in a sparse file, and discard
// leaves it as it is there.
#ifdef _WIN32
constexpr bool kDiscardFrees = false;
#else
constexpr bool kDiscardFrees = true;
#endif

TEST(ZipArchive, DiscardLetsGoOfOneMemberAndLeavesItsNeighboursWhole) {
  // Odd sizes, so that members share the pages where they meet.
  const std::vector<ZipMember> members = {
      {.name = "before", .content = noise(50001, 1)},
      {.name = "stored", .content = noise(70003, 2)},
      {.name = "deflated", .content = noise(60007, 3), .method = 8},
      {.name = "after", .content = noise(40009, 4), .method = 8},
  };
  // Index 1 is the stored member and index 2 the deflated one, each with a neighbour on both sides
  // whose bytes have to survive.
  for (const std::size_t discarded : {std::size_t{1}, std::size_t{2}}) {
    for (const bool to_discard : {true, false}) {
      SCOPED_TRACE(members[discarded].name + (to_discard ? "" : ", opened for reading"));
      ScratchDir dir;
      // The archive is written anew for each combination, since a discard can destroy data in the
      // file that the next combination needs.
      const std::string path = dir.write("a.htmlz", build_zip(members));
      // Only a file opened to discard may lose data. With one opened for reading, the same call to
      // discard must leave each member readable, the discarded one included.
      auto file =
          to_discard ? platform::InputFile::open_to_discard(path) : platform::InputFile::open(path);
      ASSERT_TRUE(file) << file.error().message();
      auto archive = open_zip_archive(std::move(*file));
      ASSERT_TRUE(archive) << archive.error().message();
      (*archive)->discard(discarded);
      for (std::size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(members[i].name);
        auto content = (*archive)->read(i);
        if (i == discarded && to_discard && kDiscardFrees) {
          // Its pages read as zeros now: the CRC check or the inflating
          // finds them.
          EXPECT_FALSE(content);
          // There is no content to compare after a failed read, so the checks below are skipped
          // for this member alone.
          continue;
        }
        ASSERT_TRUE(content) << content.error().message();
        // Comparing inside EXPECT_TRUE keeps tens of kilobytes of binary data out of the message
        // when the contents differ.
        EXPECT_TRUE(*content == members[i].content);
      }
    }
  }
}

TEST(ZipArchive, DiscardLeavesMembersThatShareTheirBytesWhole) {
  // Two entries of one content, the second pointed at the first's local
  // header: each reads the same bytes, so discarding one may not take them.
  const std::string content = noise(70003, 5);
  // Both members have the same content, so the sizes and the CRC-32 in the second entry still hold
  // once it points at the first member's data.
  std::string zip =
      build_zip({{.name = "a", .content = content}, {.name = "b", .content = content}});
  const std::size_t first_entry = zip.find("PK\1\2");
  // The search resumes 4 bytes on, past the signature just found, or it would find the first entry
  // again.
  const std::size_t second_entry = zip.find("PK\1\2", first_entry + 4);
  ASSERT_NE(second_entry, std::string::npos);
  // The four bytes at 42 in a central entry hold the offset of the local header. Zero is the start
  // of the archive, where the first member's header stands. Replacing four bytes by four leaves
  // the other offsets in the file as they were.
  zip.replace(second_entry + 42, 4, std::string(4, '\0'));  // its local header's offset
  // Either entry may be the one discarded: the shared bytes must stay whether the request comes
  // through the first or the second.
  for (const std::size_t discarded : {std::size_t{0}, std::size_t{1}}) {
    SCOPED_TRACE(discarded);
    ScratchDir dir;
    auto file = platform::InputFile::open_to_discard(dir.write("a.htmlz", zip));
    ASSERT_TRUE(file) << file.error().message();
    auto archive = open_zip_archive(std::move(*file));
    ASSERT_TRUE(archive) << archive.error().message();
    (*archive)->discard(discarded);
    for (const std::size_t i : {std::size_t{0}, std::size_t{1}}) {
      auto read = (*archive)->read(i);
      ASSERT_TRUE(read) << read.error().message();
      EXPECT_TRUE(*read == content);
    }
  }
}

// The raw DEFLATE stream of `text`, as a ZIP member stores it.
std::string raw_deflate(const std::string& text) {
  // Zeroed fields give zlib null allocator pointers, which deflateInit2 replaces with its own
  // defaults.
  z_stream stream{};
  // Negative window bits make a raw stream without the zlib header and checksum, which is the form
  // a ZIP member holds.
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound gives an upper limit for this stream's settings, so one call with Z_FINISH has
  // room to reach Z_STREAM_END. It needs the initialised stream and therefore comes after
  // deflateInit2.
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  // The input is not written to; the cast is there because next_in may be declared as a pointer to
  // non-const bytes.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  // The buffer had the size of the upper limit and is cut to the bytes really written, or the
  // member would carry zeros after its stream.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST(ZipArchive, ReadsTheStartOfAMemberWithoutInflatingTheRest) {
  const std::string big = numbered_lines(100000);
  // A stream whose start is sound and whose rest is not: a whole read
  // fails, the start reads.
  std::string broken = raw_deflate(big);
  // 64 bytes in the middle are overwritten without changing the length, so the sizes stay right
  // and only the inflating can notice the damage.
  broken.replace(broken.size() / 2, 64, std::string(64, '\xFF'));
  ScratchDir dir;
  const std::string path = dir.write(
      "a.epub", build_zip({{.name = "stored", .content = big},
                           {.name = "deflated", .content = big, .method = 8},
                           {.name = "broken", .content = big, .method = 8, .data = broken},
                           {.name = "short", .content = "<html dir=\"rtl\">", .method = 8},
                           {.name = "encrypted", .content = big, .encrypted = true},
                           {.name = "bzip2", .content = "BZh91AY", .method = 12}}));
  auto archive = open_zip(path);
  ASSERT_TRUE(archive) << archive.error().message();
  // Proves that the damage is real. If a whole read succeeded, the good start read below would not
  // show that the reader stops early.
  ASSERT_FALSE((*archive)->read(2));
  // The stored, the deflated and the damaged member must all give the same first 4096 bytes.
  for (const std::size_t i : {0, 1, 2}) {
    SCOPED_TRACE(i);
    auto start = (*archive)->read_start(i, 4096);
    ASSERT_TRUE(start) << start.error().message();
    EXPECT_EQ(*start, big.substr(0, 4096));
  }
  // A member shorter than the requested 4096 bytes comes back whole and without an error.
  auto whole = (*archive)->read_start(3, 4096);
  ASSERT_TRUE(whole) << whole.error().message();
  EXPECT_EQ(*whole, "<html dir=\"rtl\">");
  // Encryption and unknown methods are refused for a start just as for a whole read, with the
  // member's name in the message.
  auto encrypted = (*archive)->read_start(4, 4096);
  ASSERT_FALSE(encrypted);
  EXPECT_EQ(encrypted.error().message(), "member encrypted is encrypted");
  auto bzip2 = (*archive)->read_start(5, 4096);
  ASSERT_FALSE(bzip2);
  EXPECT_EQ(bzip2.error().message(), "unsupported compression method 12 for member bzip2");
}

TEST(ZipArchive, StaysReadableAfterTheFileIsRemoved) {
  ScratchDir dir;
  const std::string path =
      dir.write("a.htmlz", build_zip({{.name = "a", .content = "content", .method = 8}}));
  auto archive = open_zip(path);
  ASSERT_TRUE(archive) << archive.error().message();
  // The archive is open by now and the path is gone, so the read below can only work through the
  // file that the archive holds.
  ASSERT_TRUE(platform::remove_file(path));
  auto content = (*archive)->read(0);
  ASSERT_TRUE(content) << content.error().message();
  EXPECT_EQ(*content, "content");
}

TEST(ZipArchive, AnEndRecordSignatureInTheCommentIsNotTakenForTheRecord) {
  // The bytes of an end record's signature, and enough after them to pass
  // for one, inside the archive's comment.
  const std::string fake_record = std::string("PK\5\6") + std::string(18, '\x7f');
  // The comments are a bare signature, two signatures among other text, and a look-alike that ends
  // exactly where the file does. The look-alike has the 22 bytes of an end record without a
  // comment, but its last two bytes, the comment length, read 0x7f7f = 32639, which does not fit
  // the nothing that follows.
  for (const std::string& comment :
       {std::string("PK\5\6"), "a PK\5\6 b" + fake_record + "c", fake_record}) {
    SCOPED_TRACE(::testing::PrintToString(comment));
    ScratchDir dir;
    const std::string path = dir.write(
        "c.htmlz",
        build_zip({{.name = "index.html", .content = "<html><head>"}}, {.comment = comment}));
    auto archive = open_zip(path);
    ASSERT_TRUE(archive) << archive.error().message();
    EXPECT_EQ((*archive)->names(), std::vector<std::string>{"index.html"});
    auto content = (*archive)->read(0);
    ASSERT_TRUE(content) << content.error().message();
    EXPECT_EQ(*content, "<html><head>");
  }
}

TEST(ZipArchive, RefusesWhatIsNotAZipArchive) {
  const std::string whole = build_zip({{.name = "index.html", .content = "<html><head>"}});
  struct Case {
    std::string name, bytes, cause;
  };
  // An end record without a comment takes 22 bytes. Cutting 10 bytes off the file leaves 12 of
  // them, so no complete record remains to be found.
  const Case cases[] = {
      {"empty", "", "Not a zip archive"},
      {"text", "<html><head></head></html>", "Not a zip archive"},
      {"truncated", whole.substr(0, whole.size() - 10), "Not a zip archive"},
      {"several disks", build_zip({{.name = "a", .content = "x"}}, ZipLayout{.disk_number = 1}),
       "Multi-disk zip archives not supported"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(open_failure(dir, c.bytes), c.cause);
  }
}

TEST(ZipArchive, MemberErrorsAreTheReadersOwnWords) {
  struct Case {
    std::string name;
    ZipMember member;
    std::string want;
  };
  // These defects lie in the member or its local header and leave the central directory readable.
  // The archive therefore opens, and the error appears only when the member is read.
  const Case cases[] = {
      {"CRC mismatch stored", {.name = "a.css", .content = "body {}", .crc = 1234}, "CRC error"},
      {"CRC mismatch deflated",
       {.name = "a.css", .content = "body {}", .method = 8, .crc = 1234},
       "CRC error"},
      {"bzip2",
       {.name = "a.css", .content = "BZh91AY", .method = 12},
       "unsupported compression method 12 for member a.css"},
      {"LZMA",
       {.name = "a.css", .content = "x", .method = 14},
       "unsupported compression method 14 for member a.css"},
      {"encrypted",
       {.name = "a.css", .content = "x", .encrypted = true},
       "member a.css is encrypted"},
      {"bad local header",
       {.name = "a.css", .content = "x", .bad_local_signature = true},
       "member a.css does not start with a local file header"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_failure(dir, c.member), c.want);
  }
}

TEST(ZipArchive, SizeThatDisagreesWithTheDataIsAnErrorNotAHugeBuffer) {
  struct Case {
    std::string name;
    ZipMember member;
    std::string want;
  };
  // 1ull << 44 is 17592186044416, and 0xfffffff0 is 4294967280, just below the 0xffffffff with
  // which ZIP refers to a ZIP64 field. The two wordings differ in what the read knows: with too
  // little data it reaches the end and can give the true size, while with too much it stops past
  // the claim and can only say "more than". For the claim of 3, the content is 19 bytes long.
  const Case cases[] = {
      {"16 TiB deflated",
       {.name = "a", .content = "tiny", .method = 8, .claimed_size = 1ull << 44},
       "member a holds 4 bytes, but the central directory says 17592186044416"},
      {"16 TiB stored",
       {.name = "a", .content = "tiny", .claimed_size = 1ull << 44},
       "member a holds 4 bytes, but the central directory says 17592186044416"},
      {"larger than the data, stored",
       {.name = "a", .content = "tiny", .claimed_size = 5},
       "member a holds 4 bytes, but the central directory says 5"},
      // More than DEFLATE can make of the data: the true size is found in
      // memory that grows with what comes out.
      {"16 TiB deflated, 3 MB of real data",
       {.name = "a", .content = numbered_lines(300000), .method = 8, .claimed_size = 1ull << 44},
       fmt::format("member a holds {} bytes, but the central directory says 17592186044416",
                   numbered_lines(300000).size())},
      {"no data at all, deflated",
       {.name = "a", .content = "", .method = 8, .claimed_size = 5, .data = ""},
       "member a holds 0 bytes, but the central directory says 5"},
      {"4 GiB deflated",
       {.name = "a", .content = "tiny", .method = 8, .claimed_size = 0xfffffff0},
       "member a holds 4 bytes, but the central directory says 4294967280"},
      {"too small",
       {.name = "a", .content = "longer than claimed", .method = 8, .claimed_size = 3},
       "member a holds more than the 3 bytes the central directory says"},
      // The read stops at the first byte past the claim, long before the end
      // where the CRC-32 would be compared.
      {"too small, and a CRC-32 that the end would refuse",
       {.name = "a",
        .content = std::string(1 << 20, 'z'),
        .method = 8,
        .crc = 0,
        .claimed_size = 1000},
       "member a holds more than the 1000 bytes the central directory says"},
      {"too small, stored",
       {.name = "a", .content = std::string(1 << 20, 'z'), .crc = 0, .claimed_size = 1000},
       "member a holds more than the 1000 bytes the central directory says"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // As read_failure compares both ways of reading, the size checks must also give the same words
    // when the member is taken in pieces.
    EXPECT_EQ(read_failure(dir, c.member), c.want);
  }
}

// The little-endian CRC-32 of `bytes`, as an extra field holds it.
std::string crc_field(std::string_view bytes) {
  const auto crc = static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  std::string out;
  // The lowest byte goes first: a CRC of 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((crc >> (8 * i)) & 0xff);
  return out;
}

TEST(ZipArchive, TakesTheNameOfAUnicodePathFieldWrittenForThatName) {
  const std::string raw = "caf\x82.png";  // "café.png" in code page 437
  struct Case {
    std::string name;
    std::string field;
    std::string want;
  };
  // A field holds a version byte, the CRC-32 of the raw name it was written for, and the UTF-8
  // name. If the version is not 1, the CRC belongs to another name or the new name is not UTF-8,
  // the field is passed over and the raw name is read as code page 437. Bad UTF-8 here does not
  // refuse the archive, unlike bad UTF-8 in a name that is flagged as such.
  const Case cases[] = {
      {"written for the name", "\x01" + crc_field(raw) + "caf\xC3\xA9-unicode.png",
       "caf\xC3\xA9-unicode.png"},
      {"written for another name", "\x01" + crc_field("other") + "caf\xC3\xA9-unicode.png",
       "caf\xC3\xA9.png"},
      {"of another version", "\x02" + crc_field(raw) + "caf\xC3\xA9-unicode.png",
       "caf\xC3\xA9.png"},
      {"whose name is not UTF-8", "\x01" + crc_field(raw) + "caf\xE9.png", "caf\xC3\xA9.png"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path =
        dir.write("a.htmlz", build_zip({{.name = raw,
                                         .content = "x",
                                         .central_extra = testing::extra_field(0x7075, c.field)}}));
    auto archive = open_zip(path);
    ASSERT_TRUE(archive) << archive.error().message();
    EXPECT_EQ((*archive)->names(), std::vector<std::string>{c.want});
  }
}

TEST(ZipArchive, ReadsZip64RecordsAndFields) {
  // Every size and offset in ZIP64 extra fields, and the directory found
  // through the ZIP64 end record.
  const std::string text = numbered_lines(1000);
  ScratchDir dir;
  // The values are small enough for the ordinary fields, so this tests the ZIP64 path without an
  // archive of several gigabytes.
  const std::string path = dir.write(
      "a.htmlz", build_zip({{.name = "index.html", .content = "<html><head>", .zip64_fields = true},
                            {.name = "a.css", .content = text, .method = 8, .zip64_fields = true}},
                           {.zip64_end_record = true}));
  auto archive = open_zip(path);
  ASSERT_TRUE(archive) << archive.error().message();
  EXPECT_EQ((*archive)->names(), (std::vector<std::string>{"index.html", "a.css"}));
  auto index = (*archive)->read(0);
  ASSERT_TRUE(index) << index.error().message();
  EXPECT_EQ(*index, "<html><head>");
  auto css = (*archive)->read(1);
  ASSERT_TRUE(css) << css.error().message();
  EXPECT_TRUE(*css == text);
}

TEST(ZipArchive, CountsEntriesPastASixteenBitCount) {
  // Info-ZIP writes the count of 65537 entries as 1, without a ZIP64 record.
  std::vector<ZipMember> members;
  // 65537 is 65536 + 1, so its low 16 bits are 1, the count given to build_zip below. The reader
  // must accept a count that agrees modulo 65536 and still list each entry.
  for (int i = 0; i < 65537; ++i) members.push_back({.name = std::to_string(i), .content = "x"});
  ScratchDir dir;
  const std::string path = dir.write("a.htmlz", build_zip(members, {.entry_count = 1}));
  auto archive = open_zip(path);
  ASSERT_TRUE(archive) << archive.error().message();
  // Asserted before the reads, because the last index exists only if the count did not stop at 1.
  ASSERT_EQ((*archive)->names().size(), 65537u);
  EXPECT_EQ((*archive)->names().back(), "65536");
  auto last = (*archive)->read(65536);
  ASSERT_TRUE(last) << last.error().message();
  EXPECT_EQ(*last, "x");
}

TEST(ZipArchive, RefusesADirectoryThatDisagreesWithItself) {
  const std::vector<ZipMember> two = {{.name = "a", .content = "x"}, {.name = "b", .content = "y"}};
  // A central entry has 46 fixed bytes, followed here by a name of one byte, so two entries take
  // 94. The cases below claim 95, which reaches into the end record, 93, which cuts the second
  // entry, and 47, which stops neatly after the first.
  const std::size_t directory_size = 2 * (46 + 1);
  struct Case {
    std::string name, bytes, cause;
  };
  // Two entries counted as 1 are refused although 65537 counted as 1 are accepted: 2 and 1 differ
  // modulo 65536. In the last case the extra field announces 0x30 = 48 bytes where two follow; its
  // length of 6 is given because the string contains a NUL, and the literal is split so that "ab"
  // is not read as part of the hex escape.
  const Case cases[] = {
      {"several disks in the ZIP64 locator",
       build_zip(two, {.zip64_end_record = true, .locator_disk_number = 1}),
       "Multi-disk zip archives not supported"},
      {"several disks in the ZIP64 end record",
       build_zip(two, {.zip64_end_record = true, .zip64_disk_number = 1}),
       "Multi-disk zip archives not supported"},
      {"more entries counted than there are", build_zip(two, {.entry_count = 3}),
       "Zip archive inconsistent"},
      {"fewer entries counted than there are", build_zip(two, {.entry_count = 1}),
       "Zip archive inconsistent"},
      {"fewer entries counted than there are, ZIP64",
       build_zip(two, {.zip64_end_record = true, .entry_count = 1}), "Zip archive inconsistent"},
      {"a directory that runs into the end record",
       build_zip(two, {.directory_size = directory_size + 1}), "Zip archive inconsistent"},
      {"a directory that ends inside an entry",
       build_zip(two, {.directory_size = directory_size - 1}), "Zip archive inconsistent"},
      {"a directory that ends between entries",
       build_zip(two, {.directory_size = directory_size / 2}), "Zip archive inconsistent"},
      {"a comment that runs past the end of the file", build_zip(two, {.comment_length = 10}),
       "Zip archive inconsistent"},
      {"a name flagged as UTF-8 that is not",
       build_zip({{.name = "caf\xE9", .content = "x", .utf8_name = true}}),
       "Zip archive inconsistent"},
      {"a name flagged as UTF-8 with a control character",
       build_zip({{.name = "a\x01"
                           "b",
                   .content = "x",
                   .utf8_name = true}}),
       "Zip archive inconsistent"},
      {"an extra field longer than its room",
       build_zip({{.name = "a",
                   .content = "x",
                   .central_extra = std::string("\xfe\xca\x30\x00"
                                                "ab",
                                                6)}}),
       "Zip archive inconsistent"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(open_failure(dir, c.bytes), c.cause);
  }
}

TEST(ZipArchive, BadDataIsTheReadersOwnWords) {
  struct Case {
    std::string name;
    ZipMember member;
    std::string want;
  };
  // The four 0xff bytes begin with block type 3, which DEFLATE reserves. In the cut stream, 01
  // marks a final stored block, 05 00 is its length and fa ff the complement of that length. The
  // stored member past the end claims 1 << 30 for both sizes, so that they agree and the file's
  // end is what stops the read. The empty member has no stream at all, yet its CRC is compared:
  // that of no bytes is 0, not 7.
  const Case cases[] = {
      {"not DEFLATE at all",
       {.name = "a", .content = "x", .method = 8, .data = "\xff\xff\xff\xff"},
       "Compressed data invalid"},
      // A final stored block of five bytes, of which two are there.
      {"DEFLATE cut short",
       {.name = "a",
        .content = "abcde",
        .method = 8,
        .data = std::string("\x01\x05\x00\xfa\xff"
                            "ab",
                            7)},
       "Compressed data invalid"},
      {"data past the end of the file",
       {.name = "a", .content = "x", .method = 8, .claimed_compressed_size = 1 << 30},
       "Premature end of file"},
      {"stored data past the end of the file",
       {.name = "a", .content = "x", .claimed_size = 1 << 30, .claimed_compressed_size = 1 << 30},
       "Premature end of file"},
      // Read in pieces, the last one holds the difference.
      {"CRC mismatch of a large stored member",
       {.name = "a", .content = numbered_lines(200000), .crc = 7},
       "CRC error"},
      {"CRC mismatch of an empty member without data",
       {.name = "a", .content = "", .method = 8, .crc = 7, .data = ""},
       "CRC error"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_failure(dir, c.member), c.want);
  }
}

TEST(ZipArchive, ReadsMembersWhoseLocalHeaderIsLongerThanTheirEntry) {
  // The first read of a member takes as much header as the central entry
  // suggests; a longer local extra field moves the data further on.
  const std::string padding = testing::extra_field(0xcafe, std::string(300, 'p'));
  // About 209 KB, so that the stored and the deflated form are both much longer than the header in
  // front of them.
  const std::string large = numbered_lines(20000);
  ScratchDir dir;
  // The padding goes into the local headers only. Nothing in the central entries announces it, so
  // the start of the data has to be worked out from the lengths in the local header itself.
  const std::string path = dir.write(
      "a.htmlz",
      build_zip({{.name = "small", .content = "stored", .local_extra = padding},
                 {.name = "deflated", .content = large, .method = 8, .local_extra = padding},
                 {.name = "large", .content = large, .local_extra = padding}}));
  auto archive = open_zip(path);
  ASSERT_TRUE(archive) << archive.error().message();
  const std::string want[] = {"stored", large, large};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto content = (*archive)->read(i);
    ASSERT_TRUE(content) << content.error().message();
    EXPECT_TRUE(*content == want[i]);
  }
}

TEST(ZipArchive, ReadsAMemberInPiecesAsItIsWhole) {
  // Stored and deflated, empty to several pieces long, behind a long local
  // header: the pieces add up to the content.
  const std::string padding = testing::extra_field(0xcafe, std::string(300, 'p'));
  // 5.9 MB, 1.2 MB deflated: more than one piece of either.
  const std::string lines = numbered_lines(500000);
  // The 3 << 20 zeros are 3145728 bytes that deflate to a few kilobytes. With pieces limited to 1
  // << 20 bytes, a small input must here give at least three pieces of output.
  const std::vector<ZipMember> members = {
      {.name = "empty", .content = ""},
      {.name = "empty deflated", .content = "", .method = 8},
      {.name = "small", .content = "stored"},
      {.name = "small deflated", .content = "deflated", .method = 8},
      {.name = "large", .content = lines, .local_extra = padding},
      {.name = "large deflated", .content = lines, .method = 8, .local_extra = padding},
      {.name = "zeros deflated", .content = std::string(3 << 20, '\0'), .method = 8},
  };
  ScratchDir dir;
  auto archive = open_zip(dir.write("a.htmlz", build_zip(members)));
  ASSERT_TRUE(archive) << archive.error().message();
  for (std::size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(members[i].name);
    auto content = read_pieces(**archive, i);
    ASSERT_TRUE(content) << content.error().message();
    EXPECT_TRUE(*content == members[i].content);
  }
}

TEST(ZipArchive, AFailureOfWhatTakesThePiecesEndsTheRead) {
  ScratchDir dir;
  // This comes to 1088890 bytes, more than the 1048576 that a piece may hold, so a read that
  // carried on after the failure would call back a second time.
  const std::string lines = numbered_lines(100000);
  auto archive = open_zip(dir.write(
      "a.htmlz",
      build_zip({{.name = "s", .content = lines}, {.name = "d", .content = lines, .method = 8}})));
  ASSERT_TRUE(archive) << archive.error().message();
  for (std::size_t i = 0; i < 2; ++i) {
    int pieces = 0;
    Status read = (*archive)->read_in_pieces(i, [&pieces](std::string_view) -> Status {
      ++pieces;
      // The callback's error must come back as it is: the chain checked below has this one
      // message, with nothing wrapped around it.
      return fail("No space left on device (os error 28)");
    });
    ASSERT_FALSE(read);
    EXPECT_EQ(chain(read.error()), "No space left on device (os error 28)");
    EXPECT_EQ(pieces, 1);
  }
}

TEST(ZipArchive, ReadsMembersFromSeveralThreadsAtOnce) {
  std::vector<ZipMember> members;
  std::vector<std::string> contents;
  for (int i = 0; i < 12; ++i) {
    // Sizes grow with the square of i + 1, from 1000 lines to 144000, so reads of very different
    // length overlap. The number at the end keeps the contents distinct even in their last bytes.
    contents.push_back(numbered_lines(1000 * (i + 1) * (i + 1)) + std::to_string(i));
    members.push_back({.name = std::to_string(i),
                       .content = contents.back(),
                       .method = static_cast<std::uint16_t>(i % 2 == 0 ? 8 : 0)});
  }
  ScratchDir dir;
  const std::string path = dir.write("a.htmlz", build_zip(members));
  auto archive = open_zip(path);
  ASSERT_TRUE(archive) << archive.error().message();
  // The threads share one reader through a const reference, so they use only its const methods and
  // add no lock of their own.
  const ArchiveReader& reader = **archive;
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is captured by value because the loop changes it while earlier threads
    // run. The rest is captured by reference and must outlive the threads.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round) {
        for (std::size_t i = 0; i < contents.size(); ++i) {
          // 5 and the 12 members have no common factor, so each round reads every member once: for
          // t + round = 0 the order is 0, 5, 10, 3, 8, 1, 6, 11, 4, 9, 2, 7. Adding t + round lets
          // the threads start at different members.
          const std::size_t index = (i * 5 + static_cast<std::size_t>(t + round)) % contents.size();
          auto content = reader.read(index);
          // A failed read and wrong content both count, and the test goes on, so the total shows
          // how often it happened. The counter is atomic because several threads may add to it at
          // once.
          if (!content || *content != contents[index]) ++wrong;
        }
      }
    });
  }
  // Joining comes before the counter is read, so that it is final, and before the locals the
  // threads refer to are destroyed.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace tavrel::zip
