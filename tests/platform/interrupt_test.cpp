#include "platform/interrupt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "support/scratch_dir.h"

namespace tavrel::platform {
namespace {

using testing::ScratchDir;

// Each case runs in a forked copy of the test (a death test), since an
// interruption ends the process that gets it.
TEST(InterruptDeathTest, RemovesWhatIsRegisteredAndEndsByTheSameSignal) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_name(signal_number));
    ScratchDir dir;
    const std::string registered = dir.write("registered", "x");
    const std::string forgotten = dir.write("forgotten", "x");
    const std::string ended_guard = dir.write("ended guard", "x");
    const std::string other = dir.write("other", "x");
    const std::string not_there = dir.path().string() + "/not there";
    EXPECT_EXIT(
        {
          install_interrupt_handling();
          RemoveOnInterrupt a(registered);
          RemoveOnInterrupt b(forgotten);
          RemoveOnInterrupt missing(not_there);
          { RemoveOnInterrupt c(ended_guard); }
          b.forget();
          ::raise(signal_number);
          std::_Exit(0);  // not reached
        },
        ::testing::KilledBySignal(signal_number), "");
    EXPECT_FALSE(std::filesystem::exists(registered));
    EXPECT_TRUE(std::filesystem::exists(forgotten));
    EXPECT_TRUE(std::filesystem::exists(ended_guard));
    EXPECT_TRUE(std::filesystem::exists(other));
  }
}

TEST(InterruptDeathTest, AnInterruptionWaitsUntilTheDeferralEnds) {
  ScratchDir dir;
  const std::string registered = dir.write("registered", "x");
  const std::filesystem::path finished = dir.path() / "finished";
  EXPECT_EXIT(
      {
        install_interrupt_handling();
        RemoveOnInterrupt guard(registered);
        {
          InterruptionsDeferred deferred;
          ::raise(SIGTERM);
          auto file = OutputFile::create_or_truncate(finished);
          if (!file || !file->write_all("after the signal") || !file->close()) std::_Exit(2);
        }
        std::_Exit(0);  // not reached
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_FALSE(std::filesystem::exists(registered));
  const auto written = read_whole_file(finished);
  EXPECT_EQ(written ? *written : "<unreadable>", "after the signal");
}

// Whether `pid` is a process that has not ended (a zombie has).
bool alive(int pid) {
  auto stat = read_whole_file("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return false;
  const std::size_t paren = stat->rfind(')');
  return paren != std::string::npos && stat->substr(paren + 2, 1) != "Z";
}

// Runs a shell that interrupts its parent, the program, while the shell and
// a child of its own run; their process ids go to `pids`.
void run_interrupting_child(const std::string& pids) {
  install_interrupt_handling();
  ProcessRequest child;
  child.program = "/bin/sh";
  child.arguments = {"-c", "sleep 300 & echo $$ $! > \"$1\"; kill -TERM $PPID; wait", "sh", pids};
  child.environment = {{"PATH", "/usr/bin:/bin"}};
  (void)run_process(child);
}

TEST(InterruptDeathTest, EndsTheRunningChildAndItsGroup) {
  ScratchDir dir;
  const std::string pids = dir.path().string() + "/pids";
  EXPECT_EXIT(
      {
        run_interrupting_child(pids);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  auto written = read_whole_file(pids);
  ASSERT_TRUE(written);
  int shell = 0, sleeper = 0;
  ASSERT_EQ(std::sscanf(written->c_str(), "%d %d", &shell, &sleeper), 2) << *written;
  // The shell was reaped by the program; the sleeper belongs to init now.
  EXPECT_FALSE(alive(shell));
  for (int i = 0; i < 500 && alive(sleeper); ++i) ::usleep(10000);
  EXPECT_FALSE(alive(sleeper));
  if (alive(sleeper)) ::kill(sleeper, SIGKILL);
  if (alive(shell)) ::kill(shell, SIGKILL);
}

// The pair of process ids that a shell of run_interrupting_child or
// run_waiting_child wrote, once it is there.
std::pair<int, int> read_pids(const std::string& path) {
  auto written = read_whole_file(path);
  int shell = 0, sleeper = 0;
  if (!written || std::sscanf(written->c_str(), "%d %d", &shell, &sleeper) != 2) return {0, 0};
  return {shell, sleeper};
}

// A conversion's child of a batch: a shell and a child of its own that wait
// until they are ended.
void run_waiting_child(const std::string& pids, const std::string& registered) {
  HeldOnInterrupt held;
  RemoveOnInterrupt guard(registered);
  ProcessRequest child;
  child.program = "/bin/sh";
  child.arguments = {"-c", "sleep 300 & echo $$ $! > \"$1.new\"; mv \"$1.new\" \"$1\"; wait", "sh",
                     pids};
  child.environment = {{"PATH", "/usr/bin:/bin"}};
  (void)run_process(child);
}

TEST(InterruptDeathTest, EndsEveryChildOfConversionsOnOtherThreads) {
  ScratchDir dir;
  constexpr int kWaiting = 3;
  std::vector<std::string> pids, registered;
  for (int i = 0; i < kWaiting; ++i) {
    pids.push_back(dir.path().string() + "/pids" + std::to_string(i));
    registered.push_back(dir.write("registered" + std::to_string(i), "x"));
  }
  const std::string last_pids = dir.path().string() + "/pids-last";
  EXPECT_EXIT(
      {
        install_interrupt_handling();
        // As every thread of a batch is, this one too: an interruption that
        // another thread handles must not find it going on to the end.
        HeldOnInterrupt held;
        std::vector<std::thread> threads;
        for (int i = 0; i < kWaiting; ++i)
          threads.emplace_back(run_waiting_child, pids[i], registered[i]);
        // The interruption comes once every other child runs, from a child
        // on this thread.
        for (int i = 0; i < kWaiting; ++i) {
          for (int round = 0; round < 1000 && read_pids(pids[i]).first == 0; ++round)
            ::usleep(10000);
        }
        run_interrupting_child(last_pids);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  pids.push_back(last_pids);
  for (const std::string& path : pids) {
    SCOPED_TRACE(path);
    const auto [shell, sleeper] = read_pids(path);
    ASSERT_NE(shell, 0);
    for (int i = 0; i < 500 && (alive(shell) || alive(sleeper)); ++i) ::usleep(10000);
    EXPECT_FALSE(alive(shell));
    EXPECT_FALSE(alive(sleeper));
    if (alive(sleeper)) ::kill(sleeper, SIGKILL);
    if (alive(shell)) ::kill(shell, SIGKILL);
  }
  for (const std::string& path : registered) EXPECT_FALSE(std::filesystem::exists(path)) << path;
}

TEST(InterruptDeathTest, ASignalIgnoredAtStartStaysIgnored) {
  ScratchDir dir;
  const std::string registered = dir.write("registered", "x");
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_IGN);
        install_interrupt_handling();
        RemoveOnInterrupt a(registered);
        ::raise(SIGHUP);
        // Before the end, which the guardian would take for a death.
        std::_Exit(std::filesystem::exists(registered) ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}

// Polls for up to ten seconds: the guardian works once the process has gone.
bool gone_soon(const std::string& path) {
  for (int i = 0; i < 1000 && std::filesystem::exists(path); ++i) ::usleep(10000);
  return !std::filesystem::exists(path);
}

TEST(InterruptDeathTest, AKilledProgramHasItsGuardianRemoveWhatIsRegisteredThen) {
  // Registered after the guardian began, as an output is written long after
  // the start.
  ScratchDir dir;
  const std::string early = dir.write("early", "x");
  const std::string late = dir.write("late", "x");
  const std::string forgotten = dir.write("forgotten", "x");
  const std::string folder = dir.path().string() + "/folder";
  const std::string inside = folder + "/file";
  // A path longer than most, which takes a slot of its own kind.
  const std::filesystem::path deep = dir.path() / std::string(200, 'd');
  std::filesystem::create_directory(deep);
  const std::string long_one =
      dir.write(deep.filename().string() + "/" + std::string(200, 'f'), "x");
  EXPECT_EXIT(
      {
        RemoveOnInterrupt a(early);
        install_interrupt_handling();
        RemoveOnInterrupt b(late);
        RemoveOnInterrupt c(forgotten);
        c.forget();
        RemoveOnInterrupt d(folder, RemoveOnInterrupt::Kind::Folder);
        RemoveOnInterrupt e(inside);
        RemoveOnInterrupt f(long_one);
        std::filesystem::create_directory(folder);
        if (!OutputFile::create_or_truncate(inside)) std::_Exit(2);
        ::raise(SIGKILL);
        std::_Exit(0);  // not reached
      },
      ::testing::KilledBySignal(SIGKILL), "");
  EXPECT_TRUE(gone_soon(early));
  EXPECT_TRUE(gone_soon(late));
  EXPECT_TRUE(gone_soon(inside));
  EXPECT_TRUE(gone_soon(folder));
  EXPECT_TRUE(gone_soon(long_one));
  EXPECT_TRUE(std::filesystem::exists(forgotten));
}

TEST(InterruptDeathTest, AClosedPipeDoesNotEndTheProgram) {
  EXPECT_EXIT(
      {
        install_interrupt_handling();
        int fds[2];
        if (::pipe(fds) != 0) std::_Exit(2);
        ::close(fds[0]);
        const bool failed = ::write(fds[1], "x", 1) < 0 && errno == EPIPE;
        std::_Exit(failed ? 4 : 5);
      },
      ::testing::ExitedWithCode(4), "");
}

}  // namespace
}  // namespace tavrel::platform
