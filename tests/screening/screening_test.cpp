/*
 * Checks which inputs screen_input turns away, with what message, and that the rest pass. It is
 * given the first block, a source for reading further and the path that goes into the message; the
 * tests build the first two from the same bytes. The table covers the refusals along with near
 * misses that differ from them by a byte, an offset or a record boundary. Two further tests cover
 * a source that cannot be read and a path that needs escaping.
 */
#include "screening/screening.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/path_quote.h"
#include "base/version.h"
#include "first_block.h"
#include "palmdb_fixture.h"
#include "screening/palmdb.h"
#include "support/scratch_dir.h"

namespace tavrel::screening {
namespace {

namespace fs = std::filesystem;
using tavrel::testing::ScratchDir;
using testing::first_block_of;
using testing::palmdb_file;
using testing::palmdb_header;

// These are 70 bytes, the last being the space before the version. Any version may follow, or
// nothing at all.
constexpr std::string_view kOwnPrefix =
    "<!DOCTYPE html>\n<html><head><!--\n\tebook converted to HTML with tavrel ";

// The path is known only once the scratch file is written, so the expected messages carry a
// placeholder of 6 characters until then. A message without it comes back unchanged.
std::string with_path(std::string_view message, const fs::path& path) {
  std::string text(message);
  if (const auto at = text.find("{path}"); at != std::string::npos) {
    text.replace(at, 6, quoted(path));
  }
  return text;
}

constexpr std::string_view kOwnOutput =
    "input file {path} was produced by tavrel, refusing to convert it";
constexpr std::string_view kPdf =
    "input file {path} is a PDF, refusing to create a poor HTML conversion";
constexpr std::string_view kMobiPdf =
    "input file {path} is a MOBI with a PDF inside, possibly an AZW4 Print Replica, refusing to "
    "create a poor HTML conversion";
constexpr std::string_view kPasses = "";

// "BOOKMOBI" one byte early: a Print Replica book in every other respect.
std::string mobi_pdf_with_type_at_59() {
  std::string bytes = palmdb_file({"%MOP"}, "");
  // Eight bytes replace eight, so the file keeps its length and the record offset in the list
  // stays right. Read from byte 60, the type is then "OOKMOBI" and a zero.
  bytes.replace(59, 8, "BOOKMOBI");
  return bytes;
}

TEST(Screening, RefusesOnlyOwnOutputPdfAndMobiWithPdf) {
  struct Case {
    std::string_view name;
    std::string file;
    std::string_view want;  // empty: the input passes
  };
  // Both variants touch only byte 70: here it becomes a newline, below it is cut off and the block
  // holds a zero in its place.
  std::string prefix_with_newline(kOwnPrefix);
  prefix_with_newline.back() = '\n';
  std::string prefix_cut(kOwnPrefix.substr(0, 69));

  // In the case with offsets out of order, 94 bytes of header and list plus 6 zeros put "%MOP" at
  // byte 100, just where the second record claims to start, so only the order of 200 and 100 makes
  // it pass. In the split case the file does hold "%MOP" in one run, but the first record ends
  // after three bytes. The last case overwrites the name "book" and leaves the type at 60 intact,
  // so both kinds of refusal apply and the PDF one has to win.
  const Case cases[] = {
      {"own output", std::string(kOwnPrefix) + std::string(kVersion) + " from a.epub\n...-->",
       kOwnOutput},
      {"own output of another version", std::string(kOwnPrefix) + "99.1.0-beta\n", kOwnOutput},
      {"own output prefix alone", std::string(kOwnPrefix), kOwnOutput},
      {"own output with its charset declaration",
       "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><!--\n\tebook converted to HTML with "
       "tavrel 0.8.0\n",
       kOwnOutput},
      {"own output with the book's language and direction",
       "<!DOCTYPE html>\n<html lang=\"ar\" dir=\"rtl\"><head><meta charset=\"utf-8\"><!--\n\tebook "
       "converted to HTML with tavrel 0.8.0\n",
       kOwnOutput},
      {"an html start tag that no output writes",
       "<!DOCTYPE html>\n<html lang=\"ar\" class=\"x\"><head><meta charset=\"utf-8\"><!--\n\tebook "
       "converted to HTML with tavrel 0.8.0\n",
       kPasses},
      {"prefix differing in byte 70", prefix_with_newline + std::string(kVersion) + "\n", kPasses},
      {"prefix one byte short", prefix_cut, kPasses},
      {"other html", "<!DOCTYPE html>\n<html><head><title>x</title>", kPasses},
      {"pdf with version", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", kPdf},
      {"pdf magic alone", "%PDF", kPdf},
      {"pdf magic after a space", " %PDF-1.7\n", kPasses},
      {"first three bytes of the pdf magic", "%PD", kPasses},
      {"lower-case pdf magic", "%pdf-1.7", kPasses},
      {"empty file", "", kPasses},
      {"mobi with a record of exactly the magic", palmdb_file({"header", "%MOP"}), kMobiPdf},
      {"mobi with the magic starting a later record",
       palmdb_file({"MOBI header", "text", "%MOP pdf data...", "%MOP again"}), kMobiPdf},
      {"mobi with a record of three bytes", palmdb_file({"%MO"}), kPasses},
      {"mobi with the magic split over two records", palmdb_file({"%MO", "P rest"}), kPasses},
      {"mobi with the magic inside a record", palmdb_file({"ab%MOPcd", "%MOq"}), kPasses},
      {"mobi without records", palmdb_header(0, {}), kPasses},
      {"mobi truncated after the header", palmdb_header(3, {}), kPasses},
      {"mobi with offsets out of order",
       palmdb_header(2, {200, 100}) + std::string(6, '\0') + "%MOP" + std::string(100, 'x'),
       kPasses},
      {"mobi with an offset past the end", palmdb_header(1, {4000}) + "%MOP", kPasses},
      {"bookmobi at offset 59", mobi_pdf_with_type_at_59(), kPasses},
      {"other palmdb type", palmdb_file({"%MOP"}, "TEXtREAd"), kPasses},
      {"pdf magic wins over a mobi type", "%PDF" + palmdb_file({"%MOP"}).substr(4), kPdf},
  };
  ScratchDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter gives each case a path of its own, so a message that names another case's file
    // does not match.
    const fs::path path = dir.write("input-" + std::to_string(n++), c.file);
    const auto block = first_block_of(c.file);
    MemorySource input(c.file);
    const Status status = screen_input(block, input, path);
    if (c.want.empty()) {
      // The streamed part is evaluated only when the expectation fails, which is when there is an
      // error to read.
      EXPECT_TRUE(status) << status.error().message();
    } else {
      // An assertion that ends the test, remaining cases included, because the lines after it read
      // an error that a passing status does not have.
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().message(), with_path(c.want, path));
      // A refusal is a verdict on the content and wraps no underlying error.
      EXPECT_EQ(status.error().cause(), nullptr);
    }
  }
}

// A source whose every read fails, as a file on a failing disk.
class UnreadableSource final : public ByteSource {
 public:
  explicit UnreadableSource(std::uint64_t size) : size_(size) {}
  // The size is still reported, so a record offset can be checked against it and the failure comes
  // from the read itself.
  std::uint64_t size() const override { return size_; }
  Result<std::size_t> read_at(std::uint64_t, std::span<char>) override {
    return fail("Input/output error (os error 5)");
  }

 private:
  std::uint64_t size_;
};

TEST(Screening, MobiWhoseRecordsCannotBeReadPasses) {
  // The block says Print Replica, but the records cannot be read.
  const std::string file = palmdb_file({"%MOP"});
  // The real size, 88 + 4 = 92, keeps the record at byte 88 inside the file.
  UnreadableSource input(file.size());
  const Status status = screen_input(first_block_of(file), input, "book.azw4");
  // The read error is not passed on: screening refuses only what it could establish.
  EXPECT_TRUE(status) << status.error().message();
}

TEST(Screening, MessagesQuoteThePath) {
  ScratchDir dir;
  const fs::path path = dir.write("it's \"a\".pdf", "%PDF-1.4");
  MemorySource input("%PDF-1.4");
  const Status status = screen_input(first_block_of("%PDF-1.4"), input, path);
  ASSERT_FALSE(status);
  // This compares with quoted() itself and would hold for any way of quoting; the check after it
  // pins the escaping, a backslash before each quote of either kind.
  EXPECT_EQ(status.error().message(),
            "input file " + quoted(path) + " is a PDF, refusing to create a poor HTML conversion");
  EXPECT_NE(quoted(path).find("it\\'s \\\"a\\\".pdf"), std::string::npos);
}

}  // namespace
}  // namespace tavrel::screening
