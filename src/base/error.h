// The one error model of the program: an error is a message with an optional
// cause below it, so a failing step puts its own context on top of whatever
// went wrong underneath and passes the whole chain up. Only the entry prints it.
//
//   Result<std::string> read_input(const Path& p) {
//     auto bytes = platform::read_file(p);
//     if (!bytes) return fail(std::move(bytes.error()), "failed to read input file");
//     return *bytes;
//   }
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace tavrel {

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, Error cause)
      : message_(std::move(message)), cause_(std::make_shared<Error>(std::move(cause))) {}

  const std::string& message() const { return message_; }
  // The error this one was caused by, or null at the root of the chain.
  const Error* cause() const { return cause_.get(); }

  // The messages from this one down to the root.
  std::vector<std::string> chain() const;

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

[[nodiscard]] inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}
// Puts `message` on top of `cause`.
[[nodiscard]] inline std::unexpected<Error> fail(Error cause, std::string message) {
  return std::unexpected(Error(std::move(message), std::move(cause)));
}

}  // namespace tavrel
