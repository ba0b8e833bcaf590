// The child is started with CreateProcessW on a resolved file, never through
// cmd.exe (batch files are refused: cmd.exe would reparse their arguments),
// so no character of a path or argument can change what runs. Each argument
// is quoted by the rules that CommandLineToArgvW and the C runtimes undo. The
// child inherits exactly three handles: NUL as standard input and the write
// ends of two pipes, drained by two threads at once. It runs in a job that
// ends it (and whatever it started) when the program ends, also by Ctrl-C.
#include <fmt/format.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/path_quote.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/handle_windows.h"
#include "platform/interrupt_windows.h"
#include "platform/last_error_windows.h"
#include "platform/process.h"
#include "platform/wide_text_windows.h"

namespace tavrel::platform {
namespace {

wchar_t lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; }

bool ends_with_ignoring_case(std::wstring_view text, std::wstring_view suffix) {
  if (text.size() < suffix.size()) return false;
  text.remove_prefix(text.size() - suffix.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != lower(suffix[i])) return false;
  }
  return true;
}

bool is_batch_file(std::wstring_view path) {
  return ends_with_ignoring_case(path, L".bat") || ends_with_ignoring_case(path, L".cmd");
}

bool is_file(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool has_extension(std::wstring_view path) {
  const std::size_t name = path.find_last_of(L"\\/:");
  const std::wstring_view last = name == std::wstring_view::npos ? path : path.substr(name + 1);
  const std::size_t dot = last.rfind(L'.');
  return dot != std::wstring_view::npos && dot > 0;
}

// The extensions tried after a name, from our own PATHEXT; batch files never
// count, as they would run through cmd.exe.
std::vector<std::wstring> executable_extensions() {
  std::wstring list = L".COM;.EXE";
  if (auto own = get_env("PATHEXT"); own && !own->empty()) list = from_wtf8(*own);
  std::vector<std::wstring> extensions;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(L';', start);
    if (end == std::wstring::npos) end = list.size();
    std::wstring extension = list.substr(start, end - start);
    if (extension.size() > 1 && extension[0] == L'.' && !is_batch_file(extension))
      extensions.push_back(std::move(extension));
    start = end + 1;
  }
  return extensions;
}

// `base` itself when it names an extension, then `base` with each executable
// extension: the first that is a file.
std::optional<std::wstring> with_extensions(const std::wstring& base,
                                            const std::vector<std::wstring>& extensions) {
  if (has_extension(base) && is_file(base)) return base;
  for (const auto& extension : extensions) {
    if (std::wstring candidate = base + extension; is_file(candidate)) return candidate;
  }
  return std::nullopt;
}

// The file to run for `program`: a path is used as it is (an extension may
// be added); a bare name is searched in `path_variable`, the child's PATH,
// never in the current directory.
Result<std::wstring> find_program(const std::wstring& program,
                                  const std::optional<std::wstring>& path_variable) {
  const auto not_found = [] { return fail(os_error(ERROR_FILE_NOT_FOUND)); };
  if (program.empty()) return not_found();
  const auto extensions = executable_extensions();
  if (program.find_first_of(L"\\/:") != std::wstring::npos) {
    if (auto found = with_extensions(program, extensions)) return *found;
    return not_found();
  }
  if (!path_variable) return not_found();
  std::wstring_view rest = *path_variable;
  while (!rest.empty()) {
    const std::size_t semicolon = rest.find(L';');
    std::wstring dir(rest.substr(0, semicolon));
    rest.remove_prefix(semicolon == std::wstring_view::npos ? rest.size() : semicolon + 1);
    // An entry may be quoted; an empty one is no directory here.
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"')
      dir = dir.substr(1, dir.size() - 2);
    if (dir.empty()) continue;
    if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
    if (auto found = with_extensions(dir + program, extensions)) return *found;
  }
  return not_found();
}

// One argument as CommandLineToArgvW reads it back: quoted when it is empty
// or holds white space or a quote; a run of backslashes is doubled only
// before a quote, including the closing one.
void append_argument(std::wstring& line, std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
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
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

Result<std::wstring> command_line(const std::wstring& program,
                                  const std::vector<std::string>& arguments) {
  // The program name is read up to the next quote, without escapes; a
  // Windows file name never holds a quote.
  std::wstring line = L"\"" + program + L"\"";
  for (const auto& argument : arguments) {
    if (argument.find('\0') != std::string::npos) return fail(os_error(ERROR_INVALID_PARAMETER));
    line += L' ';
    append_argument(line, from_wtf8(argument));
  }
  // CreateProcessW's limit, NUL included.
  if (line.size() >= 32767) return fail(os_error(ERROR_FILENAME_EXCED_RANGE));
  return line;
}

// "name=value" strings, each ended by NUL, and one more NUL; an empty block
// still needs two.
Result<std::wstring> environment_block(
    const std::vector<std::pair<std::string, std::string>>& environment) {
  std::wstring block;
  for (const auto& [name, value] : environment) {
    if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string::npos ||
        value.find('\0') != std::string::npos)
      return fail(os_error(ERROR_INVALID_PARAMETER));
    block += from_wtf8(name);
    block += L'=';
    block += from_wtf8(value);
    block += L'\0';
  }
  if (block.empty()) block += L'\0';
  block += L'\0';
  return block;
}

// Reads the pipe to its end; `observe`, when given, sees each piece as it
// arrives (on the thread that drains).
Status drain(HANDLE pipe, std::string& sink,
             const std::function<void(std::string_view)>& observe = nullptr) {
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr)) {
      if (::GetLastError() == ERROR_BROKEN_PIPE) return {};
      return last_error();
    }
    sink.append(buffer, n);
    if (observe && n > 0) observe(std::string_view(buffer, n));
  }
}

// A job that kills its processes when its last handle closes, or nothing
// when the system refuses one (the child then simply runs without it).
Handle kill_on_close_job() {
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (job.get() == nullptr) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits))
    job.reset();
  return job;
}

// What CreateProcessW is given: the file to run, the command line and the
// environment block.
struct Command {
  std::wstring executable;
  std::wstring line;
  std::wstring environment;
};

// The file to run for `child`, looked up in the child's PATH, not ours.
Result<std::wstring> executable_of(const ProcessRequest& child) {
  std::optional<std::wstring> path_variable;
  for (const auto& [name, value] : child.environment) {
    if (name == "PATH") path_variable = from_wtf8(value);
  }
  return find_program(from_wtf8(child.program), path_variable);
}

Result<Command> command_of(const ProcessRequest& child) {
  auto executable = executable_of(child);
  if (!executable) return fail(std::move(executable.error()));
  if (is_batch_file(*executable))
    return fail(
        fmt::format("refusing to run the batch file {}: cmd.exe would reinterpret its "
                    "arguments",
                    quoted(std::filesystem::path(*executable))));
  auto line = command_line(*executable, child.arguments);
  if (!line) return fail(std::move(line.error()));
  auto block = environment_block(child.environment);
  if (!block) return fail(std::move(block.error()));
  return Command{std::move(*executable), std::move(*line), std::move(*block)};
}

// The child's standard handles, which it inherits, and our ends of its two
// output pipes, which it must not.
struct Pipes {
  Handle null_input;
  Handle out_read, out_write;
  Handle err_read, err_write;

  // Only the child may hold the write ends, or the pipes never end.
  void give_up_child_ends() {
    out_write.reset();
    err_write.reset();
    null_input.reset();
  }
};

Result<Pipes> open_pipes() {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Pipes pipes;
  if (!::CreatePipe(pipes.out_read.out(), pipes.out_write.out(), &inheritable, 0))
    return last_error();
  if (!::CreatePipe(pipes.err_read.out(), pipes.err_write.out(), &inheritable, 0))
    return last_error();
  ::SetHandleInformation(pipes.out_read.get(), HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(pipes.err_read.get(), HANDLE_FLAG_INHERIT, 0);
  pipes.null_input = Handle(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          &inheritable, OPEN_EXISTING, 0, nullptr));
  if (pipes.null_input.get() == INVALID_HANDLE_VALUE) return last_error();
  return pipes;
}

// The attribute list that lets only `handles` reach the child, whatever else
// is inheritable.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;
  ~InheritedHandles() {
    if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
  }

  [[nodiscard]] Result<LPPROC_THREAD_ATTRIBUTE_LIST> list() {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return last_error();
    list_ = list;
    if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr))
      return last_error();
    return list_;
  }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// A started child: its process and the job it runs in, known to the
// interruption handler for as long as this lives.
struct StartedChild {
  Handle job;
  Handle process;
  // The last member, so that an interruption forgets the handles before they
  // are closed.
  struct Forget {
    int slot = -1;
    ~Forget() { clear_end_on_interrupt(slot); }
  } forget;
};

// Starts `command` in `child`, suspended until it is in its job and known to
// the interruption handler.
Status spawn(Command& command, const Pipes& pipes, StartedChild& child) {
  InheritedHandles inherited(
      {pipes.null_input.get(), pipes.out_write.get(), pipes.err_write.get()});
  auto attributes = inherited.list();
  if (!attributes) return fail(std::move(attributes.error()));
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = pipes.null_input.get();
  startup.StartupInfo.hStdOutput = pipes.out_write.get();
  startup.StartupInfo.hStdError = pipes.err_write.get();
  startup.lpAttributeList = *attributes;

  child.job = kill_on_close_job();
  Handle thread;
  {
    InterruptsHeld held;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(
            command.executable.c_str(), command.line.data(), nullptr, nullptr, TRUE,
            CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED,
            command.environment.data(), nullptr, &startup.StartupInfo, &started))
      return last_error();
    child.process = Handle(started.hProcess);
    thread = Handle(started.hThread);
    if (child.job.get() != nullptr &&
        !::AssignProcessToJobObject(child.job.get(), child.process.get()))
      child.job.reset();
    child.forget.slot = held.end_on_interrupt(child.job.get(), child.process.get());
  }
  ::ResumeThread(thread.get());
  return {};
}

// Drains both pipes at once, standard error on a thread of its own, showing
// each piece of standard output to `on_stdout`; both pipes are closed after.
Status collect(const StartedChild& child, Pipes& pipes, ProcessOutput& output,
               const std::function<void(std::string_view)>& on_stdout) {
  Status err_drained;
  std::thread err_reader;
  try {
    err_reader =
        std::thread([&] { err_drained = drain(pipes.err_read.get(), output.stderr_bytes); });
  } catch (const std::system_error&) {
    ::TerminateProcess(child.process.get(), 1);
    return fail(os_error(ERROR_NOT_ENOUGH_MEMORY));
  }
  const Status out_drained = drain(pipes.out_read.get(), output.stdout_bytes, on_stdout);
  if (!out_drained) {
    // Closing our end lets a child still writing fail instead of blocking.
    pipes.out_read.reset();
  }
  err_reader.join();
  pipes.out_read.reset();
  pipes.err_read.reset();
  if (!out_drained) return out_drained;
  return err_drained;
}

// The exit code of the child, once it has ended.
Result<DWORD> wait_for_exit(const StartedChild& child) {
  if (::WaitForSingleObject(child.process.get(), INFINITE) != WAIT_OBJECT_0) return last_error();
  DWORD code = 0;
  if (!::GetExitCodeProcess(child.process.get(), &code)) return last_error();
  return code;
}

}  // namespace

Result<ProcessOutput> run_process(const ProcessRequest& request) {
  auto command = command_of(request);
  if (!command) return fail(std::move(command.error()));
  auto pipes = open_pipes();
  if (!pipes) return fail(std::move(pipes.error()));
  StartedChild child;
  if (Status started = spawn(*command, *pipes, child); !started)
    return fail(Error(started.error()));
  pipes->give_up_child_ends();

  ProcessOutput output;
  const Status collected = collect(child, *pipes, output, request.on_stdout);
  auto code = wait_for_exit(child);
  if (!code) return fail(std::move(code.error()));
  if (!collected) return fail(Error(collected.error()));
  output.end = ProcessOutput::End::Exited;
  // The full 32 bits, signed: an NTSTATUS such as 0xC0000005 is negative.
  output.code = static_cast<int>(static_cast<std::int32_t>(*code));
  return output;
}

Result<std::filesystem::path> program_file(const ProcessRequest& child) {
  auto executable = executable_of(child);
  if (!executable) return fail(std::move(executable.error()));
  return std::filesystem::path(std::move(*executable));
}

// Windows ends no process by a signal.
std::string signal_name(int signal_number) { return fmt::format("signal {}", signal_number); }

}  // namespace tavrel::platform
