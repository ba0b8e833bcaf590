// The Windows platform layer, driven through the stand-in ebook-convert.exe
// that is built beside this test program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/path_quote.h"
#include "platform/config_dir.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "platform/process.h"
#include "platform/wide_text_windows.h"
#include "support/scratch_dir.h"

namespace tavrel::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// An unpaired surrogate in WTF-8.
const std::string kLoneSurrogate = "\xED\xA0\x80";

// The returned length leaves out the final null, so the resize drops the unused rest of the
// buffer, which would otherwise become part of the path.
fs::path own_directory() {
  std::wstring buffer(MAX_PATH, L'\0');
  const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(n);
  return fs::path(buffer).parent_path();
}

std::string fake_converter() { return path_to_bytes(own_directory() / "fake_ebook_convert.exe"); }

// Binary mode keeps "\r\n" from being turned into "\n", which the file tests depend on. A file
// that cannot be opened reads as empty.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the stand-in with `book` as its input file; the record, if asked for.
struct Run {
  Result<ProcessOutput> output;
  // Stays a JSON null if the child left no record, so tests check `output` before they look into
  // it.
  nlohmann::json record;
};

// `book` is taken by value because the record's path is added to it. A caller may pass {}:
// indexing a JSON null by a key turns it into an object.
Run run_fake(const ScratchDir& dir, nlohmann::json book, std::vector<std::string> extra = {},
             std::vector<std::pair<std::string, std::string>> environment = {}) {
  const fs::path record = fs::path(dir.path()) / "record.json";
  book["record"] = path_to_bytes(record);
  const std::string input = dir.write("book.json", book.dump());
  ProcessRequest child;
  child.program = fake_converter();
  // With the program's name these make up argv[0] to argv[2], so the `extra` arguments start at
  // argv[3].
  child.arguments = {input, path_to_bytes(fs::path(dir.path()) / "out.htmlz")};
  for (auto& e : extra) child.arguments.push_back(std::move(e));
  child.environment = std::move(environment);
  Run run{run_process(child), {}};
  // Read only once `run_process` has returned, when the child is done writing.
  if (fs::exists(record)) run.record = nlohmann::json::parse(read_text(record));
  return run;
}

// Gives the UTF-16 units as numbers, the form in which the record lists argv: "a", an unpaired
// surrogate and "z" become 97, 55296 and 122. A JSON string, being UTF-8, could not hold the
// middle one.
std::vector<unsigned> units(const std::string& wtf8) {
  std::vector<unsigned> out;
  for (const wchar_t c : from_wtf8(wtf8)) out.push_back(static_cast<char16_t>(c));
  return out;
}

// Windows hands a child one command line, which the child splits itself, so quoting must survive
// that split. Hard cases are a backslash before a quote or at the end, where it could escape a
// closing quote, and the empty argument, which would vanish unquoted. "*.txt" and "%PATH%" must
// arrive unexpanded.
TEST(WindowsProcess, EveryArgumentArrivesExactly) {
  ScratchDir dir;
  const std::vector<std::string> arguments = {
      "plain",
      "two words",
      "",
      "q\"uote",
      "\"",
      "back\\slash",
      "trail\\",
      "trail\\\\",
      "tail\\\"x",
      "tab\there",
      "h\xC3\xA9llo \xE6\x97\xA5\xE6\x9C\xAC",
      "a" + kLoneSurrogate + "z",
      "*.txt",
      "%PATH%",
      "\\\\server\\share\\",
  };
  auto run = run_fake(dir, {}, arguments);
  ASSERT_TRUE(run.output) << run.output.error().message();
  const auto& argv = run.record.at("argv");
  // Checked before the loop indexes argv: 15 arguments after the first three make 18, so one that
  // was split or lost shows up here.
  ASSERT_EQ(argv.size(), 3 + arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    SCOPED_TRACE(arguments[i]);
    EXPECT_EQ(argv[3 + i].get<std::vector<unsigned>>(), units(arguments[i]));
  }
}

// The given environment replaces the parent's instead of adding to it.
TEST(WindowsProcess, TheChildSeesOnlyTheGivenEnvironmentAndNulAsInput) {
  ScratchDir dir;
  auto run = run_fake(dir, {}, {}, {{"TEMP", "C:\\t e m p"}, {"EMPTY", ""}, {"N", "h\xC3\xA9"}});
  ASSERT_TRUE(run.output) << run.output.error().message();
  std::vector<std::string> seen;
  for (const auto& entry : run.record.at("environ")) {
    const auto text = entry.get<std::string>();
    // Wine adds its own variables to every process.
    if (text.starts_with("WINE") || text.starts_with("SystemDrive=") ||
        text.starts_with("SystemRoot="))
      continue;
    seen.push_back(text);
  }
  // In any order. "EMPTY=" must be there: a variable set to nothing is still passed on.
  EXPECT_THAT(seen, ::testing::UnorderedElementsAre("TEMP=C:\\t e m p", "EMPTY=", "N=h\xC3\xA9"));
  EXPECT_TRUE(run.record.at("stdin_empty").get<bool>());
}

// The whole 32 bits count: 256 is not cut to 0 as an 8-bit status would be, and 0xC0000005 is
// 3221225477 - 4294967296 = -1073741819.
TEST(WindowsProcess, ExitStatusIsTheSigned32BitCode) {
  ScratchDir dir;
  // 64 bits wide, so that 0xFFFFFFFF goes into the book as a positive number.
  const std::pair<std::int64_t, int> cases[] = {
      {0, 0}, {1, 1}, {256, 256}, {0xFFFFFFFF, -1}, {0xC0000005, -1073741819}};
  for (const auto& [exit, want] : cases) {
    SCOPED_TRACE(exit);
    auto run = run_fake(dir, {{"exit", exit}});
    ASSERT_TRUE(run.output) << run.output.error().message();
    // Even a code that is an exception's status counts as a plain exit.
    EXPECT_EQ(run.output->end, ProcessOutput::End::Exited);
    EXPECT_EQ(run.output->code, want);
  }
}

TEST(WindowsProcess, BothStreamsAreDrainedTogether) {
  ScratchDir dir;
  // Far beyond a pipe's buffer on each stream: a reader of one stream only
  // would wait forever for a child blocked on the other.
  const std::string out(3 << 20, 'o'), err(3 << 20, 'e');
  // The texts travel in the book file, since a Windows command line holds no more than 32,767
  // characters.
  auto run = run_fake(dir, {{"stdout", out}, {"stderr", err + "\xC3\xA9\n"}});
  ASSERT_TRUE(run.output) << run.output.error().message();
  EXPECT_EQ(run.output->stdout_bytes, out);
  EXPECT_EQ(run.output->stderr_bytes, err + "\xC3\xA9\n");
}

// The name is looked up in the PATH given to the child, with its extension added.
TEST(WindowsProcess, BareNameIsFoundInTheChildsPathWithAnExtension) {
  ScratchDir dir;
  ProcessRequest child;
  child.program = "fake_ebook_convert";
  child.arguments = {"no-such-book", path_to_bytes(fs::path(dir.path()) / "x.htmlz")};
  // The search must pass over a missing folder and an empty entry, then take the quotes off the
  // last one.
  child.environment = {{"PATH", "C:\\nonexistent;;\"" + path_to_bytes(own_directory()) + "\""}};
  auto found = run_process(child);
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(found->code, 0);

  child.environment = {{"PATH", "C:\\nonexistent"}};
  auto missing = run_process(child);
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().message(), ::testing::EndsWith("(os error 2)"));
  // With no PATH at all the parent's must not step in.
  child.environment = {};
  EXPECT_FALSE(run_process(child));
}

TEST(WindowsProcess, BatchFilesAreRefused) {
  ScratchDir dir;
  ProcessRequest child;
  // The file exists, so the refusal comes from its kind and not from a failed search.
  child.program = dir.write("convert.bat", "@echo off\r\necho ran\r\n");
  auto out = run_process(child);
  ASSERT_FALSE(out);
  // The path quoted as every message quotes one.
  EXPECT_EQ(out.error().message(), "refusing to run the batch file " +
                                       quoted(std::filesystem::path(child.program)) +
                                       ": cmd.exe would reinterpret its arguments");
  // Nor is a bare name ever completed to one.
  child.program = "convert";
  child.environment = {{"PATH", dir.path().string()}};
  EXPECT_FALSE(run_process(child));
}

// Windows lets an open file be removed only if its handle shares deletion, so this pins down how
// InputFile opens.
TEST(WindowsFiles, AnOpenFileCanBeRemovedAndStillRead) {
  ScratchDir dir;
  const fs::path path = dir.write("a.htmlz", "0123456789");
  auto file = InputFile::open(path);
  ASSERT_TRUE(file) << file.error().message();
  ASSERT_TRUE(remove_file(path));
  char buffer[4];
  auto n = file->read_at(6, buffer);
  // From offset 6 of 10 bytes just 4 remain, which fill the buffer. No null follows them, hence
  // the length given to the string.
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buffer, *n), "6789");
  auto size = file->size();
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, 10u);
}

TEST(WindowsFiles, CreateNewNeverTouchesAnExistingFile) {
  ScratchDir dir;
  const fs::path path = dir.write("out.html", "kept");
  auto again = OutputFile::create_new(path);
  ASSERT_TRUE(again) << again.error().message();
  // An existing file is no error: the Result succeeds and holds an empty optional. A caller has to
  // check both layers.
  EXPECT_FALSE(again->has_value());
  EXPECT_EQ(read_text(path), "kept");

  auto truncated = OutputFile::create_or_truncate(path);
  ASSERT_TRUE(truncated) << truncated.error().message();
  ASSERT_TRUE(truncated->write_all("new\n"));
  ASSERT_TRUE(truncated->close());
  EXPECT_EQ(read_text(path), "new\n");  // bytes, no "\r\n"
}

// Two codes are told apart: 2 for a missing file in a folder that exists, 3 for a missing folder.
TEST(WindowsFiles, OpenFailureIsTheSystemsTextWithItsCode) {
  ScratchDir dir;
  auto file = InputFile::open(fs::path(dir.path()) / "a.epub");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().message(), os_error(ERROR_FILE_NOT_FOUND).message());
  EXPECT_THAT(file.error().message(), ::testing::EndsWith(". (os error 2)"));
  file = InputFile::open("C:\\nonexistent-tavrel\\a.epub");
  ASSERT_FALSE(file);
  EXPECT_THAT(file.error().message(), ::testing::EndsWith("(os error 3)"));
}

// The byte form keeps the surrogate as ED A0 80 and turns back into the same name. The lossy form
// puts U+FFFD in its place, so it is fit for showing but not for opening a file.
TEST(WindowsPaths, AnUnpairedSurrogateSurvivesToTheQuotingAndTheFile) {
  const std::wstring name = std::wstring(L"b") + wchar_t(0xD800) + L"k.epub";
  const fs::path path(name);
  EXPECT_EQ(path_to_bytes(path), "b" + kLoneSurrogate + "k.epub");
  EXPECT_EQ(path_from_bytes(path_to_bytes(path)).native(), name);
  EXPECT_EQ(quoted(path), "\"b\\u{d800}k.epub\"");
  EXPECT_EQ(path_to_utf8_lossy(path), "b\xEF\xBF\xBDk.epub");

  // Such a name is a real file name on Windows, but not under Wine, whose
  // files have UTF-8 names on the host.
  if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr)
    GTEST_SKIP() << "Wine cannot store an unpaired surrogate in a file name";
  // Not reached under Wine; the conversions above are checked there as well.
  ScratchDir dir;
  const fs::path file = fs::path(dir.path()) / name;
  auto created = OutputFile::create_new(file);
  ASSERT_TRUE(created) << created.error().message();
  ASSERT_TRUE(created->has_value());
  ASSERT_TRUE((*created)->close());
  EXPECT_TRUE(platform::exists(file));
}

TEST(WindowsPaths, PairsStayPairsAndUtf8PassesUnchanged) {
  const std::string text = "\xF0\x9F\x98\x80 caf\xC3\xA9";
  EXPECT_EQ(to_wtf8(from_wtf8(text)), text);
  // The emoji takes two units, a surrogate pair, and the space and "café" take five. Going back,
  // the pair must join into one four-byte sequence, not two of three bytes.
  EXPECT_EQ(from_wtf8(text).size(), 7u);
  // A byte that is no WTF-8 becomes U+FFFD.
  EXPECT_EQ(from_wtf8("a\xFFz"), L"a\xFFFDz");
}

// Callers can tell a variable set to nothing from one that is not set; the null pointer removes
// it.
TEST(WindowsEnvironment, SetEmptyAndUnsetDiffer) {
  ::SetEnvironmentVariableW(L"TAVREL_TEST_EMPTY", L"");
  ::SetEnvironmentVariableW(L"TAVREL_TEST_UNSET", nullptr);
  ::SetEnvironmentVariableW(L"TAVREL_TEST_VALUE", L"h\x00e9");
  EXPECT_EQ(get_env("TAVREL_TEST_EMPTY"), std::optional<std::string>(""));
  EXPECT_EQ(get_env("TAVREL_TEST_UNSET"), std::nullopt);
  EXPECT_EQ(get_env("TAVREL_TEST_VALUE"), std::optional<std::string>("h\xC3\xA9"));
}

// Here an empty APPDATA counts as unset, unlike in `get_env`. The checks are EXPECTs, so a failure
// still reaches the line that puts the variable back for later tests.
TEST(WindowsUserConfigDir, IsAppData) {
  wchar_t old[1024];
  // Returns 0 for an unset variable and the size needed for one that does not fit, so `old` is
  // valid only for a result between 0 and 1024.
  const DWORD had = ::GetEnvironmentVariableW(L"APPDATA", old, 1024);
  ::SetEnvironmentVariableW(L"APPDATA", L"C:\\Users\\r\u00e9\\AppData\\Roaming");
  EXPECT_EQ(user_config_dir(), std::filesystem::path(L"C:\\Users\\r\u00e9\\AppData\\Roaming"));
  ::SetEnvironmentVariableW(L"APPDATA", L"");
  EXPECT_EQ(user_config_dir(), std::nullopt);
  ::SetEnvironmentVariableW(L"APPDATA", nullptr);
  EXPECT_EQ(user_config_dir(), std::nullopt);
  ::SetEnvironmentVariableW(L"APPDATA", had > 0 && had < 1024 ? old : nullptr);
}

}  // namespace
}  // namespace tavrel::platform
