/*
 * Runs run_ebook_convert, mostly against small shell scripts that take Calibre's place, and checks
 * what the child is given and what comes back. A script fails in a chosen way, prints known bytes,
 * or records its arguments or environment in a file that the test reads once the call has
 * returned. Variables are set through ScopedEnv before the call, because the child's environment
 * is picked from that of the test process. The scripts need /bin/sh, and those that record the
 * environment also need /proc.
 */
#include "calibre/calibre.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/files.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace tavrel::calibre {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;

// Expected only when the program cannot be started; a child that ran and failed is reported by its
// status instead.
constexpr const char* kRunFailed =
    "failed to run Calibre ebook-convert: is a directory with ebook-convert in your PATH? (see "
    "also \"--ebook-convert\" in tavrel --help)";

// The name has no slash, so it is searched for in PATH, and no directory there may contain it.
TEST(RunEbookConvert, MissingProgramFailsOverTheNotFoundError) {
  auto out = run_ebook_convert("tavrel-no-such-ebook-convert", "book.epub", "/tmp/x.htmlz");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), kRunFailed);
  ASSERT_NE(out.error().cause(), nullptr);
  // The system's own error sits beneath the advice as its cause, and is the last in the chain.
  EXPECT_EQ(out.error().cause()->message(), "No such file or directory (os error 2)");
  EXPECT_EQ(out.error().cause()->cause(), nullptr);
}

// The message is a status line, a blank line and then standard error untrimmed, even when that is
// empty. Standard output is left out: the "log" of the second case does not appear.
TEST(RunEbookConvert, FailedChildEndsWithItsStatusAndStandardError) {
  struct Case {
    std::string name, script, want;
  };
  // In the invalid UTF-8 case the bytes \377, \300 and \257 are replaced one by one, while
  // \342\202, the start of a three-byte sequence, becomes a single replacement character.
  const Case cases[] = {
      {"one line", "echo 'bad input' >&2; exit 1",
       "ebook-convert failed with exit status 1:\n\nbad input\n"},
      {"several lines and output", "echo log; printf 'a\\nb\\n\\nc' >&2; exit 2",
       "ebook-convert failed with exit status 2:\n\na\nb\n\nc"},
      {"invalid UTF-8", "printf 'x\\377\\300\\257y\\342\\202' >&2; exit 255",
       "ebook-convert failed with exit status 255:\n\nx\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDy"
       "\xEF\xBF\xBD"},
      {"silent", "exit 7", "ebook-convert failed with exit status 7:\n\n"},
      {"signal", "printf 'dying' >&2; kill -KILL $$",
       "ebook-convert was killed by signal SIGKILL (9):\n\ndying"},
      {"other signal", "kill -TERM $$", "ebook-convert was killed by signal SIGTERM (15):\n\n"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file name is the same in each round, so every case replaces the script of the one
    // before.
    const std::string program = dir.write("fake", "#!/bin/sh\n" + c.script + "\n", true);
    auto out = run_ebook_convert(program, "book.epub", dir.path().string() + "/out.htmlz");
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), c.want);
    // No system error lies beneath, since the program did start.
    EXPECT_EQ(out.error().cause(), nullptr);
  }
}

// Text on standard error does not make a run fail; the exit status decides. The byte \377 comes
// back as it is here, whereas in a failure message it would be replaced.
TEST(RunEbookConvert, SuccessKeepsBothStreamsAsBytes) {
  ScratchDir dir;
  const std::string program =
      dir.write("fake", "#!/bin/sh\nprintf 'log\\377\\n'\nprintf 'warn\\n' >&2\n", true);
  auto out = run_ebook_convert(program, "book.epub", dir.path().string() + "/out.htmlz");
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->stdout_bytes, "log\xFF\n");
  EXPECT_EQ(out->stderr_bytes, "warn\n");
}

TEST(RunEbookConvert, ProgressLinesReachTheObserverAsCalibrePrintsThem) {
  // Pieces as Calibre writes them (the line end often on its own), with a
  // pause between, and a log line that only looks like progress.
  ScratchDir dir;
  // The doubled percent signs are printf's escape for one. The 1% line comes in three pieces with
  // pauses, so it can be reported whole only if the pieces are joined until the line end arrives.
  const std::string program =
      dir.write("fake",
                "#!/bin/sh\n"
                "printf 'Resolved conversion options\\n1%% Converting'\n"
                "sleep 0.1; printf ' input to HTML...'; sleep 0.1\n"
                "printf '\\n'; printf 'oops' >&2; sleep 0.1\n"
                "printf 'Parsing 50%% off.xhtml\\n34%% Running transforms'\n"
                "printf '\\r\\n67%% Running HTMLZ Output plugin\\nend'\n",
                true);
  // Strings rather than views, since the text behind a view need not last beyond the callback.
  std::vector<std::string> seen;
  auto out = run_ebook_convert(program, "book.epub", dir.path().string() + "/out.htmlz",
                               [&](std::string_view line) { seen.emplace_back(line); });
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(seen.front(), "1% Converting input to HTML...");
  // The unfinished "end" after it is not reported, nor is the first line of output, which is no
  // progress.
  EXPECT_EQ(seen.back(), "67% Running HTMLZ Output plugin");
  // A bound, not an exact count: the 34% and 67% lines arrive in one burst, and the test leaves
  // open whether the earlier one is reported. "Parsing 50% off.xhtml" must not be.
  EXPECT_LE(seen.size(), 3u);
  EXPECT_EQ(out->stdout_bytes,
            "Resolved conversion options\n1% Converting input to HTML...\nParsing 50% "
            "off.xhtml\n34% Running transforms\r\n67% Running HTMLZ Output plugin\nend");
  EXPECT_EQ(out->stderr_bytes, "oops");
}

TEST(RunEbookConvert, ChildSeesTheFixedArgumentsAndOnlyThePassedVariables) {
  ScratchDir dir;
  const std::string record = dir.path().string() + "/record";
  // The loop without a list goes over the script's arguments. The brackets show where each one
  // starts and ends, so a path with spaces that was split would be noticed.
  const std::string program =
      dir.write("fake",
                "#!/bin/sh\n"
                "for a; do printf '[%s]\\n' \"$a\"; done > '" +
                    record +
                    ".args'\n"
                    // The environment the shell was started with, not the one it exports.
                    "tr '\\0' '\\n' < /proc/$$/environ > '" +
                    record + ".env'\n",
                true);
  ScopedEnv home("HOME", "/home/reader");
  ScopedEnv lang("LANG", "de_DE.UTF-8");
  ScopedEnv calibre("CALIBRE_CONFIG_DIRECTORY", "/home/reader/calibre");
  // Unset here, so it must be absent from the child's environment rather than present and empty.
  ScopedEnv temp("TEMP", std::nullopt);
  ScopedEnv tmp("TMP", "/var/tmp");
  ScopedEnv tmpdir("TMPDIR", "/tmp/\xff");  // not UTF-8, but a directory's name all the same
  ScopedEnv system_root("SystemRoot", "C:\\Windows");
  ScopedEnv system_drive("SystemDrive", std::nullopt);
  // Copied before the call and left unchanged, as the script needs the real PATH to find tr.
  const std::string path = getenv("PATH");

  const std::string input = dir.path().string() + "/my book (1).epub";
  const std::string htmlz = dir.path().string() + "/tavrel-abcdefghijkl.htmlz";
  auto out = run_ebook_convert(program, input, htmlz);
  ASSERT_TRUE(out) << out.error().message();

  auto args = platform::read_whole_file(record + ".args");
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, "[" + input + "]\n[" + htmlz +
                       "]\n[-vv]\n[--margin-top=0]\n[--margin-bottom=0]\n[--margin-left=0]\n"
                       "[--margin-right=0]\n[--minimum-line-height=0]\n");
  auto env = platform::read_whole_file(record + ".env");
  ASSERT_TRUE(env);
  // Comparing the whole file proves that HOME, LANG and CALIBRE_CONFIG_DIRECTORY were held back,
  // as they were set but do not appear.
  EXPECT_EQ(*env, "SystemRoot=C:\\Windows\nTMP=/var/tmp\nPATH=" + path + "\nTMPDIR=/tmp/\xff\n");
}

TEST(RunEbookConvert, DirectoryVariablesPassAsBytesAndTheLookupSearchesThem) {
  ScratchDir dir;
  const std::string record = dir.path().string() + "/env";
  dir.write("tavrel-test-ebook-convert",
            "#!/bin/sh\ntr '\\0' '\\n' < /proc/$$/environ > '" + record + "'\n", true);
  // An entry that is no UTF-8 comes first; the program is found after it.
  const std::string path = "/nonexistent/\xff\xfe:" + dir.path().string() + ":/usr/bin:/bin";
  // Besides the script's directory the list keeps /usr/bin and /bin, where the script finds tr.
  ScopedEnv path_env("PATH", path);
  ScopedEnv temp("TEMP", "/t\xe9");
  ScopedEnv tmp("TMP", "/t\x80");
  ScopedEnv tmpdir("TMPDIR", "/t\xc3");
  ScopedEnv system_root("SystemRoot", "R\xff");  // a Windows name, still only as text
  ScopedEnv system_drive("SystemDrive", std::nullopt);
  auto out = run_ebook_convert("tavrel-test-ebook-convert", "in", "out");
  ASSERT_TRUE(out) << out.error().message();
  auto env = platform::read_whole_file(record);
  ASSERT_TRUE(env);
  // SystemRoot is missing because its value is not UTF-8, while the directory variables pass with
  // their bytes unchanged.
  EXPECT_EQ(*env, "TEMP=/t\xe9\nTMP=/t\x80\nPATH=" + path + "\nTMPDIR=/t\xc3\n");
}

// A path that begins with a dash gets "./" in front, so that the child cannot read it as an
// option. Only the first character counts: "/tmp/-t.htmlz" passes unchanged.
TEST(RunEbookConvert, PathsThatLookLikeOptionsGoToTheChildAsPaths) {
  struct Case {
    std::string name, input, htmlz, want;
  };
  const Case cases[] = {
      {"dash names", "-h", "-x/tavrel-a.htmlz", "[./-h]\n[./-x/tavrel-a.htmlz]\n"},
      {"double dash", "--list-recipes", "--/t.htmlz", "[./--list-recipes]\n[./--/t.htmlz]\n"},
      {"lone dash", "-", "/tmp/-t.htmlz", "[./-]\n[/tmp/-t.htmlz]\n"},
      {"plain", "a-b.epub", "/tmp/t.htmlz", "[a-b.epub]\n[/tmp/t.htmlz]\n"},
      {"already dotted", "./-h", "dir/-t.htmlz", "[./-h]\n[dir/-t.htmlz]\n"},
  };
  ScratchDir dir;
  const std::string record = dir.path().string() + "/args";
  const std::string program =
      dir.write("fake", "#!/bin/sh\nprintf '[%s]\\n' \"$1\" \"$2\" > '" + record + "'\n", true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = run_ebook_convert(program, c.input, c.htmlz);
    ASSERT_TRUE(out) << out.error().message();
    auto args = platform::read_whole_file(record);
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, c.want);
  }
}

// The variables are set in exactly the reverse of the expected order, so the order in the child
// must come from the function and not from that of the calls here.
TEST(RunEbookConvert, PassedVariablesArriveInTheirFixedOrder) {
  ScratchDir dir;
  const std::string record = dir.path().string() + "/env";
  const std::string program =
      dir.write("fake", "#!/bin/sh\ntr '\\0' '\\n' < /proc/$$/environ > '" + record + "'\n", true);
  ScopedEnv tmpdir("TMPDIR", "/tmp");
  ScopedEnv path("PATH", "/usr/bin:/bin");
  ScopedEnv tmp("TMP", "/t2");
  ScopedEnv temp("TEMP", "/t1");
  ScopedEnv system_root("SystemRoot", "R");
  ScopedEnv system_drive("SystemDrive", "C:");
  auto out = run_ebook_convert(program, "in", "out");
  ASSERT_TRUE(out) << out.error().message();
  auto env = platform::read_whole_file(record);
  ASSERT_TRUE(env);
  EXPECT_EQ(*env,
            "SystemDrive=C:\nSystemRoot=R\nTEMP=/t1\nTMP=/t2\nPATH=/usr/bin:/bin\nTMPDIR=/tmp\n");
}

}  // namespace
}  // namespace tavrel::calibre
