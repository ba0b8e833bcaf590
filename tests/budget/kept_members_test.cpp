#include "budget/kept_members.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "budget/member_budget.h"

namespace tavrel::budget {
namespace {

KeptMembers::Bytes bytes_of(std::size_t size) {
  return std::make_shared<const std::string>(size, 'x');
}

TEST(MemberBudget, GivesOnlyWhatIsLeft) {
  MemberBudget budget(10);
  EXPECT_TRUE(budget.try_take(6));
  EXPECT_FALSE(budget.try_take(5));
  EXPECT_EQ(budget.taken(), 6u);
  EXPECT_TRUE(budget.try_take(4));
  EXPECT_FALSE(budget.try_take(1));
  budget.give_back(6);
  EXPECT_TRUE(budget.try_take(5));
  EXPECT_EQ(budget.taken(), 9u);
  // No sum of sizes wraps around to fit.
  EXPECT_FALSE(budget.try_take(SIZE_MAX));
  EXPECT_EQ(budget.taken(), 9u);
}

TEST(KeptMembers, KeepsWhatFitsTheBudgetAndLetsTheRestGo) {
  MemberBudget budget(10);
  KeptMembers kept(budget, 3);
  kept.keep(0, bytes_of(6), false);
  kept.keep(1, bytes_of(6), false);  // does not fit beside the first
  kept.keep(2, bytes_of(4), false);
  EXPECT_EQ(budget.taken(), 10u);
  EXPECT_EQ(kept.kept_bytes(), 10u);
  EXPECT_EQ(kept.take(1), nullptr);
  const KeptMembers::Bytes first = kept.take(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->size(), 6u);
  EXPECT_EQ(kept.take(0), nullptr);  // handed over
  EXPECT_EQ(budget.taken(), 4u);
  // The share is back: the second member fits now.
  kept.keep(1, bytes_of(6), false);
  EXPECT_EQ(budget.taken(), 10u);
}

TEST(KeptMembers, TheBytesForTheVeryNextReferenceStayOutsideTheBudget) {
  MemberBudget budget(10);
  KeptMembers kept(budget, 2);
  kept.keep(0, bytes_of(8), false);
  kept.keep(1, bytes_of(100), true);
  EXPECT_EQ(budget.taken(), 8u);
  EXPECT_EQ(kept.kept_bytes(), 108u);
  KeptMembers::Bytes next = kept.take(1);
  ASSERT_NE(next, nullptr);
  // Kept again for a later reference that does not follow at once: as any.
  kept.keep(1, next, false);
  EXPECT_EQ(kept.take(1), nullptr);
  EXPECT_EQ(budget.taken(), 8u);
}

TEST(KeptMembers, GivesEverythingBackWhenItGoes) {
  MemberBudget budget(10);
  {
    // Room for members is made as they come.
    KeptMembers kept(budget);
    kept.keep(0, bytes_of(3), false);
    kept.keep(1, bytes_of(5), false);
    EXPECT_EQ(budget.taken(), 8u);
  }
  EXPECT_EQ(budget.taken(), 0u);
}

}  // namespace
}  // namespace tavrel::budget
