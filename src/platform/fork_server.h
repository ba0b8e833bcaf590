// A process that starts children by forking itself, for a program whose start
// costs far more than each of its runs: the server loads what the program
// needs once, and each child is a copy of it that then runs as the program
// would have. A child started so is run as run_process runs one: a child of
// this process in a process group of its own, both pipes drained, ended by
// an interruption (or the program's guardian) with its group, its exit
// status returned.
//
//   auto server = ForkServer::start(server_request);  // once it says it is ready
//   auto output = server->run(child);  // nullopt: it cannot; run_process(child) instead
//
// What the server must do (POSIX). It is started as `server_request` says,
// with the null device as its standard streams and a stream socket as
// descriptor 3. Every message on the socket is a 4-byte big-endian length and
// then that many bytes: fields, each a 4-byte big-endian length and its
// bytes. Once ready it sends ["ready"], or ["refused", why] and ends. Each
// request is ["start", path, argv0, the count of arguments, arguments...,
// "NAME=value"...] with five descriptors (SCM_RIGHTS): the child's standard
// input, output and error, its working directory, and a socket to wait on.
// The server makes a child that runs `path` as argv0 with those arguments, in
// that directory, with those streams and that environment (as the program
// would see it started with it), in a process group of
// its own and as a child of this process (which takes in orphans for this:
// the server forks twice); the child dies with this process, closes the
// other descriptors, and waits for one byte on that socket before it runs
// (closed unread: it ends at once). The server answers ["started", pid], or
// ["failed", pid or "0", why]. A request ["serve"] with one descriptor, a
// socket, asks for a copy of the server made the same way (its own group, a
// child of this process) that serves on that socket and says ["ready"]
// there; the answer is the same. At the socket's end a server ends. The
// first server does not die with the thread that starts it, since others
// use it: its end comes from its socket and the guardian.
// Linux only; elsewhere start always fails.
#pragma once

#include <memory>
#include <optional>

#include "base/error.h"
#include "platform/process.h"

namespace tavrel::platform {

class ForkServer {
 public:
  // Starts the server and waits until it is ready. Fails when it cannot be
  // started, refuses, ends, or is not ready in time.
  [[nodiscard]] static Result<ForkServer> start(const ProcessRequest& server);
  ForkServer(ForkServer&& other) noexcept;
  ForkServer& operator=(ForkServer&& other) noexcept;
  ForkServer(const ForkServer&) = delete;
  ForkServer& operator=(const ForkServer&) = delete;
  // Ends the server: it is told to, and killed with its group if it does not
  // end soon after.
  ~ForkServer();

  // Runs `child` as run_process(child) does, started by the server. Nothing
  // when the server cannot start it: a program not found, or a server that
  // has failed once (it is not asked
  // again), so that the caller runs the child itself; a child that the
  // server made and that was not told to go on has ended without running.
  // `on_stdout` of `child` is called as run_process calls it.
  [[nodiscard]] Result<std::optional<ProcessOutput>> run(const ProcessRequest& child);

  // A copy of the server, with what it has loaded, serving on a socket of
  // its own: another thread's server at the cost of a fork. One thread at a
  // time may ask a server for copies or runs.
  [[nodiscard]] Result<ForkServer> copy();

 private:
  struct Server;
  explicit ForkServer(std::unique_ptr<Server> server);
  std::unique_ptr<Server> server_;
};

}  // namespace tavrel::platform
