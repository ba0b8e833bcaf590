/*
 * Checks how package_path chooses the package file of a book held in memory. The helpers rootfile
 * and container build the container XML, a MemoryArchive holds it with the other members, and the
 * InputBook takes ownership of that archive. A table covers sound, odd, broken and absent
 * containers, and a second test expects an error for an oversized one. An empty optional is a
 * successful answer, distinct from that error.
 */
#include "input/container.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/memory_archive.h"

namespace tavrel::input {
namespace {

using testing::MemoryArchive;
using testing::MemoryMember;

constexpr std::string_view kPackageType = "application/oebps-package+xml";

// The path goes into the attribute as it stands, so the caller must escape it for XML: the first
// case passes a&amp;b.opf to name the member a&b.opf.
std::string rootfile(std::string_view path, std::string_view type = kPackageType) {
  return "<rootfile full-path=\"" + std::string(path) + "\" media-type=\"" + std::string(type) +
         "\"/>";
}

std::string container(const std::string& rootfiles) {
  return "<?xml version=\"1.0\"?><container version=\"1.0\" "
         "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>" +
         rootfiles + "</rootfiles></container>";
}

TEST(PackagePath, ThePackageCalibreConverts) {
  struct Case {
    std::string_view name;
    std::vector<MemoryMember> members;
    std::optional<std::string> want;
  };
  // Package members hold a bare x, so the choice is checked by name and presence, not by content.
  // In the fallback case the entry under __MACOSX and the one starting with a dot are passed over,
  // and Content.OPF matches in spite of its capitals.
  const std::vector<Case> cases = {
      {"the first rootfile",
       {{"META-INF/container.xml", container(rootfile("OEBPS/a&amp;b.opf") + rootfile("b.opf"))},
        {"OEBPS/a&b.opf", "x"},
        {"b.opf", "x"}},
       "OEBPS/a&b.opf"},
      {"a rootfile of another type first",
       {{"META-INF/container.xml",
         container(rootfile("fixed.opf", "application/x-other") + rootfile("pages.opf"))},
        {"fixed.opf", "x"},
        {"pages.opf", "x"}},
       "pages.opf"},
      {"a rootfile whose member is not there gives way",
       {{"META-INF/container.xml", container(rootfile("gone.opf") + rootfile("here.opf"))},
        {"here.opf", "x"}},
       "here.opf"},
      {"none there: the first, for the repair to find",
       {{"META-INF/container.xml", container(rootfile("OEBPS/第一.opf"))}},
       "OEBPS/第一.opf"},
      {"any namespace, attributes in none",
       {{"META-INF/container.xml",
         "<c:container xmlns:c=\"urn:x\"><c:rootfile full-path=\"y.opf\" "
         "media-type=\"application/oebps-package+xml\"/></c:container>"},
        {"y.opf", "x"}},
       "y.opf"},
      {"an empty full-path",
       {{"META-INF/container.xml", container(rootfile("") + rootfile("p.opf"))}, {"p.opf", "x"}},
       "p.opf"},
      {"no rootfile of the type: the first package file of the book",
       {{"META-INF/container.xml", container(rootfile("p.opf", "text/xml"))},
        {"__MACOSX/._p.opf", "x"},
        {"OEBPS/.hidden.opf", "x"},
        {"OEBPS/Content.OPF", "x"}},
       "OEBPS/Content.OPF"},
      {"a container that is no XML",
       {{"META-INF/container.xml", "<container><rootfile"}, {"p.opf", "x"}},
       "p.opf"},
      {"no container and no package", {{"mimetype", "application/epub+zip"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputBook book(std::make_unique<MemoryArchive>(c.members));
    auto path = package_path(book);
    // The result wraps an optional, so this asserts just that no error came back; a book without a
    // package passes here and compares equal to nullopt below.
    ASSERT_TRUE(path) << path.error().message();
    EXPECT_EQ(*path, c.want);
  }
}

TEST(PackagePath, AContainerTooLargeToReadFails) {
  int reads = 0;
  InputBook book(std::make_unique<MemoryArchive>(std::vector<MemoryMember>{
      {"META-INF/container.xml", std::string(kMaxDescriptionSize + 1, ' '), std::nullopt,
       &reads}}));
  auto path = package_path(book);
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().message(),
            "META-INF/container.xml in the input book is larger than 16 MiB (16777217 bytes)");
  // The member was given this counter, so zero shows that its size, 16777216 + 1 bytes, was
  // refused before its content was fetched.
  EXPECT_EQ(reads, 0);
}

}  // namespace
}  // namespace tavrel::input
