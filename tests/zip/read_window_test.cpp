#include "zip/read_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "support/scratch_dir.h"

namespace tavrel::zip {
namespace {

using testing::ScratchDir;

// Bytes that differ at every offset, so that a piece read from the wrong
// place shows.
std::string numbered_bytes(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; bytes.size() < size; ++i) bytes += std::to_string(i) + ",";
  bytes.resize(size);
  return bytes;
}

TEST(ReadWindow, EveryReadGivesTheBytesOfItsFileWhateverTheWindowHeld) {
  const std::string a = numbered_bytes(1 << 20);
  const std::string b = "b" + numbered_bytes(300000);
  ScratchDir dir;
  auto file_a = platform::InputFile::open(dir.write("a", a));
  auto file_b = platform::InputFile::open(dir.write("b", b));
  ASSERT_TRUE(file_a && file_b);
  const std::uint64_t id_a = new_archive_id();
  const std::uint64_t id_b = new_archive_id();
  struct Read {
    bool from_a;
    std::uint64_t offset;
    std::size_t length;
  };
  std::vector<Read> reads;
  // In order through the file, each read where the last one ended, so that
  // the window takes more ahead each time and serves the following ones.
  for (std::uint64_t at = 0; at < 600000; at += 1000) reads.push_back({true, at, 1000});
  // Onward with gaps between the reads, as when members are skipped.
  for (std::uint64_t at = 600000; at < 700000; at += 3000) reads.push_back({true, at, 100});
  // One longer than any window, one across its end, the other file with the
  // same offsets, back and forth, and past the end of the file.
  reads.push_back({true, 500000, 400000});
  reads.push_back({true, 899000, 2000});
  reads.push_back({false, 899000, 2000});
  reads.push_back({false, 0, 10});
  reads.push_back({true, 10, 10});
  reads.push_back({false, 10, 10});
  reads.push_back({true, a.size() - 5, 100});
  reads.push_back({true, a.size(), 100});
  reads.push_back({false, b.size() + 7, 1});
  ReadWindow window;
  for (const Read& r : reads) {
    SCOPED_TRACE(::testing::Message() << (r.from_a ? "a " : "b ") << r.offset << "+" << r.length);
    const std::string& content = r.from_a ? a : b;
    auto got = window.read(r.from_a ? id_a : id_b, r.from_a ? *file_a : *file_b, content.size(),
                           r.offset, r.length);
    ASSERT_TRUE(got) << got.error().message();
    const std::string want =
        r.offset < content.size() ? content.substr(r.offset, r.length) : std::string();
    ASSERT_EQ(*got, want);
  }
}

TEST(ReadWindow, AfterATrimTheWindowReadsAgain) {
  const std::string a = numbered_bytes(ReadWindow::kKept + 100);
  ScratchDir dir;
  auto file = platform::InputFile::open(dir.write("a", a));
  ASSERT_TRUE(file);
  const std::uint64_t id = new_archive_id();
  ReadWindow window;
  auto whole = window.read(id, *file, a.size(), 0, a.size());
  ASSERT_TRUE(whole);
  ASSERT_TRUE(*whole == a);
  window.trim();
  auto piece = window.read(id, *file, a.size(), 50, 20);
  ASSERT_TRUE(piece);
  EXPECT_EQ(*piece, a.substr(50, 20));
}

}  // namespace
}  // namespace tavrel::zip
