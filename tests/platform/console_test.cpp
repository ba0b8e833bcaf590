#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/scratch_dir.h"

namespace tavrel::platform {
namespace {

using testing::ScratchDir;

// One of the standard streams goes to `fd` while it lives.
class Redirected {
 public:
  Redirected(int stream, int fd) : stream_(stream), saved_(::dup(stream)) {
    ::dup2(fd, stream);
    ::close(fd);
  }
  Redirected(const Redirected&) = delete;
  Redirected& operator=(const Redirected&) = delete;
  ~Redirected() {
    ::dup2(saved_, stream_);
    ::close(saved_);
  }

 private:
  int stream_;
  int saved_;
};

int create_file(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

// Standard error goes to `path` while it lives.
class StderrToFile : public Redirected {
 public:
  explicit StderrToFile(const std::string& path) : Redirected(STDERR_FILENO, create_file(path)) {}
};

// A pseudo-terminal `columns` wide, both ends open while it lives.
class PseudoTerminal {
 public:
  explicit PseudoTerminal(unsigned short columns) : main_(::posix_openpt(O_RDWR | O_NOCTTY)) {
    EXPECT_GE(main_, 0);
    EXPECT_EQ(::grantpt(main_), 0);
    EXPECT_EQ(::unlockpt(main_), 0);
    const winsize size{.ws_row = 24, .ws_col = columns, .ws_xpixel = 0, .ws_ypixel = 0};
    EXPECT_EQ(::ioctl(main_, TIOCSWINSZ, &size), 0);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal() { ::close(main_); }

  // A new descriptor of the terminal's own end, for a program to write to.
  int open_terminal() const { return ::open(::ptsname(main_), O_RDWR | O_NOCTTY | O_CLOEXEC); }

 private:
  int main_;
};

TEST(Console, StandardOutputIsATerminalWithItsWidthOrNeither) {
  ScratchDir dir;
  {
    const Redirected to_file(STDOUT_FILENO, create_file(dir.path().string() + "/stdout"));
    EXPECT_FALSE(stdout_is_terminal());
    EXPECT_EQ(stdout_columns(), 0);
  }
  const PseudoTerminal terminal(57);
  const Redirected to_terminal(STDOUT_FILENO, terminal.open_terminal());
  EXPECT_TRUE(stdout_is_terminal());
  EXPECT_EQ(stdout_columns(), 57);
}

TEST(StatusLine, IsReplacedInPlaceAndErasedBeforeAnyOtherText) {
  ScratchDir dir;
  const std::string path = dir.path().string() + "/stderr";
  {
    const StderrToFile redirected(path);
    EXPECT_FALSE(stderr_is_terminal());
    EXPECT_EQ(stderr_columns(), 0);
    erase_status_line();  // none shown: nothing written
    show_status_line("1% one");
    show_status_line("34% two");
    write_stderr("Error: a report\n");
    write_stderr("more\n");  // already erased
    show_status_line("67% three");
    erase_status_line();
    erase_status_line();
  }
  auto written = read_whole_file(path);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written,
            "\r1% one\x1b[K\r34% two\x1b[K\r\x1b[KError: a report\nmore\n"
            "\r67% three\x1b[K\r\x1b[K");
}

TEST(StatusLineDeathTest, AnInterruptionErasesIt) {
  ScratchDir dir;
  const std::string path = dir.path().string() + "/stderr";
  EXPECT_EXIT(
      {
        const StderrToFile redirected(path);
        install_interrupt_handling();
        show_status_line("34% converting");
        ::raise(SIGTERM);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  auto written = read_whole_file(path);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, "\r34% converting\x1b[K\r\x1b[K");
}

}  // namespace
}  // namespace tavrel::platform
