/*
 * Follows an error through two functions that return Result, and checks that chain() lists the
 * newest context first and the root cause last.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

Result<int> inner() { return fail("root cause"); }

Result<int> outer() {
  auto value = inner();
  // The inner error is moved into the new one as its cause, with the text on top.
  if (!value) return fail(std::move(value.error()), "while doing the outer thing");
  return *value;
}

TEST(Error, ContextGoesOnTopOfTheCause) {
  auto result = outer();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().chain(),
            (std::vector<std::string>{"while doing the outer thing", "root cause"}));
  ASSERT_NE(result.error().cause(), nullptr);
  EXPECT_EQ(result.error().cause()->cause(), nullptr);
}

TEST(Error, CopiesShareTheChain) {
  Error e("top", Error("bottom"));
  Error copy = e;
  EXPECT_EQ(copy.chain(), e.chain());
}

}  // namespace
}  // namespace tavrel
