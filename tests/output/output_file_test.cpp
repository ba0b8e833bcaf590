#include "output/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/path_quote.h"
#include "platform/files.h"

namespace tavrel::output {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHead = "<!--\n\thead\n-->\n";
constexpr std::string_view kDocument = "<html><head><title>T</title></head><body>x</body></html>";
constexpr std::string_view kWritten =
    "<!DOCTYPE html>\n<html><head><!--\n\thead\n-->\n<title>T</title></head><body>x</body></html>";

// A fresh directory, removed with its content at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    path_ = fs::path(::testing::TempDir()) / ("tavrel-output-" + std::to_string(random()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void put(const fs::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string content_of(const fs::path& path) {
  auto text = platform::read_whole_file(path);
  return text ? *text : "<unreadable>";
}

std::string already_exists(const fs::path& path) {
  return "output file " + quoted(path) + " already exists; use tavrel -f if you want to overwrite";
}

TEST(WriteOutput, WritesDoctypeHeadAndDocumentWithoutItsOwnPrefix) {
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force);
    TempDir dir;
    const fs::path path = dir.path() / "book.epub.html";
    const Status written = write_output(path, force, kHead, kDocument);
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(content_of(path), kWritten);
  }
}

TEST(WriteOutput, ForceTruncatesAnExistingFile) {
  TempDir dir;
  const fs::path path = dir.path() / "book.epub.html";
  put(path, std::string(4096, 'x'));
  ASSERT_TRUE(write_output(path, true, kHead, kDocument));
  EXPECT_EQ(content_of(path), kWritten);
}

TEST(WriteOutput, WithoutForceRefusesAnythingThatExists) {
  TempDir dir;
  const fs::path file = dir.path() / "book.epub.html";
  put(file, "precious");
  const fs::path directory = dir.path() / "dir.html";
  fs::create_directory(directory);
  for (const fs::path& path : {file, directory}) {
    SCOPED_TRACE(path);
    const Status written = write_output(path, false, kHead, kDocument);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), already_exists(path));
    EXPECT_EQ(written.error().cause(), nullptr);
  }
  EXPECT_EQ(content_of(file), "precious");
  EXPECT_TRUE(fs::is_directory(directory));
}

TEST(WriteOutput, WithoutForceRefusesAFileThatAppearedAfterTheCallersCheck) {
  // The driver checked earlier and found nothing; another process has since
  // created the file.
  TempDir dir;
  const fs::path path = dir.path() / "book.epub.html";
  ASSERT_FALSE(platform::exists(path));
  put(path, "written by someone else");
  const Status written = write_output(path, false, kHead, kDocument);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), already_exists(path));
  EXPECT_EQ(content_of(path), "written by someone else");
}

TEST(WriteOutput, ExclusiveCreateRefusesWhatTheExistenceCheckMisses) {
  // A dangling link passes the check (links are followed, nothing is there)
  // but the exclusive create still finds the name taken.
  TempDir dir;
  const fs::path path = dir.path() / "book.epub.html";
  const fs::path target = dir.path() / "target";
  fs::create_symlink(target, path);
  ASSERT_FALSE(platform::exists(path));
  const Status written = write_output(path, false, kHead, kDocument);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), already_exists(path));
  EXPECT_EQ(written.error().cause(), nullptr);
  EXPECT_FALSE(fs::exists(target));
}

TEST(WriteOutput, ReportsAFailedOpenOverTheSystemError) {
  TempDir dir;
  const fs::path directory = dir.path() / "dir.html";
  fs::create_directory(directory);
  struct Case {
    std::string_view name;
    fs::path path;
    bool force;
    std::string_view cause;
  };
  const Case cases[] = {
      {"missing directory", dir.path() / "missing" / "book.html", false,
       "No such file or directory (os error 2)"},
      {"missing directory with force", dir.path() / "missing" / "book.html", true,
       "No such file or directory (os error 2)"},
      {"directory with force", directory, true, "Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Status written = write_output(c.path, c.force, kHead, kDocument);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(),
              "failed to open output file " + quoted(c.path) + " for writing");
    ASSERT_NE(written.error().cause(), nullptr);
    EXPECT_EQ(written.error().cause()->message(), c.cause);
    EXPECT_EQ(written.error().cause()->cause(), nullptr);
  }
}

TEST(WriteOutput, PassesAWriteErrorOnUnchanged) {
  const fs::path full = "/dev/full";
  if (!fs::exists(full)) GTEST_SKIP() << "no /dev/full";
  const Status written = write_output(full, true, kHead, kDocument);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "No space left on device (os error 28)");
  EXPECT_EQ(written.error().cause(), nullptr);
}

}  // namespace
}  // namespace tavrel::output
