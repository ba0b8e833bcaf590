// The console control handler's work, called directly: the end of the
// process is left to the `end` that it is given, here one that records the
// code. tests/windows/e2e_wine.py sends tavrel.exe real console events.
#include "platform/interrupt_windows.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/path_text.h"
#include "platform/process.h"
#include "support/scratch_dir.h"

namespace tavrel::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// STATUS_CONTROL_C_EXIT, the status Windows itself gives a process ended by Ctrl+C.
constexpr UINT kControlCExit = 0xC000013A;

// Global because `record_end` is a plain function and can capture nothing. Empty means that `end`
// was not called, so each test resets it before sending an event.
std::optional<UINT> g_ended;
// Returns to its caller, so the test goes on to check what the handler left behind.
void record_end(UINT code) { g_ended = code; }

fs::path fake_converter() {
  std::wstring buffer(MAX_PATH, L'\0');
  buffer.resize(::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
  return fs::path(buffer).parent_path() / "fake_ebook_convert.exe";
}

// For logoff and shutdown the handler reports the event as not handled, does not call `end` and
// leaves even a registered file in place.
TEST(WindowsInterrupt, OnlyEventsThatEndTheProgramAreHandled) {
  ScratchDir dir;
  const fs::path registered = path_from_bytes(dir.write("registered", "x"));
  RemoveOnInterrupt guard(registered);
  for (const DWORD event : {CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
    g_ended.reset();
    EXPECT_FALSE(handle_console_event(event, record_end));
    EXPECT_FALSE(g_ended);
    EXPECT_TRUE(fs::exists(registered));
  }
}

// Of the files written here only `registered` may go. The others stay for different reasons:
// forgotten by its guard, held by a guard already destroyed, or never registered.
TEST(WindowsInterrupt, RemovesWhatIsRegisteredAndEndsWithControlCExit) {
  for (const DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT}) {
    SCOPED_TRACE(event);
    ScratchDir dir;
    const fs::path registered = path_from_bytes(dir.write("registered \u00e9", "x"));
    const fs::path forgotten = path_from_bytes(dir.write("forgotten", "x"));
    const fs::path ended_guard = path_from_bytes(dir.write("ended guard", "x"));
    const fs::path other = path_from_bytes(dir.write("other", "x"));
    RemoveOnInterrupt a(registered);
    RemoveOnInterrupt b(forgotten);
    // A registered path without a file must not keep the handler from removing the rest or from
    // ending the program.
    RemoveOnInterrupt missing(fs::path(dir.path()) / "not there");
    { RemoveOnInterrupt c(ended_guard); }
    b.forget();
    g_ended.reset();
    EXPECT_TRUE(handle_console_event(event, record_end));
    EXPECT_EQ(g_ended, kControlCExit);
    EXPECT_FALSE(fs::exists(registered));
    EXPECT_TRUE(fs::exists(forgotten));
    EXPECT_TRUE(fs::exists(ended_guard));
    EXPECT_TRUE(fs::exists(other));
  }
}

// `run_process` blocks until the child ends, so it runs in a second thread while this one plays
// the console.
TEST(WindowsInterrupt, EndsTheRunningChild) {
  ScratchDir dir;
  const fs::path base(dir.path());
  const fs::path record = base / "record.json", survived = base / "survived";
  const nlohmann::json book = {{"record", path_to_bytes(record)},
                               {"sleep_ms", 20000},
                               {"survived", path_to_bytes(survived)}};
  ProcessRequest child;
  child.program = path_to_bytes(fake_converter());
  child.arguments = {dir.write("book.json", book.dump()), path_to_bytes(base / "out.htmlz")};
  const fs::path registered = path_from_bytes(dir.write("registered", "x"));
  RemoveOnInterrupt guard(registered);

  // Written by the runner thread and read only after `join`, so it needs no lock.
  std::optional<Result<ProcessOutput>> output;
  std::thread runner([&] { output = run_process(child); });
  // The stand-in writes its record before it sleeps.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(record)) << "the stand-in did not start";

  g_ended.reset();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(handle_console_event(CTRL_C_EVENT, record_end));
  runner.join();
  // Well under the 20 seconds that the child was told to sleep, so passing shows that it was ended
  // and not waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(g_ended, kControlCExit);
  EXPECT_FALSE(fs::exists(registered));
  // A child ended by the handler still counts as a completed run; its exit code carries the news.
  ASSERT_TRUE(output && *output) << (output ? (*output).error().message() : "");
  // The code is kept as a signed number, so it is cast back before the comparison.
  EXPECT_EQ(static_cast<UINT>((*output)->code), kControlCExit);
  EXPECT_FALSE(fs::exists(survived));
}

}  // namespace
}  // namespace tavrel::platform
