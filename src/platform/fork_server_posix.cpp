// The server is started as any child is (its own process group, registered
// with the interruption handling and so with the program's guardian) with one end of a
// socket pair as its descriptor 3. The children it makes become children of
// this process: it takes in orphaned descendants (a child subreaper), and the
// server forks twice, the first copy ending at once. Everything after the
// start, the wait and the reaping, is then what run_process does, and an
// interruption, a stop or this process's death reaches them as it reaches a
// child of its own. A child may go on only once it is registered with the
// interruption handling (and so with the guardian): until this process writes a
// byte to its socket it runs nothing, so that a child given up on (the server
// answered late, or wrongly) ends without having run.
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/fork_server.h"
#include "platform/interrupt_posix.h"
#include "platform/process_posix.h"

namespace tavrel::platform {
namespace {

// Calibre loads in about a second; on a machine busy with other conversions
// it may take many more.
constexpr int kReadyTimeoutMs = 120'000;
// A start takes milliseconds; the interruption handling waits for it.
constexpr int kStartTimeoutMs = 10'000;
// How long an ending server may take before it is killed.
constexpr int kEndRounds = 250;
constexpr int kEndRoundMs = 20;
// No message of the protocol comes near this.
constexpr std::uint32_t kMostMessage = 1u << 24;

using Fields = std::vector<std::string>;

// What run answers for a child it leaves to run_process.
const std::optional<ProcessOutput> kNotServed;

void put_length(std::string& out, std::size_t length) {
  const auto n = static_cast<std::uint32_t>(length);
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((n >> shift) & 0xff));
}

std::uint32_t get_length(const char* bytes) {
  std::uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n = (n << 8) | static_cast<unsigned char>(bytes[i]);
  return n;
}

std::string encode(const Fields& fields) {
  std::string body;
  for (const std::string& field : fields) {
    put_length(body, field.size());
    body += field;
  }
  std::string message;
  put_length(message, body.size());
  return message + body;
}

std::int64_t now_ms() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// Sends `message` whole, `descriptors` with its first bytes.
Status send_message(int socket, const std::string& message, std::span<const int> descriptors) {
  std::size_t sent = 0;
  while (sent < message.size()) {
    iovec part{const_cast<char*>(message.data() + sent), message.size() - sent};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * 8)> control{};
    if (sent == 0 && !descriptors.empty()) {
      header.msg_control = control.data();
      header.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
      cmsghdr* rights = CMSG_FIRSTHDR(&header);
      rights->cmsg_level = SOL_SOCKET;
      rights->cmsg_type = SCM_RIGHTS;
      rights->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
      std::memcpy(CMSG_DATA(rights), descriptors.data(), sizeof(int) * descriptors.size());
    }
    const ssize_t n = ::sendmsg(socket, &header, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    sent += static_cast<std::size_t>(n);
  }
  return {};
}

// Reads `size` bytes into `data` before `deadline` (monotonic milliseconds).
Status read_exactly(int socket, char* data, std::size_t size, std::int64_t deadline) {
  std::size_t got = 0;
  while (got < size) {
    pollfd readable{socket, POLLIN, 0};
    const std::int64_t left = deadline - now_ms();
    if (left <= 0) return fail("the server did not answer in time");
    const int ready = ::poll(&readable, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return fail(os_error(errno));
    if (ready <= 0) continue;
    const ssize_t n = ::recv(socket, data + got, size - got, 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return fail(os_error(errno));
    }
    if (n == 0) return fail("the server ended");
    got += static_cast<std::size_t>(n);
  }
  return {};
}

Result<Fields> receive_message(int socket, int timeout_ms) {
  const std::int64_t deadline = now_ms() + timeout_ms;
  std::array<char, 4> length;
  if (Status read = read_exactly(socket, length.data(), length.size(), deadline); !read)
    return fail(std::move(read.error()));
  const std::uint32_t size = get_length(length.data());
  if (size > kMostMessage) return fail("the server's message is too long");
  std::string body(size, '\0');
  if (Status read = read_exactly(socket, body.data(), body.size(), deadline); !read)
    return fail(std::move(read.error()));
  Fields fields;
  std::string_view rest = body;
  while (!rest.empty()) {
    if (rest.size() < 4) return fail("the server's message is cut short");
    const std::uint32_t field = get_length(rest.data());
    rest.remove_prefix(4);
    if (field > rest.size()) return fail("the server's message is cut short");
    fields.emplace_back(rest.substr(0, field));
    rest.remove_prefix(field);
  }
  if (fields.empty()) return fail("the server's message is empty");
  return fields;
}

// A process id as the server writes it, or -1.
pid_t parse_pid(std::string_view text) {
  int value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return -1;
  return static_cast<pid_t>(value);
}

// Waits until `pid` has exited, for at most kEndRounds rounds; then kills
// its group.
void end_within_bounds(pid_t pid) {
  for (int round = 0; round < kEndRounds; ++round) {
    auto exited = child_exited(pid, false);
    if (!exited || *exited) return;
    ::poll(nullptr, 0, kEndRoundMs);
  }
  ::kill(-pid, SIGKILL);
  (void)child_exited(pid, true);
}

// Orphaned descendants come to this process, so that a server's children
// are ours. Asked once for the whole process.
Status take_in_orphans() {
#ifdef __linux__
  static const int error = ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0 ? 0 : errno;
#else
  const int error = ENOSYS;
#endif
  if (error != 0) return fail(os_error(error));
  return {};
}

Result<Descriptor> open_descriptor(const char* path, int flags) {
  const int fd = ::open(path, flags | O_CLOEXEC);
  if (fd < 0) return fail(os_error(errno));
  return Descriptor(fd);
}

}  // namespace

struct ForkServer::Server {
  pid_t pid = -1;
  Descriptor socket;
  std::vector<std::pair<std::string, std::string>> environment;
  bool broken = false;

  Server(pid_t p, Descriptor s, std::vector<std::pair<std::string, std::string>> env)
      : pid(p), socket(std::move(s)), environment(std::move(env)) {}
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The socket's end tells the server to end.
  ~Server() {
    socket.reset();
    end_within_bounds(pid);
    clear_end_on_interrupt(pid);
    (void)reap(pid);
  }

  // Asks for a child with the five descriptors; its process id, or an error
  // once the server cannot serve (a child it made anyway is reaped).
  Result<pid_t> ask(const Fields& request, std::span<const int> descriptors) {
    if (Status sent = send_message(socket.get(), encode(request), descriptors); !sent)
      return fail(std::move(sent.error()));
    auto answer = receive_message(socket.get(), kStartTimeoutMs);
    if (!answer) return fail(std::move(answer.error()));
    const Fields& fields = *answer;
    if (fields[0] == "started" && fields.size() == 2) {
      if (const pid_t child = parse_pid(fields[1]); child > 0) return child;
    }
    if (fields[0] == "failed" && fields.size() == 3) {
      // It ends without running, as it was never told to go on.
      if (const pid_t child = parse_pid(fields[1]); child > 0) {
        end_within_bounds(child);
        (void)reap(child);
      }
      return fail(fields[2]);
    }
    return fail("the server's answer is not understood");
  }
};

ForkServer::ForkServer(std::unique_ptr<Server> server) : server_(std::move(server)) {}
ForkServer::ForkServer(ForkServer&& other) noexcept = default;
ForkServer& ForkServer::operator=(ForkServer&& other) noexcept = default;
ForkServer::~ForkServer() = default;

Result<ForkServer> ForkServer::start(const ProcessRequest& request) {
  if (Status taken = take_in_orphans(); !taken) return fail(std::move(taken.error()));
  int lookup_error = 0;
  const auto executable =
      find_program(request.program, path_of(request.environment), &lookup_error);
  if (!executable) return fail(os_error(lookup_error));
  ExecStrings exec(request);

  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return fail(os_error(errno));
  Descriptor ours(ends[0]), theirs(ends[1]);
  auto null = open_descriptor("/dev/null", O_WRONLY);
  if (!null) return fail(std::move(null.error()));

  pid_t pid = -1;
  {
    const InterruptsHeld held;
    const int e = spawn(&pid, *executable, exec.argv(), exec.envp(), null->get(), null->get(),
                        held.previous_mask(), theirs.get(), /*dies_with_thread=*/false);
    if (e != 0) return fail(os_error(e));
    end_on_interrupt(pid);
  }
  theirs.reset();
  auto server = std::make_unique<Server>(pid, std::move(ours), request.environment);

  auto hello = receive_message(server->socket.get(), kReadyTimeoutMs);
  if (!hello) return fail(std::move(hello.error()));
  if ((*hello)[0] == "ready") return ForkServer(std::move(server));
  if ((*hello)[0] == "refused" && hello->size() == 2)
    return fail(fmt::format("refused: {}", (*hello)[1]));
  return fail("the server's answer is not understood");
}

Result<ForkServer> ForkServer::copy() {
  Server& server = *server_;
  if (server.broken) return fail("the server has failed");
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return fail(os_error(errno));
  Descriptor ours(ends[0]), theirs(ends[1]);
  const std::array<int, 1> descriptors = {theirs.get()};
  pid_t pid = -1;
  {
    const InterruptsHeld held;
    auto started = server.ask({"serve"}, descriptors);
    if (!started) {
      server.broken = true;
      return fail(std::move(started.error()));
    }
    pid = *started;
    end_on_interrupt(pid);
  }
  theirs.reset();
  auto copied = std::make_unique<Server>(pid, std::move(ours), server.environment);
  auto hello = receive_message(copied->socket.get(), kStartTimeoutMs);
  if (!hello) return fail(std::move(hello.error()));
  if ((*hello)[0] != "ready") return fail("the server's answer is not understood");
  return ForkServer(std::move(copied));
}

Result<std::optional<ProcessOutput>> ForkServer::run(const ProcessRequest& child) {
  Server& server = *server_;
  if (server.broken) return kNotServed;
  int lookup_error = 0;
  const auto executable = find_program(child.program, path_of(child.environment), &lookup_error);
  if (!executable) return kNotServed;

  int out_pipe[2];
  int err_pipe[2];
  int go_pair[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return fail(os_error(errno));
  Descriptor out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return fail(os_error(errno));
  Descriptor err_read(err_pipe[0]), err_write(err_pipe[1]);
  // A socket, so that telling a child that has died meanwhile raises no SIGPIPE.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, go_pair) != 0)
    return fail(os_error(errno));
  Descriptor go_read(go_pair[0]), go_write(go_pair[1]);
  auto null = open_descriptor("/dev/null", O_RDONLY);
  auto here = open_descriptor(".", O_PATH | O_DIRECTORY);
  if (!null || !here) return kNotServed;

  Fields request = {"start", *executable, child.program, std::to_string(child.arguments.size())};
  request.insert(request.end(), child.arguments.begin(), child.arguments.end());
  for (const auto& [name, value] : child.environment) request.push_back(name + "=" + value);
  const std::array<int, 5> descriptors = {null->get(), out_write.get(), err_write.get(),
                                          here->get(), go_read.get()};
  pid_t pid = -1;
  {
    const InterruptsHeld held;
    auto started = server.ask(request, descriptors);
    if (!started) {
      server.broken = true;
      return kNotServed;
    }
    pid = *started;
    end_on_interrupt(pid);
    const char go = 1;
    // A child that has died meanwhile is reaped below like any other.
    while (::send(go_write.get(), &go, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
  }
  go_write.reset();
  go_read.reset();
  out_write.reset();
  err_write.reset();
  auto output = wait_for_child(pid, std::move(out_read), std::move(err_read), child.on_stdout);
  if (!output) return fail(std::move(output.error()));
  return std::optional<ProcessOutput>(std::move(*output));
}

}  // namespace tavrel::platform
