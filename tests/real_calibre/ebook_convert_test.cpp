// The conversion step against the real ebook-convert, where Calibre is
// installed: the reduced environment must be enough for it.
#include <gtest/gtest.h>

#include <string_view>

#include "archive/htmlz_open.h"
#include "archive/required_members.h"
#include "calibre/calibre.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "support/scratch_dir.h"

namespace tavrel::calibre {
namespace {

// Walks PATH entry by entry and asks whether the program exists under each one: "/usr/bin:/bin"
// tries "/usr/bin/ebook-convert", then "/bin/ebook-convert". An unset PATH counts as empty and
// gives false.
bool on_path(std::string_view program) {
  const std::string path = platform::get_env("PATH").value_or("");
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    if (platform::exists(std::string(rest.substr(0, colon)) + "/" + std::string(program))) {
      return true;
    }
    // The last entry has no colon after it. Without this break, npos + 1 would wrap to 0, nothing
    // would be removed, and the loop would test that entry forever.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

TEST(RealEbookConvert, ConvertsTheQuickStartGuideIntoAReadableHtmlz) {
  const std::string book = "/usr/share/calibre/quick_start/eng.epub";
  // Both checks come before the conversion, so a machine without Calibre or its guide reports a
  // skip, not a failure.
  if (!on_path("ebook-convert")) GTEST_SKIP() << "ebook-convert is not on PATH";
  if (!platform::exists(book)) GTEST_SKIP() << book << " is not installed";

  testing::ScratchDir dir;
  const std::string htmlz = dir.path().string() + "/tavrel-realcalibre.htmlz";
  auto output = run_ebook_convert("ebook-convert", book, htmlz);
  ASSERT_TRUE(output) << output.error().message();
  EXPECT_NE(output->stdout_bytes.find("Output saved to"), std::string::npos)
      << output->stdout_bytes;

  auto files = archive::open_htmlz_files(*platform::InputFile::open(htmlz), htmlz);
  ASSERT_TRUE(files) << files.error().message();
  auto members = archive::load_required_members(*files);
  ASSERT_TRUE(members) << members.error().message();
  EXPECT_TRUE(std::string_view(members->index_html).starts_with("<html><head>"));
  // Nothing has asked for the images at this point, so they must still count as unreferenced.
  EXPECT_FALSE(files->unreferenced().empty());  // the guide's images
}

}  // namespace
}  // namespace tavrel::calibre
