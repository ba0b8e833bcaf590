/*
 * Tests ForkServer against a small Python program that speaks the server's side of the protocol
 * over a socket on descriptor 3. Each test writes that program into a scratch directory with a
 * fixed greeting and a fixed answer, starts it, and may then ask it to run a child. The program
 * logs each request to a file beside it, so a test can tell whether the server was asked at all.
 */
#include "platform/fork_server.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/scratch_dir.h"

namespace tavrel::platform {
namespace {

using testing::ScratchDir;

// The script's first line has env look up python3, which needs a PATH.
const std::pair<std::string, std::string> kServersPath{"PATH", "/usr/bin:/bin"};

// A server of the protocol that says `hello` once started and answers every
// request with `answer` (fields, or nothing to end at once), counting the
// requests in the file `requests` beside it.
std::string double_server(const ScratchDir& dir, std::string_view hello, std::string_view answer) {
  // Both arguments are pasted in as Python source, so they must be a tuple of bytes or None. The
  // script is a fmt format string: any further brace in it must be doubled. A message is its
  // length, then each field behind its own length, as four big-endian bytes: (b'ready',) has a
  // body of 4 + 5 = 9 bytes. The request is logged before the answer is chosen, so a server that
  // ends without answering still counts it.
  return dir.write("server",
                   fmt::format(R"(#!/usr/bin/env python3
import os, socket, struct, sys
control = socket.socket(fileno=3)
def send(*fields):
    body = b"".join(struct.pack(">I", len(f)) + f for f in fields)
    control.sendall(struct.pack(">I", len(body)) + body)
hello = {}
if hello is None:
    sys.exit(0)
send(*hello)
while True:
    data, fds, _, _ = socket.recv_fds(control, 1 << 16, 8)
    if not data:
        break
    for fd in fds:
        os.close(fd)
    with open(os.path.join(os.path.dirname(__file__), "requests"), "a") as f:
        f.write("request\n")
    answer = {}
    if answer is None:
        break
    send(*answer)
)",
                               hello, answer),
                   true);
}

ProcessRequest request_for(const std::string& program) {
  ProcessRequest request;
  request.program = program;
  request.environment = {kServersPath};
  return request;
}

ProcessRequest shell_child() {
  ProcessRequest child;
  child.program = "/bin/sh";
  child.arguments = {"-c", "exit 0"};
  child.environment = {kServersPath};
  return child;
}

// A file that is not there counts as zero, which is what a server that was never asked leaves
// behind.
std::size_t requests(const ScratchDir& dir) {
  std::size_t count = 0;
  if (FILE* f = std::fopen((dir.path() / "requests").c_str(), "r")) {
    for (int c; (c = std::fgetc(f)) != EOF;) count += c == '\n';
    std::fclose(f);
  }
  return count;
}

TEST(ForkServer, StartFailsWhenTheServerRefusesOrEnds) {
  struct Case {
    std::string_view name, hello, message;
  };
  const Case cases[] = {
      {"refused", "(b'refused', b'no Calibre here')", "refused: no Calibre here"},
      {"ended", "None", "the server ended"},
      {"not understood", "(b'hello',)", "the server's answer is not understood"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    auto server = ForkServer::start(request_for(double_server(dir, c.hello, "None")));
    ASSERT_FALSE(server);
    EXPECT_EQ(server.error().message(), c.message);
  }
}

TEST(ForkServer, AChildItCannotStartIsLeftToTheCallerAndTheServerIsNotAskedAgain) {
  struct Case {
    std::string_view name, answer;
  };
  const Case cases[] = {
      {"failed", "(b'failed', b'0', b'no room')"},
      {"ended", "None"},
      {"not understood", "(b'started', b'not a number')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    auto server = ForkServer::start(request_for(double_server(dir, "(b'ready',)", c.answer)));
    ASSERT_TRUE(server) << server.error().message();
    // The first run asks the server and gets no child; the second must come back empty without
    // asking, so the count stays at one.
    for (int i = 0; i < 2; ++i) {
      auto output = server->run(shell_child());
      ASSERT_TRUE(output) << output.error().message();
      // Two layers: the outer result holds no error, and the empty inner one tells the caller to
      // start the child itself.
      EXPECT_FALSE(*output);
    }
    EXPECT_EQ(requests(dir), 1u);
  }
}

TEST(ForkServer, AProgramNotFoundIsLeftToTheCaller) {
  ScratchDir dir;
  auto server = ForkServer::start(request_for(double_server(dir, "(b'ready',)", "None")));
  ASSERT_TRUE(server) << server.error().message();
  ProcessRequest missing = shell_child();
  missing.program = "tavrel-no-such-program";
  auto output = server->run(missing);
  ASSERT_TRUE(output) << output.error().message();
  EXPECT_FALSE(*output);
  // No request was logged, so the missing program was noticed before anything went to the server.
  EXPECT_EQ(requests(dir), 0u);
}

}  // namespace
}  // namespace tavrel::platform
