#include "input/input_book.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/files.h"

namespace tavrel::input {
namespace {

TEST(InputBook, ABookThatIsNoZipArchiveHasNoMembers) {
  auto self = platform::InputFile::open(std::filesystem::path(__FILE__));
  ASSERT_TRUE(self) << self.error().message();
  InputBook book = InputBook::of(std::move(*self));
  EXPECT_EQ(book.read("anything.ttf"), std::nullopt);
  EXPECT_EQ(book.read("anything.ttf"), std::nullopt);
}

}  // namespace
}  // namespace tavrel::input
