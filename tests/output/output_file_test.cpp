/*
 * Drives write_output with and without force on real directories, symbolic links, devices, pipes,
 * mounts and small disks, then reads back the output path, the names beside it and the error
 * chain. Most tests hand over a document in memory through a local overload, while the later ones
 * stream it in pieces and can make it fail midway. File faults step in just before the finished
 * temporary file is moved, or make the move itself fail. Cases that depend on permissions or
 * process limits run in a forked child without privileges. The last test feeds FileSink directly
 * and compares the bytes that reach the file.
 */
#include "output/output_file.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "base/path_quote.h"
#include "output/file_sink.h"
#include "platform/files.h"
#include "support/file_faults.h"
#include "support/scratch_dir.h"
#include "support/small_tmpfs.h"

namespace tavrel::output {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// A document as the rewrite gives it, the head text after its head start tag.
constexpr std::string_view kDocument =
    "<html><head><!--\n\thead\n-->\n<title>T</title></head><body>x</body></html>";
// The same document after a doctype line of 16 bytes, newline included; the size check for files
// written in place counts on that 16.
constexpr std::string_view kWritten =
    "<!DOCTYPE html>\n<html><head><!--\n\thead\n-->\n<title>T</title></head><body>x</body></html>";

// The temporary stream is closed at the end of the statement, so the content can be read back on
// the next line. An existing file is cut to nothing first.
void put(const fs::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be read gives a marker instead of a test failure, so a test can compare with
// "<unreadable>" to show that no output exists at a path.
std::string content_of(const fs::path& path) {
  auto text = platform::read_whole_file(path);
  return text ? *text : "<unreadable>";
}

// This refusal carries no cause, unlike a failed open, which has the system error beneath it.
std::string already_exists(const fs::path& path) {
  return "output file " + quoted(path) + " already exists; use tavrel -f if you want to overwrite";
}

std::string open_failed(const fs::path& path) {
  return "failed to open output file " + quoted(path) + " for writing";
}

std::string move_failed(const fs::path& path) {
  return "failed to move the finished output into place at " + quoted(path);
}

// The names in a directory, sorted; a temporary output left behind shows here.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  // The iterator gives names in no set order. After sorting, a name that starts with a dot comes
  // before one that starts with a letter, so the tests find the hidden temporary file at the
  // front.
  std::sort(names.begin(), names.end());
  return names;
}

using Names = std::vector<std::string>;

// Follows links and keeps the permission bits along with setuid, setgid and sticky. A failed stat
// gives a value that no masked mode can equal, so a missing file cannot match an expected mode.
unsigned mode_of(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFFFFF;
}

// Sets the umask for the scope.
class ScopedUmask {
 public:
  // umask returns the mask it replaces, which is the one the destructor puts back. The mask
  // belongs to the whole process, so it has to be restored before other tests create files.
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

// An empty cause means that the error must have none, not that the cause goes unchecked. A failed
// ASSERT here leaves only this helper, and the calling test goes on.
void expect_failure(const Status& status, const std::string& message, const std::string& cause) {
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), message);
  if (cause.empty()) {
    EXPECT_EQ(status.error().cause(), nullptr);
  } else {
    // Stops before the next line would follow a null cause.
    ASSERT_NE(status.error().cause(), nullptr);
    EXPECT_EQ(status.error().cause()->message(), cause);
  }
}

// write_output for a document already in memory.
Status write_output(const fs::path& path, bool force, std::string_view document) {
  // The qualified name reaches the function under test; unqualified, the name would find this
  // overload, which hides the other one. The lambda holds only a view, so the caller's bytes must
  // live until the call returns.
  return output::write_output(path, force, [document](ByteSink& out) -> Status {
    out.write(document);
    return {};
  });
}

TEST(WriteOutput, WritesTheDoctypeLineAndTheDocument) {
  // With nothing at the path, force must make no difference to the result.
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force);
    ScratchDir dir;
    const fs::path path = dir.path() / "book.epub.html";
    const Status written = write_output(path, force, kDocument);
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(content_of(path), kWritten);
    EXPECT_EQ(names_in(dir.path()), (Names{"book.epub.html"}));
  }
}

TEST(WriteOutput, ForceReplacesAnExistingFile) {
  ScratchDir dir;
  const fs::path path = dir.path() / "book.epub.html";
  // The old content is longer than the new output, so a tail left over from it would show in the
  // comparison.
  put(path, std::string(4096, 'x'));
  ASSERT_TRUE(write_output(path, true, kDocument));
  EXPECT_EQ(content_of(path), kWritten);
  EXPECT_EQ(names_in(dir.path()), (Names{"book.epub.html"}));
}

TEST(WriteOutput, WithoutForceRefusesAnythingThatExists) {
  ScratchDir dir;
  const fs::path file = dir.path() / "book.epub.html";
  put(file, "precious");
  const fs::path directory = dir.path() / "dir.html";
  fs::create_directory(directory);
  // A directory is refused with the same message as a file, not as a failed open.
  for (const fs::path& path : {file, directory}) {
    SCOPED_TRACE(path);
    const Status written = write_output(path, false, kDocument);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), already_exists(path));
    EXPECT_EQ(written.error().cause(), nullptr);
  }
  EXPECT_EQ(content_of(file), "precious");
  EXPECT_TRUE(fs::is_directory(directory));
}

TEST(WriteOutput, WithoutForceRefusesAFileThatAppearedAfterTheCallersCheck) {
  // The driver checked earlier and found nothing; another process has since
  // created the file.
  ScratchDir dir;
  const fs::path path = dir.path() / "book.epub.html";
  ASSERT_FALSE(platform::exists(path));
  put(path, "written by someone else");
  const Status written = write_output(path, false, kDocument);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), already_exists(path));
  EXPECT_EQ(content_of(path), "written by someone else");
}

TEST(WriteOutput, WithoutForceADanglingLinkIsAFailedOpenNotAnExistingOutput) {
  // The existence check follows links and finds nothing, so the output does
  // not "already exist"; the name is taken all the same, and the link's
  // target is never created.
  ScratchDir dir;
  const fs::path path = dir.path() / "book.epub.html";
  const fs::path target = dir.path() / "target";
  fs::create_symlink(target, path);
  ASSERT_FALSE(platform::exists(path));
  // Error 17 is EEXIST: the link itself holds the name, even though following it leads nowhere.
  expect_failure(write_output(path, false, kDocument), open_failed(path),
                 "File exists (os error 17)");
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(names_in(dir.path()), (Names{"book.epub.html"}));
}

TEST(WriteOutput, ReportsAFailedOpenOverTheSystemError) {
  ScratchDir dir;
  const fs::path directory = dir.path() / "dir.html";
  fs::create_directory(directory);
  const fs::path link_to_directory = dir.path() / "link.html";
  fs::create_directory_symlink(directory, link_to_directory);
  const fs::path loop = dir.path() / "loop.html";
  // A link that points at itself, so following it ends in ELOOP, error 40.
  fs::create_symlink(loop, loop);
  struct Case {
    std::string_view name;
    fs::path path;
    bool force = false;
    std::string_view cause;
  };
  // Appending an empty component gives a path that ends in a slash, and that is reported as a
  // directory although "missing" does not exist. The cases without a force field run with it
  // false.
  const Case cases[] = {
      {.name = "link to a directory with force",
       .path = link_to_directory,
       .force = true,
       .cause = "Is a directory (os error 21)"},
      {.name = "name ending in a slash",
       .path = dir.path() / "missing" / "",
       .cause = "Is a directory (os error 21)"},
      {.name = "link loop with force",
       .path = loop,
       .force = true,
       .cause = "Too many levels of symbolic links (os error 40)"},
      {.name = "missing directory",
       .path = dir.path() / "missing" / "book.html",
       .cause = "No such file or directory (os error 2)"},
      {.name = "missing directory with force",
       .path = dir.path() / "missing" / "book.html",
       .force = true,
       .cause = "No such file or directory (os error 2)"},
      {.name = "directory with force",
       .path = directory,
       .force = true,
       .cause = "Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Status written = write_output(c.path, c.force, kDocument);
    ASSERT_FALSE(written);
    // The message names the path as the caller gave it: for the link to a directory it quotes
    // link.html, not dir.html.
    EXPECT_EQ(written.error().message(),
              "failed to open output file " + quoted(c.path) + " for writing");
    ASSERT_NE(written.error().cause(), nullptr);
    EXPECT_EQ(written.error().cause()->message(), c.cause);
    // The chain is exactly two messages deep, the failed open and the system error below it.
    EXPECT_EQ(written.error().cause()->cause(), nullptr);
  }
  EXPECT_TRUE(fs::is_directory(directory));
  // Neither a temporary file nor the "missing" directory may have been created by the failed
  // attempts.
  EXPECT_EQ(names_in(dir.path()), (Names{"dir.html", "link.html", "loop.html"}));
}

TEST(WriteOutput, PassesAWriteErrorOnUnchanged) {
  // This device opens for writing but answers writes with ENOSPC, so the failure comes from the
  // write and not from the open. It already exists, hence force.
  const fs::path full = "/dev/full";
  if (!fs::exists(full)) GTEST_SKIP() << "no /dev/full";
  const Status written = write_output(full, true, kDocument);
  ASSERT_FALSE(written);
  // The system error is itself the top message here, with no line about the output file around it.
  EXPECT_EQ(written.error().message(), "No space left on device (os error 28)");
  EXPECT_EQ(written.error().cause(), nullptr);
}

TEST(WriteOutput, OnAFullDiskNoFragmentIsLeftAndAnOldOutputStays) {
  // 64 KiB of space and a document four times as large.
  const std::string document = "<html><head></head><body>" + std::string(256 * 1024, 'x');
  for (const bool force : {true, false}) {
    SCOPED_TRACE(force);
    testing::SmallTmpfs disk(64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.problem();
    const fs::path path = fs::path(disk.path()) / "book.epub.html";
    if (force) put(path, "old");
    expect_failure(write_output(path, force, document), "No space left on device (os error 28)",
                   "");
    // With force the old file alone is left, and without force the disk is empty again, so the
    // partial temporary file is gone in both cases.
    EXPECT_EQ(names_in(disk.path()), force ? Names{"book.epub.html"} : Names{});
    EXPECT_EQ(content_of(path), force ? "old" : "<unreadable>");
    // Nothing blocks the next run, and the space is free again.
    const Status next = write_output(path, force, kDocument);
    ASSERT_TRUE(next) << next.error().message();
    EXPECT_EQ(content_of(path), kWritten);
  }
}

TEST(WriteOutput, TheOldOutputStaysWholeUntilTheFinishedFileTakesItsName) {
  // An interruption at any moment before the move finds the output path as
  // it was, and the new output complete under a hidden name beside it.
  const std::regex temporary(R"(\.book\.epub\.html\.tavrel-[A-Za-z0-9]{6})");
  for (const bool force : {true, false}) {
    SCOPED_TRACE(force);
    ScratchDir dir;
    const fs::path path = dir.path() / "book.epub.html";
    if (force) put(path, "old");
    testing::FileFaults faults;
    faults.before_move = [&] {
      // Without force there is nothing to read yet, so both sides become empty strings and the
      // next line checks that the path is absent.
      EXPECT_EQ(force ? content_of(path) : std::string(), force ? "old" : "");
      EXPECT_EQ(fs::exists(path), force);
      const Names names = names_in(dir.path());
      // Two names with force, the old output and the temporary file, and one without. A failed
      // ASSERT returns from the lambda only.
      ASSERT_EQ(names.size(), force ? 2u : 1u);
      const std::string& hidden = names.front();
      EXPECT_TRUE(std::regex_match(hidden, temporary)) << hidden;
      EXPECT_EQ(content_of(dir.path() / hidden), kWritten);
    };
    {
      // The inner block takes the faults away again before the final checks.
      testing::ScopedFileFaults scope(faults);
      ASSERT_TRUE(write_output(path, force, kDocument));
    }
    // Shows that the move was reached once. Had the hook not run, the checks inside it would have
    // been skipped without a failure.
    EXPECT_EQ(faults.calls, 1);
    EXPECT_EQ(content_of(path), kWritten);
    EXPECT_EQ(names_in(dir.path()), (Names{"book.epub.html"}));
  }
}

TEST(WriteOutput, WithoutForceANameTakenWhileWritingIsLeftAsItIs) {
  // Another process takes the name between the start of the write and the
  // move: its file stays, and the temporary output goes.
  struct Case {
    std::string_view name;
    std::function<void(const fs::path&)> take;
    // A function rather than a string, because the expected message quotes a path that is known
    // only once the scratch directory exists.
    std::function<std::string(const fs::path&)> message;
    std::string cause;
  };
  // A file or directory that took the name is reported as an existing output. A dangling link is
  // not, because the existence check follows it and finds nothing, so it becomes a failed open
  // with EEXIST.
  const Case cases[] = {
      {"file", [](const fs::path& p) { put(p, "someone else's"); }, already_exists, ""},
      {"directory", [](const fs::path& p) { fs::create_directory(p); }, already_exists, ""},
      {"dangling link", [](const fs::path& p) { fs::create_symlink("nowhere", p); }, open_failed,
       "File exists (os error 17)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const fs::path path = dir.path() / "book.epub.html";
    testing::FileFaults faults;
    // Runs once the temporary output is complete, so the first existence check has already passed
    // and only the move itself can notice the taken name.
    faults.before_move = [&] { c.take(path); };
    testing::ScopedFileFaults scope(faults);
    expect_failure(write_output(path, false, kDocument), c.message(path), c.cause);
    EXPECT_EQ(names_in(dir.path()), (Names{"book.epub.html"}));
    if (c.name == "file") {
      EXPECT_EQ(content_of(path), "someone else's");
    }
    // The link text is relative to its own directory, so a write that followed the link would have
    // created "nowhere" here.
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
  }
}

TEST(WriteOutput, AFailedMoveRemovesTheTemporaryFileAndKeepsTheOldOutput) {
  for (const bool force : {true, false}) {
    SCOPED_TRACE(force);
    ScratchDir dir;
    const fs::path path = dir.path() / "book.epub.html";
    if (force) put(path, "old");
    // The fault goes on the call that each mode moves with: plain rename with force, which may
    // replace, and renameat2 without it, which must not.
    testing::FileFaults faults;
    (force ? faults.rename : faults.renameat2) = EIO;
    testing::ScopedFileFaults scope(faults);
    expect_failure(write_output(path, force, kDocument), move_failed(path),
                   "Input/output error (os error 5)");
    // The error alone is not enough: the temporary file must be gone, with the old output still
    // there under force and nothing at all without it.
    EXPECT_EQ(names_in(dir.path()), force ? Names{"book.epub.html"} : Names{});
    EXPECT_EQ(content_of(path), force ? "old" : "<unreadable>");
  }
}

TEST(WriteOutput, WithoutForceFileSystemsWithoutANoReplaceRenameStillNeverReplace) {
  struct Case {
    std::string_view name;
    // The error that the call is made to fail with; 0 leaves it working.
    int renameat2;
    int link;
  };
  // EINVAL is what renameat2 gives where the file system does not know the flag. The first case
  // leaves a hard link as the way to take the name without replacing, and the second closes that
  // way too with EPERM.
  const Case cases[] = {
      {"no rename without replacing", EINVAL, 0},
      {"no links either", EINVAL, EPERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool taken : {false, true}) {
      SCOPED_TRACE(taken);
      ScratchDir dir;
      const fs::path path = dir.path() / "book.epub.html";
      testing::FileFaults faults;
      faults.renameat2 = c.renameat2;
      faults.link = c.link;
      // The name is taken after the write began, so a fallback that simply renamed over it would
      // destroy the other file.
      if (taken) faults.before_move = [&] { put(path, "someone else's"); };
      testing::ScopedFileFaults scope(faults);
      const Status written = write_output(path, false, kDocument);
      if (taken) {
        expect_failure(written, already_exists(path), "");
        EXPECT_EQ(content_of(path), "someone else's");
      } else {
        ASSERT_TRUE(written) << written.error().message();
        EXPECT_EQ(content_of(path), kWritten);
      }
      EXPECT_EQ(names_in(dir.path()), (Names{"book.epub.html"}));
    }
  }
}

TEST(WriteOutput, ANewFileHasTheUsualModeAndAReplacedOneKeepsItsOwn) {
  ScratchDir dir;
  const fs::path fresh = dir.path() / "fresh.html";
  const fs::path forced = dir.path() / "forced.html";
  const fs::path replaced = dir.path() / "replaced.html";
  put(replaced, "old");
  // Setting permissions is not subject to the umask, so the file really has 0604.
  fs::permissions(replaced, static_cast<fs::perms>(0604));
  {
    // A new file gets 0666 without the bits of 027, which is 0640. The replaced file must stay
    // 0604; passing it through the mask would give 0600.
    ScopedUmask mask(027);
    ASSERT_TRUE(write_output(fresh, false, kDocument));
    ASSERT_TRUE(write_output(forced, true, kDocument));
    ASSERT_TRUE(write_output(replaced, true, kDocument));
  }
  EXPECT_EQ(mode_of(fresh), 0640u);
  EXPECT_EQ(mode_of(forced), 0640u);
  EXPECT_EQ(mode_of(replaced), 0604u);
  EXPECT_EQ(content_of(replaced), kWritten);
}

TEST(WriteOutput, ForceWritesThroughALinkWhichStays) {
  ScratchDir dir;
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directory(elsewhere);
  const fs::path here = dir.path() / "here";
  fs::create_directory(here);
  struct Case {
    std::string_view name;
    std::function<void()> make;  // the link "here/out.html" and what it leads to
    fs::path target;
  };
  // Each make runs just before its own case, and the loop removes the link afterwards so that the
  // next can reuse the name. The files under elsewhere stay and are counted at the end.
  const Case cases[] = {
      {"absolute link to a file",
       [&] {
         put(elsewhere / "a.html", "old");
         fs::create_symlink(elsewhere / "a.html", here / "out.html");
       },
       elsewhere / "a.html"},
      {"chain of relative links",
       [&] {
         put(elsewhere / "b.html", "old");
         fs::create_symlink("b.html", elsewhere / "b-link");
         fs::create_symlink("../elsewhere/b-link", here / "out.html");
       },
       elsewhere / "b.html"},
      {"dangling link", [&] { fs::create_symlink("../elsewhere/c.html", here / "out.html"); },
       elsewhere / "c.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const fs::path link = here / "out.html";
    const Status written = write_output(link, true, kDocument);
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(content_of(c.target), kWritten);
    // No temporary file may be left beside the link; the check after the loop does the same for
    // the directory of the targets.
    EXPECT_EQ(names_in(here), (Names{"out.html"}));
    fs::remove(link);
  }
  // b-link is still listed, so the middle link of the chain was not replaced by the output.
  EXPECT_EQ(names_in(elsewhere), (Names{"a.html", "b-link", "b.html", "c.html"}));
}

TEST(WriteOutput, ForceReplacesAHardLinkedFileSoItsOtherNamesKeepTheOldContent) {
  // Written in place, a failure halfway would have left every name with a
  // damaged file.
  ScratchDir dir;
  const fs::path path = dir.path() / "book.epub.html";
  const fs::path other = dir.path() / "other-name";
  put(path, "old");
  fs::permissions(path, static_cast<fs::perms>(0640));
  fs::create_hard_link(path, other);
  ASSERT_TRUE(write_output(path, true, kDocument));
  EXPECT_EQ(content_of(path), kWritten);
  EXPECT_EQ(content_of(other), "old");
  // The new output is a different file under the old name, so the count falls from two to one on
  // both sides.
  EXPECT_EQ(fs::hard_link_count(path), 1u);
  EXPECT_EQ(fs::hard_link_count(other), 1u);
  EXPECT_EQ(mode_of(path), 0640u);
  EXPECT_EQ(names_in(dir.path()), (Names{"book.epub.html", "other-name"}));
}

TEST(WriteOutput, ForceWritesIntoADeviceOrPipeInsteadOfReplacingIt) {
  const fs::path null = "/dev/null";
  if (!fs::is_character_file(null)) GTEST_SKIP() << "no /dev/null";
  ScratchDir dir;
  const fs::path link = dir.path() / "null.html";
  fs::create_symlink(null, link);
  for (const fs::path& path : {null, link}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(write_output(path, true, kDocument));
    // Replacing would have left an ordinary file at this path. As root that would damage the
    // machine itself, so the device is checked after every write.
    EXPECT_TRUE(fs::is_character_file(null));
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(names_in(dir.path()), (Names{"null.html"}));

  // As through /dev/stdout: a link of /proc whose target text names no file.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // The link text of such an entry reads like "pipe:[number]". Resolving it by name would lead to
  // a file that does not exist, so the path has to be opened as it stands.
  const fs::path pipe = "/proc/self/fd/" + std::to_string(ends[1]);
  // Nobody reads during this call; the short document fits into the pipe's own buffer, so the
  // write does not block.
  const Status written = write_output(pipe, true, kDocument);
  ::close(ends[1]);
  // One byte more than expected, so extra output would show. The write end is closed before the
  // read, which then meets end of file instead of waiting if nothing was written.
  std::string received(kWritten.size() + 1, '\0');
  const ssize_t n = ::read(ends[0], received.data(), received.size());
  ::close(ends[0]);
  // Asserted only after both ends are closed, so an early return leaves no descriptor open.
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(received.substr(0, n > 0 ? n : 0), kWritten);
}

TEST(WriteOutput, ALongNameGetsAShorterTemporaryName) {
  // 252 bytes: with the temporary additions the name would not fit in 255.
  // The temporary name repeats only its first 199 bytes, which end right
  // before a two-byte "é".
  const std::string name = std::string(199, 'n') + "\xc3\xa9" + std::string(46, 'n') + ".html";
  const std::regex temporary("\\." + std::string(199, 'n') + R"(\.tavrel-[A-Za-z0-9]{6})");
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force);
    ScratchDir dir;
    const fs::path path = dir.path() / name;
    if (force) put(path, "old");
    testing::FileFaults faults;
    // The temporary name can be seen only while the file waits to be moved; afterwards the
    // directory holds just the full name.
    faults.before_move = [&] {
      const Names names = names_in(dir.path());
      EXPECT_TRUE(std::regex_match(names.front(), temporary)) << names.front();
    };
    testing::ScopedFileFaults scope(faults);
    const Status written = write_output(path, force, kDocument);
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(content_of(path), kWritten);
    EXPECT_EQ(names_in(dir.path()), (Names{name}));
  }
}

// Runs `body` in a child process, as a user without privileges when this one
// is root, so that permissions apply and what it changes of the process (its
// environment, its limits) stays its own; returns whether it succeeded.
bool in_unprivileged_child(const std::function<bool()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    // The group goes first, because after setuid the process no longer has the right to change it.
    // A caller that is not root already counts as unprivileged.
    const bool dropped = ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
    ::_exit(dropped && body() ? 0 : 1);
  }
  int status = 0;
  // A fork that failed, a child killed by a signal and a nonzero exit all give false. Expectations
  // that fail inside the child do not reach the parent's test results, so the body has to answer
  // through its return value.
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

TEST(WriteOutput, ForceDoesNoMoreThanTruncationCouldDo) {
  // A file open to writing is written in place where a replacement could not
  // match it (its directory is closed to us, it is another user's); a file
  // closed to writing stays as it is, though its directory would let a rename
  // replace it.
  ScratchDir dir;
  // The child runs as another user when the test is root, so it needs the right to pass through
  // this directory.
  fs::permissions(dir.path(), static_cast<fs::perms>(0755));
  const fs::path closed = dir.path() / "closed";
  fs::create_directory(closed);
  const fs::path writable = closed / "book.epub.html";
  put(writable, "old");
  fs::permissions(writable, static_cast<fs::perms>(0666));
  // Without write permission on the directory no file can be created or renamed in it, while the
  // file inside, at 0666, can still be opened and written.
  fs::permissions(closed, static_cast<fs::perms>(0555));
  const fs::path open = dir.path() / "open";
  fs::create_directory(open);
  fs::permissions(open, static_cast<fs::perms>(0777));
  // Created later, inside the child, so that the child owns it. Then the directory and the
  // ownership would both allow a replacement, and only the file's own mode 0444 speaks against it.
  const fs::path read_only = open / "book.epub.html";

  // Another user's file, open to writing: a replacement would be ours. (Only
  // a root test can make the file someone else's.)
  const bool as_root = ::geteuid() == 0;
  const fs::path theirs = open / "theirs.html";
  put(theirs, "old");
  fs::permissions(theirs, static_cast<fs::perms>(0666));
  struct stat before;
  ASSERT_EQ(::stat(theirs.c_str(), &before), 0);

  EXPECT_TRUE(in_unprivileged_child([&] {
    put(read_only, "old");
    fs::permissions(read_only, static_cast<fs::perms>(0444));
    const Status into_closed = write_output(writable, true, kDocument);
    const Status onto_read_only = write_output(read_only, true, kDocument);
    // When the test is not root the file belongs to the same user as the child, so the case proves
    // nothing and counts as passed.
    const bool onto_theirs = !as_root || write_output(theirs, true, kDocument);
    // The order matters: the error is read only after the write is known to have failed.
    return into_closed && onto_theirs && !onto_read_only &&
           onto_read_only.error().message() == open_failed(read_only) &&
           onto_read_only.error().cause()->message() == "Permission denied (os error 13)";
  }));
  // Gives back the write permission, without which the entry inside could not be removed with the
  // scratch directory.
  fs::permissions(closed, static_cast<fs::perms>(0755));
  EXPECT_EQ(content_of(writable), kWritten);
  EXPECT_EQ(names_in(closed), (Names{"book.epub.html"}));
  EXPECT_EQ(content_of(read_only), "old");
  EXPECT_EQ(names_in(open), (Names{"book.epub.html", "theirs.html"}));
  if (as_root) {
    EXPECT_EQ(content_of(theirs), kWritten);
    struct stat after;
    ASSERT_EQ(::stat(theirs.c_str(), &after), 0);
    // The same inode shows that the file was written in place, and so its owner is unchanged.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
  }
}

TEST(WriteOutput, ForceAsRootGivesTheReplacementTheOldOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  ScratchDir dir;
  const fs::path path = dir.path() / "book.epub.html";
  put(path, "old");
  // The old file must belong to someone other than root, because a replacement made by root would
  // otherwise have the right owner by itself.
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  fs::permissions(path, static_cast<fs::perms>(0640));
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ASSERT_TRUE(write_output(path, true, kDocument));
  struct stat after;
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not truncated
  EXPECT_EQ(after.st_uid, 65534u);
  EXPECT_EQ(after.st_gid, 65534u);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(content_of(path), kWritten);
}

TEST(WriteOutput, ForceWritesInPlaceIntoAFileMountedOnItsOwn) {
  // As a file bound into a container: no rename can replace it.
  ScratchDir dir;
  const fs::path path = dir.path() / "book.epub.html";
  const fs::path source = dir.path() / "source";
  put(path, "old");
  put(source, "mounted");
  // The bind mount lays source over path, so both names now reach the same file. A rename onto a
  // mount point is refused by the system.
  if (::mount(source.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot bind-mount a file: " << std::strerror(errno);
  const Status written = write_output(path, true, kDocument);
  ::umount2(path.c_str(), MNT_DETACH);
  // Checked after the unmount, so that a failure does not leave the mount behind in the scratch
  // directory.
  ASSERT_TRUE(written) << written.error().message();
  // The bytes went through the mount into the source file.
  EXPECT_EQ(content_of(source), kWritten);
  EXPECT_EQ(names_in(dir.path()), (Names{"book.epub.html", "source"}));
}

}  // namespace
}  // namespace tavrel::output

namespace tavrel::output {
namespace {

// A document written as the rewrite writes it: in pieces, some through
// space() and commit(), with a failure after a given number of bytes.
DocumentWriter pieces_of(std::string_view document, std::size_t fail_after = SIZE_MAX) {
  // The writer keeps a view, so the document must outlive it.
  return [document, fail_after](ByteSink& out) -> Status {
    std::size_t at = 0;
    // The sizes run 1, 4, 13, 40, 121 and so on. Tripling and adding one turns odd into even and
    // back, so the two ways of writing below take turns.
    for (std::size_t n = 1; at < document.size(); n = n * 3 + 1) {
      // Tested between pieces only, so more than fail_after bytes may have gone out before the
      // failure. A document that ends first succeeds.
      if (at >= fail_after) return fail("no mimetype for extension webp");
      const std::string_view piece = document.substr(at, n);
      if (n % 2 == 0) {
        out.write(piece);
      } else {
        // A request to space() is held to kMaxSpace. The position then moves by what was committed
        // rather than by n, so whatever was cut off comes with the next pieces.
        const std::size_t room = std::min(piece.size(), ByteSink::kMaxSpace);
        std::copy_n(piece.data(), room, out.space(room));
        out.commit(room);
        at += room;
        continue;
      }
      at += piece.size();
    }
    return {};
  };
}

TEST(WriteOutput, AStreamedDocumentIsWrittenWhole) {
  // Larger than the buffer, so that it passes through it several times.
  std::string document = "<html><head></head><body>";
  // Counting numbers give text that does not repeat at the buffer's length, so a piece lost,
  // doubled or out of order changes the content.
  for (int i = 0; document.size() < 3 * FileSink::kBufferSize; ++i) document += std::to_string(i);
  const std::string written = "<!DOCTYPE html>\n" + document;
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force);
    ScratchDir dir;
    const fs::path path = dir.path() / "book.epub.html";
    if (force) put(path, "old");
    const Status status = output::write_output(path, force, pieces_of(document));
    ASSERT_TRUE(status) << status.error().message();
    // Compared as a bool to keep two very long strings out of the failure message.
    EXPECT_TRUE(content_of(path) == written);
    EXPECT_EQ(names_in(dir.path()), (Names{"book.epub.html"}));
  }
}

TEST(WriteOutput, ADocumentThatFailsLeavesNoFragmentAndTheOldOutputUntouched) {
  // 3 MiB of filler, with the failure set at 2 MiB.
  const std::string document = "<html><head></head><body>" + std::string(3 << 20, 'x');
  struct Case {
    std::string_view name;
    bool force, old_output, hard_linked;
  };
  for (const Case& c : {Case{"new", false, false, false}, Case{"replaced", true, true, false},
                        Case{"forced, none there", true, false, false},
                        Case{"hard-linked, written in place", true, true, true}}) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const fs::path path = dir.path() / "book.epub.html";
    // Filled in sorted order, since names_in returns its names sorted.
    Names left;
    if (c.old_output) {
      put(path, "old");
      left.push_back("book.epub.html");
    }
    if (c.hard_linked) {
      fs::create_hard_link(path, dir.path() / "other");
      left.push_back("other");
    }
    // Well past the first flush of the buffer.
    expect_failure(output::write_output(path, c.force, pieces_of(document, 2 << 20)),
                   "no mimetype for extension webp", "");
    EXPECT_EQ(names_in(dir.path()), left);
    if (c.old_output) {
      EXPECT_EQ(content_of(path), "old");
    }
  }
}

TEST(WriteOutput, AnOldOutputWrittenOverInPlaceStaysUntilTheNewOneIsCompleteAndHasRoom) {
  // A file in a folder closed to us cannot be replaced by a rename, so it is
  // written over: a failed document, the file size limit and a full disk
  // are all met before its old content is touched.
  const std::string old_content(64 * 1024, 'o');
  const std::string large = "<html><head></head><body>" + std::string(256 * 1024, 'x');
  struct InPlaceCase {
    std::string_view name;
    std::string document;
    std::size_t fail_after = SIZE_MAX;
    std::size_t disk = 0;  // a small disk of that size, or none
    rlim_t file_size_limit = RLIM_INFINITY;
    std::string want_error;  // empty: written
  };
  // The large document has 262169 bytes. That is more than the limit of 192 KiB and more than the
  // whole 160 KiB disk. The old file of 64 KiB fits that disk, and the scratch copy lies
  // elsewhere, so space runs out only in the step that writes over the output, which is why that
  // case has two lines.
  const InPlaceCase cases[] = {
      {.name = "a failed document",
       .document = large,
       .fail_after = 64 * 1024,
       .want_error = "no mimetype for extension webp"},
      {.name = "past the file size limit",
       .document = large,
       .file_size_limit = 192 * 1024,
       .want_error = "File too large (os error 27)"},
      {.name = "a full disk",
       .document = large,
       .disk = 160 * 1024,
       .want_error = "failed to write over the output file {path}\n"
                     "No space left on device (os error 28)"},
      {.name = "longer", .document = large, .want_error = ""},
      {.name = "shorter", .document = std::string(kDocument), .want_error = ""},
  };
  for (const InPlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One of the two is filled for each case. Both live in the loop body, so the directory in use
    // lasts until the checks at the end of the pass.
    std::optional<testing::SmallTmpfs> disk;
    std::optional<ScratchDir> scratch;
    fs::path top;
    if (c.disk > 0) {
      disk.emplace(c.disk);
      if (!disk->mounted()) GTEST_SKIP() << disk->problem();
      top = disk->path();
    } else {
      top = scratch.emplace().path();
    }
    fs::permissions(top, static_cast<fs::perms>(0755));
    const fs::path closed = top / "closed";
    fs::create_directory(closed);
    const fs::path path = closed / "book.epub.html";
    put(path, old_content);
    fs::permissions(path, static_cast<fs::perms>(0666));
    fs::permissions(closed, static_cast<fs::perms>(0555));
    // The scratch copy goes to a temporary directory of the test's own.
    ScratchDir temp;
    // Open to everyone, because the child may be a different user and must create its scratch copy
    // here.
    fs::permissions(temp.path(), static_cast<fs::perms>(0777));

    const bool as_wanted = in_unprivileged_child([&] {
      ::setenv("TMPDIR", temp.path().c_str(), 1);
      ::signal(SIGXFSZ, SIG_IGN);
      // Going past this limit raises SIGXFSZ, which by default ends the process. With the signal
      // ignored the write fails with EFBIG instead, error 27, and can be reported. Limit, signal
      // and TMPDIR are changed in the child alone, so later cases do not see them.
      const rlimit limit{c.file_size_limit, c.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
      const Status written = output::write_output(path, true, pieces_of(c.document, c.fail_after));
      if (c.want_error.empty()) return static_cast<bool>(written);
      // The chain of messages, a line each; the copy over the old file
      // names its step.
      std::string want = c.want_error;
      // The path is known only inside the loop, so the table holds a placeholder of six characters
      // that is filled in here.
      if (const auto at = want.find("{path}"); at != std::string::npos)
        want.replace(at, 6, quoted(path));
      return !written && fmt::format("{}", fmt::join(written.error().chain(), "\n")) == want;
    });
    EXPECT_TRUE(as_wanted);
    fs::permissions(closed, static_cast<fs::perms>(0755));
    // A failed write must leave the old 64 KiB byte for byte, and a successful one must leave the
    // doctype line and the document with nothing after it.
    EXPECT_EQ(
        content_of(path) == (c.want_error.empty() ? "<!DOCTYPE html>\n" + c.document : old_content),
        true);
    // The short document gives 71 + 16 = 87 bytes, so the rest of the old 65536 must have been cut
    // off; the large one gives 262185.
    EXPECT_EQ(fs::file_size(path),
              c.want_error.empty() ? c.document.size() + 16 : old_content.size());
    EXPECT_EQ(names_in(closed), (Names{"book.epub.html"}));
    // The scratch copy is removed after success and after failure alike.
    EXPECT_EQ(names_in(temp.path()), Names{});
  }
}

TEST(FileSink, PiecesOfEverySizeArriveInOrder) {
  ScratchDir dir;
  const fs::path path = dir.path() / "sink";
  std::string want;
  {
    auto file = platform::OutputFile::create_or_truncate(path);
    ASSERT_TRUE(file);
    FileSink sink(*file);
    // A fixed seed, so a failing run can be repeated with the same sizes.
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) {
      // Every tenth piece may be as long as two buffers and the others up to 5000 bytes. Zero is
      // allowed, so empty pieces occur as well.
      const std::size_t size = std::uniform_int_distribution<std::size_t>(
          0, i % 10 == 0 ? 2 * FileSink::kBufferSize : 5000)(random);
      // The letter changes with each piece, so pieces that trade places show in the comparison.
      std::string piece(size, static_cast<char>('a' + i % 26));
      if (i % 3 == 0 && size <= ByteSink::kMaxSpace) {
        char* room = sink.space(size + 10);
        std::copy(piece.begin(), piece.end(), room);
        // Fewer bytes are committed than were asked for; the ten spare ones must not reach the
        // file.
        sink.commit(size);
      } else {
        sink.write(piece);
      }
      want += piece;
    }
    // Bytes may still wait in the sink's buffer, so it has to finish while the file is open, and
    // the close comes after.
    ASSERT_TRUE(sink.finish());
    ASSERT_TRUE(file->close());
  }
  EXPECT_TRUE(content_of(path) == want);
}

}  // namespace
}  // namespace tavrel::output
