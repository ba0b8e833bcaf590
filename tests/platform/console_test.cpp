#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/scratch_dir.h"

namespace tavrel::platform {
namespace {

using testing::ScratchDir;

// Standard error goes to `path` while it lives.
class StderrToFile {
 public:
  explicit StderrToFile(const std::string& path) : saved_(::dup(STDERR_FILENO)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  StderrToFile(const StderrToFile&) = delete;
  StderrToFile& operator=(const StderrToFile&) = delete;
  ~StderrToFile() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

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
