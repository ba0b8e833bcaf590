/*
 * Checks the console functions on real descriptors: a standard stream is pointed at a file or a
 * pseudo-terminal, the functions write to it, and the bytes are read back and compared exactly.
 * Redirected restores the stream when it is destroyed, so scopes set the order: the output is read
 * after the inner block has ended.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/interrupt.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace tavrel::platform {
namespace {

using testing::ScratchDir;

// One of the standard streams goes to `fd` while it lives.
class Redirected {
 public:
  // Takes over fd, which is closed once the stream refers to the same file. The stream has to be
  // saved first, because dup2 closes what it referred to.
  Redirected(int stream, int fd) : stream_(stream), saved_(::dup(stream)) {
    ::dup2(fd, stream);
    ::close(fd);
  }
  // A copy would restore the stream and close saved_ a second time.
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
  // O_NOCTTY keeps this from becoming the controlling terminal of the test process. The other end
  // can be opened only after grantpt and unlockpt.
  explicit PseudoTerminal(unsigned short columns) : main_(::posix_openpt(O_RDWR | O_NOCTTY)) {
    EXPECT_GE(main_, 0);
    EXPECT_EQ(::grantpt(main_), 0);
    EXPECT_EQ(::unlockpt(main_), 0);
    // The size belongs to the terminal, so a width set through main_ is the one a program sees at
    // the other end.
    const winsize size{.ws_row = 24, .ws_col = columns, .ws_xpixel = 0, .ws_ypixel = 0};
    EXPECT_EQ(::ioctl(main_, TIOCSWINSZ, &size), 0);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal() { ::close(main_); }

  // A new descriptor of the terminal's own end, for a program to write to.
  int open_terminal() const { return ::open(::ptsname(main_), O_RDWR | O_NOCTTY | O_CLOEXEC); }

  // What the program has written so far.
  std::string received() const {
    // Collects output until none comes for 100 ms or the read fails, as it does on Linux once the
    // other end has no open descriptor left.
    std::string out;
    char buffer[4096];
    for (;;) {
      pollfd ready{.fd = main_, .events = POLLIN, .revents = 0};
      if (::poll(&ready, 1, 100) <= 0) break;
      const ssize_t n = ::read(main_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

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
  // Declared before the redirection and so destroyed after it: standard output is restored before
  // main_ closes.
  const PseudoTerminal terminal(57);
  const Redirected to_terminal(STDOUT_FILENO, terminal.open_terminal());
  EXPECT_TRUE(stdout_is_terminal());
  EXPECT_EQ(stdout_columns(), 57);
}

TEST(Console, ATerminalWhoseLocaleEncodesNoUtf8GetsAsciiOnly) {
  // U+011B (its second byte is CSI to an 8-bit terminal), U+1FA80 and an
  // invalid byte.
  const std::string text = "5% \xC4\x9B \xF0\x9F\xAA\x80 \xFF.";
  // One question mark for each character, not for each byte: the two-byte character, the four-byte
  // one and the invalid byte give one each.
  const std::string ascii = "5% ? ? ?.";
  struct Case {
    std::string_view name;
    std::optional<std::string> lc_all, lc_ctype, lang;
    std::string want;
  };
  // LC_ALL goes before LC_CTYPE, and that before LANG. For a locale that is not installed the
  // encoding in its name decides, so xx_YY.utf8 still gets the text unchanged.
  const Case cases[] = {
      {"the C locale", "C", std::nullopt, std::nullopt, ascii},
      {"no locale at all", std::nullopt, std::nullopt, std::nullopt, ascii},
      {"POSIX over a UTF-8 LANG", "POSIX", std::nullopt, "C.UTF-8", ascii},
      {"C.UTF-8", "C.UTF-8", std::nullopt, std::nullopt, text},
      {"LC_CTYPE before LANG", std::nullopt, "C.UTF-8", "C", text},
      {"a UTF-8 locale that is not installed", std::nullopt, std::nullopt, "xx_YY.utf8", text},
      {"a Latin-1 locale that is not installed", std::nullopt, std::nullopt, "xx_YY.ISO-8859-1",
       ascii},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::ScopedEnv lc_all("LC_ALL", c.lc_all);
    const testing::ScopedEnv lc_ctype("LC_CTYPE", c.lc_ctype);
    const testing::ScopedEnv lang("LANG", c.lang);
    const PseudoTerminal terminal(80);
    {
      // The end of this block closes the last descriptor of the terminal's own end.
      const Redirected to_terminal(STDERR_FILENO, terminal.open_terminal());
      write_stderr(text);
      show_status_line(text);
      erase_status_line();
    }
    EXPECT_EQ(terminal.received(), c.want + "\r" + c.want + "\x1b[K\r\x1b[K");
  }
  // A file is no terminal: it gets the bytes as they are.
  ScratchDir dir;
  const std::string path = dir.path().string() + "/stderr";
  {
    const testing::ScopedEnv lc_all("LC_ALL", "C");
    const StderrToFile redirected(path);
    write_stderr(text);
  }
  auto written = read_whole_file(path);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, text);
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
  // A new status line starts with \r and clears the rest with ESC [K, so a shorter text leaves
  // nothing of a longer one. The erasure stands before "Error" but not before "more", and the
  // second erase at the end adds nothing.
  EXPECT_EQ(*written,
            "\r1% one\x1b[K\r34% two\x1b[K\r\x1b[KError: a report\nmore\n"
            "\r67% three\x1b[K\r\x1b[K");
}

TEST(StatusLineDeathTest, AnInterruptionErasesIt) {
  ScratchDir dir;
  const std::string path = dir.path().string() + "/stderr";
  // The block runs in a child process. The line must be erased and SIGTERM must still end the
  // process: if raise returned, _Exit(0) would fail the test.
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
