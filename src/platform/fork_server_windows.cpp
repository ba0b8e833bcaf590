// Windows has no fork: no server starts, and every child is run by
// run_process.
#include "platform/fork_server.h"

namespace tavrel::platform {

struct ForkServer::Server {};

ForkServer::ForkServer(std::unique_ptr<Server> server) : server_(std::move(server)) {}
ForkServer::ForkServer(ForkServer&& other) noexcept = default;
ForkServer& ForkServer::operator=(ForkServer&& other) noexcept = default;
ForkServer::~ForkServer() = default;

Result<ForkServer> ForkServer::start(const ProcessRequest&) {
  return fail("a server that forks its children is not available on Windows");
}

Result<ForkServer> ForkServer::copy() { return start({}); }

Result<std::optional<ProcessOutput>> ForkServer::run(const ProcessRequest&) {
  return std::optional<ProcessOutput>();
}

}  // namespace tavrel::platform
