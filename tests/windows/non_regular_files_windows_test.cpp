// What the program takes as input and where its temporary files go, on
// Windows: only regular files are read, and the temporary directory is the
// system's, checked to be one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/path_quote.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "platform/temp_dir.h"
#include "support/scratch_dir.h"

namespace tavrel::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

TEST(WindowsInputFile, RefusesAnythingButARegularFile) {
  ScratchDir dir;
  const std::wstring pipe_name =
      L"\\\\.\\pipe\\tavrel-input-test-" + std::to_wstring(::GetCurrentProcessId());
  const HANDLE pipe = ::CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  struct Case {
    const char* name;
    fs::path path;
    std::string message;
  };
  const Case cases[] = {
      {"directory", fs::path(dir.path()), os_error(336).message()},
      {"null device", fs::path(L"NUL"), "not a regular file (a character device)"},
      {"console", fs::path(L"CONIN$"), "not a regular file (a character device)"},
      {"named pipe", fs::path(pipe_name), "not a regular file (a pipe)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = InputFile::open(c.path);
    // Without a console, CONIN$ cannot be opened at all: refused as well.
    if (std::string_view(c.name) == "console" && !file &&
        file.error().message().find("(os error") != std::string::npos)
      continue;
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().message(), c.message);
  }
  ::CloseHandle(pipe);
  EXPECT_THAT(os_error(336).message(), ::testing::EndsWith("(os error 336)"));

  const fs::path book = path_from_bytes(dir.write("book.epub", "PK"));
  auto file = InputFile::open(book);
  ASSERT_TRUE(file) << file.error().message();
  EXPECT_EQ(*file->size(), 2u);
}

// Sets an environment variable for one scope.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const std::optional<std::wstring>& value) : name_(name) {
    std::wstring old(32767, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(name, old.data(), static_cast<DWORD>(old.size()));
    if (n > 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND) old_ = old.substr(0, n);
    ::SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
  }
  ~ScopedVariable() { ::SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }

 private:
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

TEST(WindowsTempDir, IsTheSystemsChoiceAndMustBeADirectory) {
  ScratchDir dir;
  const fs::path base(dir.path());
  fs::create_directory(base / L"t\u00e9mp dir");
  const fs::path file = path_from_bytes(dir.write("file", "x"));
  {
    ScopedVariable tmp(L"TMP", (base / L"t\u00e9mp dir").native());
    auto found = temp_directory();
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_TRUE(same_file(*found, base / L"t\u00e9mp dir")) << path_to_bytes(*found);
  }
  {
    // An empty TMP counts as unset: TEMP is next.
    ScopedVariable tmp(L"TMP", L"");
    ScopedVariable temp(L"TEMP", (base / L"t\u00e9mp dir").native());
    auto found = temp_directory();
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_TRUE(same_file(*found, base / L"t\u00e9mp dir")) << path_to_bytes(*found);
  }
  // GetTempPathW names them all the same; using one is what fails, and says
  // which.
  for (const fs::path& wrong : {file, base / "missing"}) {
    SCOPED_TRACE(wrong.string());
    ScopedVariable tmp(L"TMP", wrong.native());
    auto found = temp_directory();
    ASSERT_FALSE(found);
    // Named as GetTempPathW gives it, with a final backslash.
    EXPECT_EQ(found.error().message(),
              "failed to use the temporary directory " +
                  quoted(fs::path(fs::path(wrong).make_preferred().native() + L"\\")));
  }
}

}  // namespace
}  // namespace tavrel::platform
