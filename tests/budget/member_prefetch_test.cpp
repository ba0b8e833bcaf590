#include "budget/member_prefetch.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rewrite/index_rewrite.h"
#include "support/memory_archive.h"

namespace tavrel::budget {
namespace {

using testing::MemoryArchive;
using testing::MemoryMember;

// A pool whatever the machine and the book: as many threads as the machine
// allows up to four, each a few members ahead.
constexpr PrefetchSettings kPool{.max_threads = 4, .min_bytes = 0, .ahead_per_thread = 3};

// Bytes that differ from member to member and from place to place.
std::string member_bytes(std::size_t member, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((member * 131 + i * 7) % 251);
  return bytes;
}

struct Book {
  std::vector<MemoryMember> members;
  std::string index_html;
};

// `count` PNG members of sizes from nothing to some 90 KB, each shown once
// and most shown again later (some right after, some far after), a cover that an image
// shows too, and a name the archive lacks; the members in `broken` fail to
// read with a message of their own.
Book many_members(std::size_t count, const std::vector<std::size_t>& broken = {}) {
  Book book;
  book.members.emplace_back("cover.jpeg", member_bytes(999, 30000));
  std::string body;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = "images/" + std::to_string(i) + ".png";
    std::optional<std::string> error;
    for (std::size_t b : broken) {
      if (b == i) error = "CRC error in " + std::to_string(i);
    }
    book.members.emplace_back(name, member_bytes(i, (i * 7919) % 90000), error);
    body += "<p>" + std::to_string(i) + "</p><img src=\"" + name + "\"/>";
    if (i % 3 == 0) body += "<img src=\"" + name + "\"/>";
    if (i % 5 == 0 && i >= 10) body += "<img src=\"images/" + std::to_string(i - 10) + ".png\"/>";
    if (i == count / 2) body += "<img src=\"cover.jpeg\"/><img src=\"images/absent.png\"/>";
  }
  book.index_html = "<html><head><title>t</title></head><body>" + body + "</body></html>";
  return book;
}

struct Written {
  std::string out;
  std::optional<std::string> error;
  std::size_t reads = 0;  // of the archive, by every thread
};

// Both passes over `book`, with the cover when `with_cover`, into a string,
// the head text from `head`.
Written write(const Book& book, const PrefetchSettings& prefetch, std::size_t budget_bytes,
              bool with_cover = true, const rewrite::HeadWriter& head = {}) {
  auto archive = std::make_unique<MemoryArchive>(book.members);
  const MemoryArchive& reads = *archive;
  archive::HtmlzFiles files(std::move(archive));
  const rewrite::Cover cover{
      with_cover ? std::optional<std::string>("cover.jpeg") : std::nullopt,
      with_cover ? std::optional<std::string>(book.members[0].content) : std::nullopt};
  auto plan = rewrite::plan_index_rewrite(book.index_html, files, cover, /*with_contents=*/false);
  EXPECT_TRUE(plan) << plan.error().message();
  Written written;
  StringSink sink(written.out);
  const rewrite::HeadWriter write_head = head ? head : [](ByteSink& out) -> Status {
    out.write("<style></style>");
    return {};
  };
  MemberBudget budget(budget_bytes);
  Status status = rewrite::write_index_html(book.index_html, files, cover, *plan, write_head,
                                            budget, sink, prefetch);
  if (!status) written.error = status.error().message();
  written.reads = reads.all_reads();
  // Whatever happened, nothing of the pool is left: its threads, and its
  // share of the budget.
  EXPECT_EQ(MemberPrefetch::running_threads(), 0u);
  EXPECT_EQ(budget.taken(), 0u);
  return written;
}

TEST(MemberPrefetch, TheOutputIsTheSameWithAndWithoutThePool) {
  const Book book = many_members(120);
  // Budgets that keep everything, some of it, and nothing.
  for (const std::size_t budget :
       {MemberBudget::kDefaultBytes, std::size_t{200000}, std::size_t{0}}) {
    for (const bool with_cover : {true, false}) {
      const Written alone = write(book, PrefetchSettings::off(), budget, with_cover);
      ASSERT_FALSE(alone.error) << *alone.error;
      // Several runs, for the threads to meet the writer in different orders.
      for (int run = 0; run < 5; ++run) {
        const Written pooled = write(book, kPool, budget, with_cover);
        ASSERT_FALSE(pooled.error) << *pooled.error;
        EXPECT_TRUE(pooled.out == alone.out) << "budget " << budget << ", run " << run;
      }
    }
  }
}

TEST(MemberPrefetch, ALateBrokenMemberIsReportedAsWithoutThePool) {
  // Two broken members late in the order: the first of them is reported,
  // after the same output, though the pool may have read both before.
  const Book book = many_members(60, {41, 47});
  const Written alone = write(book, PrefetchSettings::off(), MemberBudget::kDefaultBytes);
  ASSERT_TRUE(alone.error);
  EXPECT_EQ(*alone.error, "CRC error in 41");
  for (int run = 0; run < 5; ++run) {
    const Written pooled = write(book, kPool, MemberBudget::kDefaultBytes);
    ASSERT_TRUE(pooled.error);
    EXPECT_EQ(*pooled.error, *alone.error);
    EXPECT_TRUE(pooled.out == alone.out) << "run " << run;
  }
}

TEST(MemberPrefetch, ABudgetSmallerThanOneMemberLeavesEveryReadToTheWriter) {
  Book book;
  std::string body;
  for (std::size_t i = 0; i < 20; ++i) {
    const std::string name = "images/" + std::to_string(i) + ".png";
    book.members.emplace_back(name, member_bytes(i, 64 * 1024));
    body += "<img src=\"" + name + "\"/><img src=\"" + name + "\"/>";
  }
  book.index_html = "<html><head></head><body>" + body + "</body></html>";
  const Written alone = write(book, PrefetchSettings::off(), 1000, /*with_cover=*/false);
  const Written pooled = write(book, kPool, 1000, /*with_cover=*/false);
  ASSERT_FALSE(pooled.error) << *pooled.error;
  EXPECT_TRUE(pooled.out == alone.out);
  // Each member read once, at its first reference, as without the pool:
  // the very next reference needs no budget.
  EXPECT_EQ(alone.reads, 20u);
  EXPECT_EQ(pooled.reads, 20u);
}

TEST(MemberPrefetch, ThePoolStopsWhenTheWriterFailsEarly) {
  // The head fails before the writer reaches any member, and every member is
  // broken: the head's error is the one reported, and the pool, stopped and
  // joined before the rewrite returns, read no more than its lead allows.
  std::vector<std::size_t> broken;
  for (std::size_t i = 0; i < 50; ++i) broken.push_back(i);
  const Book book = many_members(50, broken);
  const rewrite::HeadWriter failing = [](ByteSink&) -> Status { return fail("the head failed"); };
  const PrefetchSettings settings{.max_threads = 2, .min_bytes = 0, .ahead_per_thread = 2};
  for (int run = 0; run < 5; ++run) {
    const Written pooled = write(book, settings, MemberBudget::kDefaultBytes, true, failing);
    ASSERT_TRUE(pooled.error);
    EXPECT_EQ(*pooled.error, "the head failed");
    EXPECT_LE(pooled.reads, 4u);
  }
}

TEST(MemberPrefetch, AJobIsTheWritersWhenItDoesNotFitOrHasNotBegun) {
  // Of three jobs, the second is larger than the budget: the writer gets the
  // others' bytes and the read error, and reads the second itself.
  std::vector<MemberPrefetch::Job> jobs{{7, 0, 10}, {8, 1, 1000}, {9, 2, 10}};
  MemberBudget budget(100);
  {
    MemberPrefetch prefetch(jobs,
                            [](std::size_t index) -> Result<std::string> {
                              if (index == 2) return fail("Compressed data invalid");
                              return std::string(index == 0 ? 10 : 1000, 'x');
                            },
                            budget, {.threads = 2, .ahead = 3});
    auto first = prefetch.take(7);
    // Not yet begun when the writer comes, or read: the same bytes either way.
    if (first) {
      ASSERT_TRUE(*first);
      EXPECT_EQ(***first, std::string(10, 'x'));
    }
    EXPECT_FALSE(prefetch.take(8));
    auto third = prefetch.take(9);
    if (third) {
      ASSERT_FALSE(*third);
      EXPECT_EQ(third->error().message(), "Compressed data invalid");
    }
    EXPECT_EQ(budget.taken(), 0u);
  }
  EXPECT_EQ(MemberPrefetch::running_threads(), 0u);
}

TEST(MemberPrefetch, ReadsNotTakenGiveTheirBudgetBackWhenThePoolStops) {
  MemberBudget budget(1000);
  {
    MemberPrefetch prefetch(
        {{0, 0, 100}, {1, 1, 100}, {2, 2, 100}},
        [](std::size_t) -> Result<std::string> { return std::string(100, 'y'); }, budget,
        {.threads = 3, .ahead = 3});
  }
  EXPECT_EQ(budget.taken(), 0u);
  EXPECT_EQ(MemberPrefetch::running_threads(), 0u);
}

TEST(PrefetchThreads, NoPoolForFewOrSmallMembers) {
  const PrefetchSettings settings;
  EXPECT_EQ(prefetch_threads(settings, 1, std::uint64_t{1} << 30), 0u);
  EXPECT_EQ(prefetch_threads(settings, 100, settings.min_bytes - 1), 0u);
  EXPECT_EQ(prefetch_threads(PrefetchSettings::off(), 100, std::uint64_t{1} << 30), 0u);
  const unsigned threads = prefetch_threads(settings, 3, settings.min_bytes);
  EXPECT_GE(threads, 1u);
  EXPECT_LE(threads, 3u);
  EXPECT_LE(prefetch_threads(settings, 1000, std::uint64_t{1} << 30), settings.max_threads);
}

}  // namespace
}  // namespace tavrel::budget
