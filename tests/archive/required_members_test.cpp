/*
 * Drives load_required_members and open_htmlz_files over two kinds of archive: a FakeArchive in
 * memory, where a member can be made to fail, and real ZIP files built in a scratch folder. The
 * loader takes index.html, then style.css, then metadata.opf out of HtmlzFiles, which meanwhile
 * keeps two sets: names not yet asked for (unreferenced) and names asked for in vain (missing).
 * With a LargeIndexHtml the loader may put index.html into a file and map it instead of holding it
 * in memory, so the table of failures is run both ways.
 */
#include "archive/required_members.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "archive/htmlz_open.h"
#include "base/path_quote.h"
#include "platform/files.h"
#include "support/scratch_dir.h"
#include "support/zip_writer.h"

namespace tavrel::archive {
namespace {

// An archive in memory; a member whose content is nullopt fails to read.
class FakeArchive final : public zip::ArchiveReader {
 public:
  // Splits the pairs into two vectors that share an index: names_[i] belongs to contents_[i], and
  // the order given is the order of the members.
  explicit FakeArchive(std::vector<std::pair<std::string, std::optional<std::string>>> members) {
    for (auto& [name, content] : members) {
      names_.push_back(name);
      contents_.push_back(content);
    }
  }
  const std::vector<std::string>& names() const override { return names_; }
  Result<std::string> read(std::size_t index) const override {
    // at() throws for an index out of range, which is why the plain subscript on the next line
    // needs no check of its own.
    if (!contents_.at(index)) return fail("CRC error");
    return *contents_[index];
  }
  // A member that cannot be read claims 0 bytes. A claim of 0 is not larger than a held_up_to of
  // 0, so such an index.html is held even when a file is offered for it.
  std::uint64_t claimed_size(std::size_t index) const override {
    return contents_.at(index) ? contents_[index]->size() : 0;
  }

 private:
  std::vector<std::string> names_;
  std::vector<std::optional<std::string>> contents_;
};

// Starts with the exact bytes <html><head>, which the loader insists on; the failure cases below
// spoil this by putting something in front of it.
const std::string kIndex = "<html><head><title>t</title></head><body></body></html>";
const std::string kOpf = "<?xml version='1.0' encoding='utf-8'?><package/>";

TEST(LoadRequiredMembers, ReturnsTheThreeMembersAndLeavesTheRestUnreferenced) {
  // The mark before body {} is a literal of its own because a hex escape takes every hex digit
  // that follows, and b is one. The entry images/ ends in a slash and so counts as a directory,
  // which must not show up among the unreferenced names.
  HtmlzFiles files(std::make_unique<FakeArchive>(
      std::vector<std::pair<std::string, std::optional<std::string>>>{{"index.html", kIndex},
                                                                      {"style.css",
                                                                       "\xEF\xBB\xBF"
                                                                       "body {}"},
                                                                      {"metadata.opf", kOpf},
                                                                      {"images/", ""},
                                                                      {"images/a.png", "png"}}));
  auto members = load_required_members(files);
  ASSERT_TRUE(members) << members.error().message();
  EXPECT_EQ(members->index_html.text(), kIndex);
  EXPECT_EQ(members->style_css,
            "\xEF\xBB\xBF"
            "body {}");  // the mark stays
  EXPECT_EQ(members->metadata_opf, kOpf);
  // The three required members have left the set by being read; only the image is still waiting
  // for someone to refer to it.
  EXPECT_EQ(files.unreferenced(), std::unordered_set<std::string>{"images/a.png"});
  EXPECT_TRUE(files.missing().empty());
}

// The order of the checks is part of what is tested. The byte-order mark case has neither
// style.css nor metadata.opf, yet expects nothing missing, because a malformed index.html ends the
// load before the others are asked for. A new case needs only the members up to the one that
// fails.
TEST(LoadRequiredMembers, FailsOnTheFirstMissingOrMalformedMember) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::optional<std::string>>> members;
    std::string want;
    std::string want_cause = {};  // empty: no cause
    // The names that HtmlzFiles must report as missing afterwards. A member that is there but
    // malformed or unreadable does not belong here.
    std::unordered_set<std::string> want_missing = {};
  };
  // The oversized metadata is 9 bytes of opening tag, 16777216 spaces and 10 bytes of closing tag,
  // which gives the 16777235 in its message. The cause "?" is a placeholder: any text that is not
  // empty asks for a cause without comparing its words.
  const Case cases[] = {
      {.name = "no index",
       .members = {{"style.css", "a"}, {"metadata.opf", kOpf}},
       .want = "index.html not found in HTMLZ",
       .want_missing = {"index.html"}},
      {.name = "index in a folder",
       .members = {{"book/index.html", kIndex}, {"style.css", "a"}, {"metadata.opf", kOpf}},
       .want = "index.html not found in HTMLZ",
       .want_missing = {"index.html"}},
      {.name = "byte-order mark",
       .members = {{"index.html", "\xEF\xBB\xBF" + kIndex}},
       .want = "index.html in HTMLZ does not start with <html><head>"},
      {.name = "doctype",
       .members = {{"index.html", "<!DOCTYPE html>" + kIndex}},
       .want = "index.html in HTMLZ does not start with <html><head>"},
      {.name = "upper case",
       .members = {{"index.html", "<HTML><HEAD></HEAD></HTML>"}},
       .want = "index.html in HTMLZ does not start with <html><head>"},
      {.name = "line break first",
       .members = {{"index.html", "\n" + kIndex}},
       .want = "index.html in HTMLZ does not start with <html><head>"},
      {.name = "too short",
       .members = {{"index.html", "<html><head"}},
       .want = "index.html in HTMLZ does not start with <html><head>"},
      {.name = "empty index",
       .members = {{"index.html", ""}},
       .want = "index.html in HTMLZ does not start with <html><head>"},
      {.name = "no style",
       .members = {{"index.html", kIndex}, {"metadata.opf", kOpf}},
       .want = "style.css not found in HTMLZ",
       .want_missing = {"style.css"}},
      {.name = "Latin-1 style",
       .members = {{"index.html", kIndex},
                   {"style.css", "p { font-family: \"Caf\xE9\" }"},
                   {"metadata.opf", kOpf}},
       .want = "failed to parse style.css in HTMLZ as UTF-8",
       .want_cause = "?"},
      {.name = "no metadata",
       .members = {{"index.html", kIndex}, {"style.css", "a"}},
       .want = "metadata.opf not found in HTMLZ",
       .want_missing = {"metadata.opf"}},
      {.name = "Latin-1 metadata",
       .members = {{"index.html", kIndex}, {"style.css", "a"}, {"metadata.opf", "<t>\xE9</t>"}},
       .want = "failed to parse metadata.opf in HTMLZ as UTF-8",
       .want_cause = "?"},
      {.name = "metadata over 16 MiB",
       .members = {{"index.html", kIndex},
                   {"style.css", "a"},
                   {"metadata.opf", "<package>" + std::string(16 << 20, ' ') + "</package>"}},
       .want = "metadata.opf in HTMLZ is larger than 16 MiB (16777235 bytes)"},
      {.name = "index unreadable", .members = {{"index.html", std::nullopt}}, .want = "CRC error"},
      {.name = "style unreadable",
       .members = {{"index.html", kIndex}, {"style.css", std::nullopt}},
       .want = "CRC error"},
  };
  // The same whether index.html is held or goes into a file of its own.
  testing::ScratchDir dir;
  // Numbers the files so that each run in the second round has a name of its own, index-1.html to
  // index-15.html. A name that is already taken would make the load fail for another reason than
  // the one under test.
  int runs = 0;
  for (const bool held : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name + (held ? ", held" : ", into a file"));
      HtmlzFiles files(std::make_unique<FakeArchive>(c.members));
      // Without a value the loader holds index.html in memory. With held_up_to at 0, an index that
      // claims even one byte goes into the file.
      const std::optional<LargeIndexHtml> large =
          held ? std::nullopt
               : std::optional<LargeIndexHtml>(LargeIndexHtml{
                     .file = dir.path() / ("index-" + std::to_string(++runs) + ".html"),
                     .held_up_to = 0});
      auto members = load_required_members(files, large);
      ASSERT_FALSE(members);
      EXPECT_EQ(members.error().message(), c.want);
      // Only whether there is a cause is checked, as its wording comes from the UTF-8 validation,
      // which has tests of its own.
      if (c.want_cause.empty()) {
        EXPECT_EQ(members.error().cause(), nullptr);
      } else {
        EXPECT_NE(members.error().cause(), nullptr);
      }
      // metadata.opf is asked for only once style.css is fine.
      EXPECT_EQ(files.missing(), c.want_missing);
    }
  }
}

// An index.html that the archive claims to be larger than `held_up_to`
// is read into a file and mapped, and the file's name is gone.
TEST(LoadRequiredMembers, ALargeIndexIsMappedFromAFileThatLeavesNoName) {
  // About 340 KiB of text, so that it covers many memory pages and releasing the first half later
  // on has whole pages to let go of.
  std::string index = kIndex;
  for (int i = 0; i < 20000; ++i) index += "<p>line " + std::to_string(i) + "</p>\n";
  testing::ScratchDir dir;
  // These are the ZIP method numbers: 0 copies the bytes as they are and 8 is deflate, so both
  // ways of filling the file are taken.
  for (const std::uint16_t method : {0, 8}) {
    SCOPED_TRACE(method == 0 ? "stored" : "deflated");
    const std::string htmlz =
        dir.write("book.htmlz",
                  testing::build_zip({{.name = "index.html", .content = index, .method = method},
                                      {.name = "style.css", .content = "p {}"},
                                      {.name = "metadata.opf", .content = kOpf},
                                      {.name = "images/a.png", .content = "png"}}));
    // The limit is inclusive. With 0 and size - 1 the index is larger than allowed and gets
    // mapped; with exactly its size it is still held in memory.
    for (const std::uint64_t held_up_to :
         {std::uint64_t{0}, std::uint64_t{index.size() - 1}, std::uint64_t{index.size()}}) {
      SCOPED_TRACE(held_up_to);
      auto files = open_htmlz_files(*platform::InputFile::open(htmlz), htmlz);
      ASSERT_TRUE(files) << files.error().message();
      // A folder of its own, holding nothing else, so that is_empty can tell whether the index
      // left a name behind.
      const std::filesystem::path into = dir.path() / "private" / "index.html";
      std::filesystem::create_directory(into.parent_path());
      {
        // The members live only inside this block. Its end destroys them and with them the
        // mapping, which has to happen before the folder is checked for the last time.
        auto members =
            load_required_members(*files, LargeIndexHtml{.file = into, .held_up_to = held_up_to});
        ASSERT_TRUE(members) << members.error().message();
        EXPECT_EQ(members->index_html.mapped(), held_up_to < index.size());
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both long texts on a failure.
        EXPECT_TRUE(members->index_html.text() == index);
        // Letting go of pages changes nothing of what is read.
        members->index_html.release(0, index.size() / 2);
        // Released pages must come back with the same bytes when they are touched again, so the
        // whole text is compared once more, the released half included.
        EXPECT_TRUE(members->index_html.text() == index);
        EXPECT_EQ(files->unreferenced(), std::unordered_set<std::string>{"images/a.png"});
#ifndef _WIN32
        EXPECT_TRUE(std::filesystem::is_empty(into.parent_path())) << "the name goes at once";
#endif
      }
      // Windows removes the name once the mapping goes.
      EXPECT_TRUE(std::filesystem::is_empty(into.parent_path()));
      // Takes the empty folder away so that the next limit starts with a new one; remove throws if
      // something is still in it.
      std::filesystem::remove(into.parent_path());
    }
  }
}

// Tells two kinds of failure apart. When the file cannot be created, the message names its path
// and the system's error is the cause; when the archive itself is bad, its error is passed on as
// it is, without a word about the file.
TEST(LoadRequiredMembers, AnIndexThatCannotGoIntoItsFileSaysWhere) {
  testing::ScratchDir dir;
  // This file exists already, and the loader must refuse it rather than write over it.
  const std::string taken = dir.write("taken.html", "x");
  const std::filesystem::path nowhere = dir.path() / "missing" / "index.html";
  const std::string htmlz = dir.write(
      "book.htmlz", testing::build_zip({{.name = "index.html", .content = kIndex, .method = 8},
                                        {.name = "style.css", .content = "p {}"},
                                        {.name = "metadata.opf", .content = kOpf}}));
  // The given checksum of 7 does not match kIndex. Opening the archive still succeeds; the
  // mismatch comes out only when index.html is read.
  const std::string broken = dir.write(
      "broken.htmlz",
      testing::build_zip({{.name = "index.html", .content = kIndex, .method = 8, .crc = 7},
                          {.name = "style.css", .content = "p {}"},
                          {.name = "metadata.opf", .content = kOpf}}));
  struct Case {
    std::string name, htmlz;
    std::filesystem::path file;
    std::string want;
    std::optional<std::string> want_cause;  // the system's words, when they are the same everywhere
    // Whether the error must have a cause at all. It is false for the CRC error, which is the root
    // error itself.
    bool caused = true;
  };
  const Case cases[] = {
      {"a folder that is not there", htmlz, nowhere,
       "failed to write index.html into " + tavrel::quoted(nowhere), std::nullopt},
      {"a name that is taken", htmlz, taken,
       "failed to write index.html into " + tavrel::quoted(taken),
       platform::name_taken_error().message()},
      // The archive's own error, as when it is held.
      {"a CRC error", broken, dir.path() / "index.html", "CRC error", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto files = open_htmlz_files(*platform::InputFile::open(c.htmlz), c.htmlz);
    ASSERT_TRUE(files) << files.error().message();
    // The limit of 0 forces index.html towards the file; a larger one would hold this short text
    // and the path would not be tried.
    auto members = load_required_members(*files, LargeIndexHtml{.file = c.file, .held_up_to = 0});
    ASSERT_FALSE(members);
    EXPECT_EQ(members.error().message(), c.want);
    const Error* cause = members.error().cause();
    // An assertion and not an expectation, because the comparison below dereferences the cause. A
    // case that gives want_cause must therefore leave caused at true.
    ASSERT_EQ(cause != nullptr, c.caused);
    if (c.want_cause) {
      EXPECT_EQ(cause->message(), *c.want_cause);
    }
  }
}

// The two tags take 9 + 10 = 19 bytes, so with 16777216 - 19 spaces the metadata is exactly 16
// MiB, the largest size that passes. An empty style.css is accepted as well.
TEST(LoadRequiredMembers, MetadataOfSixteenMebibytesPasses) {
  const std::string opf = "<package>" + std::string((16 << 20) - 19, ' ') + "</package>";
  HtmlzFiles files(
      std::make_unique<FakeArchive>(std::vector<std::pair<std::string, std::optional<std::string>>>{
          {"index.html", kIndex}, {"style.css", ""}, {"metadata.opf", opf}}));
  auto members = load_required_members(files);
  ASSERT_TRUE(members) << members.error().message();
  EXPECT_EQ(members->metadata_opf.size(), std::size_t{16} << 20);
}

// <html> and <head> are 6 bytes each, and nothing is asked of what follows them. One byte less is
// the "too short" case above. Empty style.css and metadata.opf pass too: they have to be present
// and valid UTF-8, not filled.
TEST(LoadRequiredMembers, ExactlyTheTwelveBytesPass) {
  HtmlzFiles files(
      std::make_unique<FakeArchive>(std::vector<std::pair<std::string, std::optional<std::string>>>{
          {"index.html", "<html><head>"}, {"style.css", ""}, {"metadata.opf", ""}}));
  auto members = load_required_members(files);
  ASSERT_TRUE(members) << members.error().message();
  EXPECT_EQ(members->index_html.text(), "<html><head>");
}

// Goes through a real ZIP file. Both images/ and the entry ending in a backslash count as
// directories, so neither is listed as unreferenced.
TEST(OpenHtmlzFiles, CountsNoDirectoryEntryAndHoldsMissingNamesOnce) {
  testing::ScratchDir dir;
  const std::string path =
      dir.write("tavrel-test.htmlz",
                testing::build_zip({{.name = "index.html", .content = kIndex, .method = 8},
                                    {.name = "style.css", .content = "p {}", .method = 8},
                                    {.name = "metadata.opf", .content = kOpf, .method = 8},
                                    {.name = "images/"},
                                    {.name = "images\\"},
                                    {.name = "images/a.png", .content = "png"}}));
  auto files = open_htmlz_files(*platform::InputFile::open(path), path);
  ASSERT_TRUE(files) << files.error().message();
  auto members = load_required_members(*files);
  ASSERT_TRUE(members) << members.error().message();
  EXPECT_EQ(files->unreferenced(), std::unordered_set<std::string>{"images/a.png"});

  // The second round shows that a member can be read again after it has left the unreferenced set,
  // and that asking twice for an absent name records it once.
  for (int i = 0; i < 2; ++i) {
    auto image = files->read_file("images/a.png");
    ASSERT_TRUE(image) << image.error().message();
    EXPECT_EQ(*image, std::optional<std::string>("png"));
    // read_file takes the name literally and does not resolve the leading dot segment, so this is
    // a different name from images/a.png and ends up among the missing ones.
    auto absent = files->read_file("./images/a.png");
    // An absent member is not an error: the result succeeds and holds an empty optional. The two
    // checks look at these two levels in turn.
    ASSERT_TRUE(absent) << absent.error().message();
    EXPECT_FALSE(*absent);
  }
  EXPECT_TRUE(files->unreferenced().empty());
  EXPECT_EQ(files->missing(), std::unordered_set<std::string>{"./images/a.png"});
}

// A file of no bytes can be opened as a file but not as an archive, so the error comes from
// open_htmlz_files and names the path.
TEST(OpenHtmlzFiles, PassesTheOpeningErrorOn) {
  testing::ScratchDir dir;
  const std::string path = dir.write("tavrel-test.htmlz", "");
  auto files = open_htmlz_files(*platform::InputFile::open(path), path);
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error().message(), "failed to read the HTMLZ file at " + tavrel::quoted(path) +
                                         " or parse it as a ZIP file");
}

}  // namespace
}  // namespace tavrel::archive
