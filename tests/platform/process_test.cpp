/*
 * Tests run_process by running real programs, mostly short /bin/sh scripts, and checking how they
 * ended and what they wrote. A request names the program, its arguments and its whole environment;
 * the result holds the exit code or signal and both output streams, or an error if the program
 * could not be started. The later tests cover what is harder to see: output arriving while the
 * child runs, grandchildren that keep the pipes open, inherited descriptors, process groups and
 * signal settings. Scripts that need a file to talk to the test get its path as $1.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "support/scratch_dir.h"

namespace tavrel::platform {
namespace {

using testing::ScratchDir;

const std::pair<std::string, std::string> kSystemPath{"PATH", "/usr/bin:/bin"};

ProcessRequest shell(std::string script, std::vector<std::string> extra = {}) {
  ProcessRequest child;
  child.program = "/bin/sh";
  // With -c, the argument after the script becomes $0, so this "sh" fills that place and the extra
  // arguments start at $1.
  child.arguments = {"-c", std::move(script), "sh"};
  for (auto& e : extra) child.arguments.push_back(std::move(e));
  child.environment = {kSystemPath};
  return child;
}

TEST(RunProcess, ProgramNotFoundInChildPathIsTheOsError) {
  struct Case {
    std::string name, program;
  };
  const Case cases[] = {
      {"bare name", "tavrel-no-such-program"},
      {"path", "/nonexistent/tavrel-no-such-program"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessRequest child;
    child.program = c.program;
    child.environment = {kSystemPath};
    auto out = run_process(child);
    ASSERT_FALSE(out);
    // A program that cannot be started is an error of the run itself, not a result with an exit
    // code such as the shell's 127.
    EXPECT_EQ(out.error().message(), "No such file or directory (os error 2)");
    EXPECT_EQ(out.error().cause(), nullptr);
  }
}

TEST(RunProcess, BareNameIsSearchedInTheChildsPathOnly) {
  ScratchDir dir;
  dir.write("tavrel-test-tool", "#!/bin/sh\necho found \"$0\"\n", true);
  ProcessRequest child;
  child.program = "tavrel-test-tool";
  // The first folder does not exist, so the search has to go on to the second one.
  child.environment = {{"PATH", "/nonexistent:" + dir.path().string()}};
  auto out = run_process(child);
  ASSERT_TRUE(out) << out.error().message();
  // For a script, $0 is the path it was started by, which shows the folder where the lookup found
  // it.
  EXPECT_EQ(out->stdout_bytes, "found " + dir.path().string() + "/tavrel-test-tool\n");

  // The same request with a PATH that lacks the scratch folder must fail.
  child.environment = {kSystemPath};
  auto missing = run_process(child);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
}

TEST(RunProcess, LookupSkipsDirectoriesAndFilesThatCannotBeExecuted) {
  ScratchDir first, second;
  std::filesystem::create_directory(first.path() / "tavrel-test-tool");
  second.write("tavrel-test-tool", "#!/bin/sh\necho no\n", false);
  ProcessRequest child;
  child.program = "tavrel-test-tool";
  child.environment = {{"PATH", first.path().string() + ":" + second.path().string()}};
  auto out = run_process(child);
  ASSERT_FALSE(out);
  // Neither entry can be run, yet the name was found, so the error is 13 (permission denied) and
  // not 2 (no such file).
  EXPECT_EQ(out.error().message(), "Permission denied (os error 13)");
}

TEST(RunProcess, ReportsExitCodeAndBothStreams) {
  auto out = run_process(shell("printf 'to out'; printf 'line 1\\nline 2\\n' >&2; exit 3"));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->end, ProcessOutput::End::Exited);
  EXPECT_EQ(out->code, 3);
  EXPECT_EQ(out->stdout_bytes, "to out");
  EXPECT_EQ(out->stderr_bytes, "line 1\nline 2\n");
}

TEST(RunProcess, ReportsTheSignalThatKilledTheChild) {
  auto out = run_process(shell("printf partial >&2; kill -KILL $$"));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->end, ProcessOutput::End::Signalled);
  // For a child ended by a signal, code holds the signal's number and not an exit status.
  EXPECT_EQ(out->code, SIGKILL);
  EXPECT_EQ(out->stderr_bytes, "partial");
}

TEST(RunProcess, DrainsMegabytesOnBothStreamsWithoutBlocking) {
  // 64 rounds of 64 KiB to each stream, alternating, so that each pipe fills
  // while the other one is being written.
  auto out =
      run_process(shell("i=0; while [ $i -lt 64 ]; do"
                        "  head -c 65536 /dev/zero | tr '\\0' o;"
                        "  head -c 65536 /dev/zero | tr '\\0' e >&2;"
                        "  i=$((i+1));"
                        " done"));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->code, 0);
  // 64 rounds of 65536 bytes make 4194304, which is 4 << 20. Reading one stream to its end before
  // the other would leave the child stuck on a full pipe.
  EXPECT_EQ(out->stdout_bytes, std::string(4 << 20, 'o'));
  EXPECT_EQ(out->stderr_bytes, std::string(4 << 20, 'e'));
}

TEST(RunProcess, StandardOutputIsSeenAsItArrives) {
  // The child goes on only once the observer has answered its first line,
  // so a run that shows the output only at the end fails (after about 20 s).
  ScratchDir dir;
  const std::string answer = dir.path().string() + "/answer";
  ProcessRequest child = shell(
      "printf 'ready\\n'; printf 'not stdout' >&2; i=0;"
      " while [ ! -e \"$1\" ]; do i=$((i+1)); [ $i -gt 2000 ] && exit 1; sleep 0.01; done;"
      " head -c 200000 /dev/zero | tr '\\0' o; printf 'done\\n'",
      {answer});
  std::string seen;
  // Called with each piece of standard output while the child still runs. Creating the answer file
  // is what lets the script leave its waiting loop.
  child.on_stdout = [&](std::string_view piece) {
    EXPECT_FALSE(piece.empty());
    seen += piece;
    if (seen == "ready\n") {
      if (std::FILE* f = std::fopen(answer.c_str(), "w")) std::fclose(f);
    }
  };
  auto out = run_process(child);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->code, 0) << "the observer did not see the first line while the child ran";
  EXPECT_EQ(out->stdout_bytes, "ready\n" + std::string(200000, 'o') + "done\n");
  // The pieces joined in order equal the collected output, and nothing written to standard error
  // is among them.
  EXPECT_EQ(seen, out->stdout_bytes);
  EXPECT_EQ(out->stderr_bytes, "not stdout");
}

TEST(RunProcess, ChildGetsExactlyTheGivenArguments) {
  // "for a" without a list goes over the script's own arguments. The brackets make the empty one
  // visible, and $HOME;* must arrive unexpanded, as no shell may come between the request and the
  // child.
  auto out =
      run_process(shell("for a; do printf '[%s]\\n' \"$a\"; done", {"a b", "", "c'd", "$HOME;*"}));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->stdout_bytes, "[a b]\n[]\n[c'd]\n[$HOME;*]\n");
}

TEST(RunProcess, ChildEnvironmentIsExactlyTheGivenOne) {
  ProcessRequest child;
  // Given by its full path, since the environment under test has no PATH to search.
  child.program = "/usr/bin/env";
  child.environment = {{"ONE", "1"}, {"TWO", "with space"}, {"EMPTY", ""}};
  auto out = run_process(child);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->stdout_bytes, "ONE=1\nTWO=with space\nEMPTY=\n");
}

TEST(RunProcess, StandardInputIsTheNullDevice) {
  auto out = run_process(shell("wc -c"));
  ASSERT_TRUE(out) << out.error().message();
  // wc counts until its input ends, so zero bytes means that it met the end at once instead of
  // waiting for input of ours.
  EXPECT_EQ(out->stdout_bytes, "0\n");
}

TEST(RunProcess, ChildInheritsNoOpenDescriptorOfOurs) {
  ScratchDir dir;
  // Several, so that the last one's number is above the one ls itself uses.
  std::vector<InputFile> held;
  for (int i = 0; i < 5; ++i) {
    auto file = InputFile::open(dir.write("held", "x"));
    ASSERT_TRUE(file);
    held.push_back(std::move(*file));
  }
  ProcessRequest child;
  child.program = "/bin/ls";
  child.arguments = {"/proc/self/fd"};
  auto out = run_process(child);
  ASSERT_TRUE(out) << out.error().message();
  // Descriptors that the test runner itself inherited may show up; ours
  // (the file and the pipes' ends) must not.
  const std::string listing = "\n" + out->stdout_bytes;
  // The newline on each side makes the number match as a whole line, so that 7 is not found within
  // 17. The one put before the listing lets its first line match too.
  EXPECT_EQ(listing.find("\n" + std::to_string(held.back().native_handle()) + "\n"),
            std::string::npos)
      << listing;
  // The child's own standard streams must be listed, which also shows that ls did read the folder.
  EXPECT_NE(listing.find("\n0\n1\n"), std::string::npos) << listing;
}

// Kills, when the test ends, the process whose id a child wrote to a file.
class KillOnExit {
 public:
  explicit KillOnExit(std::string pid_file) : pid_file_(std::move(pid_file)) {}
  KillOnExit(const KillOnExit&) = delete;
  KillOnExit& operator=(const KillOnExit&) = delete;
  // Reads the file here and not in the constructor, because the child writes it later. A file that
  // is missing or empty means there is nothing to kill.
  ~KillOnExit() {
    auto pid = read_whole_file(pid_file_);
    if (pid && !pid->empty()) ::kill(std::stoi(*pid), SIGKILL);
  }

 private:
  std::string pid_file_;
};

TEST(RunProcess, EndsWhenTheChildEndsEvenIfAGrandchildHoldsItsStreams) {
  struct Case {
    std::string name, grandchild, want_stdout_prefix;
    // Whether standard output must equal the prefix. The endless writer shares the stream and may
    // add lines of its own, so its case checks the beginning alone.
    bool exact;
  };
  // The child's last output (64 KiB minus a little, so that it fits the pipe
  // and the child exits before anything is read) must arrive whole.
  const std::string last_words(65000, 'w');
  const Case cases[] = {
      {"silent sleeper", "sleep 300", "out" + last_words, true},
      {"sleeper in a subshell", "(sleep 300)", "out" + last_words, true},
      {"endless writer", "yes", "out" + last_words, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // Declared after the scratch directory and so destroyed before it, while the file with the
    // process id can still be read.
    KillOnExit grandchild(dir.path().string() + "/pid");
    // The sleepers last 300 seconds, so a run that waited for the streams to close would go far
    // past the limit of 60.
    const auto started = std::chrono::steady_clock::now();
    auto out =
        run_process(shell("printf out; head -c 65000 /dev/zero | tr '\\0' w; printf err >&2;"
                          " " +
                              c.grandchild + " & echo $! > \"$1\"",
                          {dir.path().string() + "/pid"}));
    // Only a run that waited for the grandchild comes near this.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(out->end, ProcessOutput::End::Exited);
    EXPECT_EQ(out->code, 0);
    if (c.exact) {
      EXPECT_EQ(out->stdout_bytes, c.want_stdout_prefix);
    } else {
      EXPECT_EQ(out->stdout_bytes.substr(0, c.want_stdout_prefix.size()), c.want_stdout_prefix);
    }
    EXPECT_EQ(out->stderr_bytes, "err");
  }
}

TEST(RunProcess, OutputOfAChildThatWritesUntilItExitsIsKeptWhole) {
  // No grandchild: the pipes end with the child, and the last bytes written
  // just before its exit are still in the pipes when the exit is seen.
  for (int round = 0; round < 20; ++round) {
    // Whether the last bytes or the exit are noticed first depends on timing, so a single round
    // would show little.
    SCOPED_TRACE(round);
    auto out =
        run_process(shell("i=0; while [ $i -lt 50 ]; do printf 'o%d ' $i; printf 'e%d ' $i >&2;"
                          " i=$((i+1)); done"));
    ASSERT_TRUE(out) << out.error().message();
    std::string want_out, want_err;
    for (int i = 0; i < 50; ++i) {
      want_out += "o" + std::to_string(i) + " ";
      want_err += "e" + std::to_string(i) + " ";
    }
    EXPECT_EQ(out->stdout_bytes, want_out);
    EXPECT_EQ(out->stderr_bytes, want_err);
  }
}

// One line of /proc/<pid>/status, e.g. "SigIgn:\t0000000000001000".
std::string status_field(const std::string& status, const std::string& name) {
  // The newline in front ties the name to the start of a line, so the very first line of the text
  // is not found. A name that is absent gives an empty string.
  const std::size_t at = status.find("\n" + name + ":\t");
  if (at == std::string::npos) return {};
  // Skips the newline, the colon and the tab besides the name: for SigIgn the value starts 6 + 3 =
  // 9 characters on.
  const std::size_t start = at + name.size() + 3;
  return status.substr(start, status.find('\n', start) - start);
}

TEST(RunProcess, ChildRunsInItsOwnProcessGroupWithDefaultSignals) {
  // The program itself ignores SIGPIPE and SIGXFSZ; the child must not
  // inherit that.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous_pipe {};
  struct sigaction previous_size {};
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous_pipe), 0);
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous_size), 0);
  ProcessRequest child;
  child.program = "/bin/cat";
  // One cat prints both files, so the process id, the group and the signal mask describe the same
  // process.
  child.arguments = {"/proc/self/stat", "/proc/self/status"};
  auto out = run_process(child);
  ::sigaction(SIGPIPE, &previous_pipe, nullptr);
  ::sigaction(SIGXFSZ, &previous_size, nullptr);
  // Checked after both signal settings are put back, since a failed ASSERT leaves the test at once
  // and would let them leak into later tests.
  ASSERT_TRUE(out) << out.error().message();

  int pid = 0, parent = 0, group = 0;
  // The fields are the process id, the name in parentheses, the state, which %*c reads but does
  // not store, the parent and the process group. The assignment suppressed is not counted, hence
  // three.
  ASSERT_EQ(std::sscanf(out->stdout_bytes.c_str(), "%d (cat) %*c %d %d", &pid, &parent, &group), 3)
      << out->stdout_bytes;
  EXPECT_EQ(parent, ::getpid());
  // A group whose number is the child's own id is one that the child leads, so a signal to that
  // group does not reach the test.
  EXPECT_EQ(group, pid);
  EXPECT_NE(group, ::getpgrp());
  const unsigned long long ignored =
      std::stoull(status_field(out->stdout_bytes, "SigIgn"), nullptr, 16);
  // Signal n is bit n - 1 of the mask: SIGPIPE, 13 on Linux, is bit 12, or 0x1000.
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << std::hex << ignored;
  EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << std::hex << ignored;
}

TEST(SignalName, NamesKnownSignalsAndNumbersTheRest) {
  EXPECT_EQ(signal_name(SIGKILL), "SIGKILL");
  EXPECT_EQ(signal_name(SIGTERM), "SIGTERM");
  EXPECT_EQ(signal_name(SIGSEGV), "SIGSEGV");
  // A number that belongs to no signal still gives a readable text instead of an empty one.
  EXPECT_EQ(signal_name(1000), "signal 1000");
}

}  // namespace
}  // namespace tavrel::platform
