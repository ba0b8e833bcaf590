// A stand-in for Calibre's ebook-convert.exe in the Windows tests, called as
// it is: INPUT OUTPUT.htmlz OPTIONS... . The child gets a reduced
// environment, so its instructions travel in the input file, a JSON "book":
//   {"htmlz": "C:\\fixture.htmlz",           copied to OUTPUT
//    "stdout": "...", "stderr": "...",       printed as they are (UTF-8)
//    "exit": 0,                              the exit code (any 32-bit value)
//    "record": "C:\\record.json",            argv and environment written here
//    "ignore_ctrl_c": true,                  Ctrl-C does not end it (from the start)
//    "temporary_files": true,                a folder of files in TMPDIR, left
//                                            there as Calibre leaves its own
//    "delay_ms": 500,                        slept once OUTPUT is written, then
//    "ctrl_c": true,                         Ctrl-C sent to every process of
//                                            the console
//    "sleep_ms": 3000,                       then slept, before
//    "survived": "C:\\alive"}                this file is written
// In the record each argument is a list of its UTF-16 code units, so that
// what arrived can be compared exactly, unpaired surrogates included.
//
// Called as `--launch FILE.json`, it starts another program instead, with
// its own environment and standard streams, and ends with that program's
// exit code. FILE.json is a list of arguments, program first, each a list of
// UTF-16 code units: how a test from outside Windows can pass an argument
// that is not valid UTF-16.
#include <windows.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

void write_all(DWORD which, const std::string& bytes) {
  const HANDLE h = ::GetStdHandle(which);
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    if (!::WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr))
      return;
    done += n;
  }
}

nlohmann::json units(std::wstring_view text) {
  nlohmann::json list = nlohmann::json::array();
  for (const wchar_t c : text) list.push_back(static_cast<unsigned>(static_cast<char16_t>(c)));
  return list;
}

nlohmann::json own_environment() {
  nlohmann::json list = nlohmann::json::array();
  wchar_t* block = ::GetEnvironmentStringsW();
  for (const wchar_t* p = block; *p != L'\0'; p += std::wcslen(p) + 1) list.push_back(utf8(p));
  ::FreeEnvironmentStringsW(block);
  return list;
}

// One argument as CommandLineToArgvW and the C runtime read it back.
void append_quoted(std::wstring& line, const std::wstring& argument) {
  if (!line.empty()) line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

int launch(const wchar_t* list_path) {
  std::ifstream in(list_path, std::ios::binary);
  const auto list = nlohmann::json::parse(in);
  std::vector<std::wstring> arguments;
  for (const auto& units : list) {
    std::wstring argument;
    for (const auto& unit : units) argument += static_cast<wchar_t>(unit.get<unsigned>());
    arguments.push_back(std::move(argument));
  }
  std::wstring line;
  for (const auto& argument : arguments) append_quoted(line, argument);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  for (const HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(arguments.at(0).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process)) {
    write_all(STD_ERROR_HANDLE, "fake_ebook_convert: cannot launch the program\n");
    return 3;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  return static_cast<int>(code);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring_view(argv[1]) == L"--launch") return launch(argv[2]);
  if (argc < 3) {
    write_all(STD_ERROR_HANDLE, "usage: fake_ebook_convert INPUT OUTPUT [OPTIONS]\n");
    return 1;
  }
  nlohmann::json book = nlohmann::json::object();
  {
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_object()) book = std::move(parsed);
  }
  // Only its parent may end it then, as a converter that takes its time would.
  if (book.value("ignore_ctrl_c", false)) ::SetConsoleCtrlHandler(nullptr, TRUE);
  if (book.contains("record")) {
    nlohmann::json record;
    record["argv"] = nlohmann::json::array();
    for (int i = 0; i < argc; ++i) record["argv"].push_back(units(argv[i]));
    record["environ"] = own_environment();
    DWORD mode = 0;
    record["stdin_is_console"] = ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
    char probe;
    DWORD got = 1;
    record["stdin_empty"] =
        ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &probe, 1, &got, nullptr) && got == 0;
    std::ofstream(wide(book["record"].get<std::string>()).c_str(), std::ios::binary)
        << record.dump();
  }
  if (book.value("temporary_files", false)) {
    // Where Python, and so Calibre, puts its temporary files.
    std::wstring folder(32768, L'\0');
    folder.resize(::GetEnvironmentVariableW(L"TMPDIR", folder.data(), 32768));
    folder += L"\\calibre_6.13.0_tmp_x";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    ::CreateDirectoryW((folder + L"\\inner").c_str(), nullptr);
    std::ofstream((folder + L"\\inner\\page.html").c_str(), std::ios::binary) << "page";
  }
  if (book.contains("htmlz")) {
    if (!::CopyFileW(wide(book["htmlz"].get<std::string>()).c_str(), argv[2], FALSE)) {
      write_all(STD_ERROR_HANDLE, "fake_ebook_convert: cannot copy the HTMLZ\n");
      return 2;
    }
  }
  if (book.contains("delay_ms")) ::Sleep(book["delay_ms"].get<DWORD>());
  if (book.value("ctrl_c", false)) {
    // The stand-in itself is not ended by it: its parent has to end it.
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
      write_all(STD_ERROR_HANDLE, "fake_ebook_convert: GenerateConsoleCtrlEvent failed: " +
                                      std::to_string(::GetLastError()) + "\n");
      return 4;
    }
  }
  if (book.contains("sleep_ms")) ::Sleep(book["sleep_ms"].get<DWORD>());
  if (book.contains("survived"))
    std::ofstream(wide(book["survived"].get<std::string>()).c_str(), std::ios::binary) << "alive";
  if (book.contains("stdout")) write_all(STD_OUTPUT_HANDLE, book["stdout"].get<std::string>());
  if (book.contains("stderr")) write_all(STD_ERROR_HANDLE, book["stderr"].get<std::string>());
  const auto code = book.value("exit", std::int64_t{0});
  return static_cast<int>(static_cast<std::uint32_t>(code));
}
