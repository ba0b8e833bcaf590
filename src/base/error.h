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

#include <memory>
#include <optional>
#include <string>
#include <variant>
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

// What fail() returns: converts to any Result.
struct Failure {
  Error error;
};

[[nodiscard]] inline Failure fail(std::string message) { return {Error(std::move(message))}; }
// Puts `message` on top of `cause`.
[[nodiscard]] inline Failure fail(Error cause, std::string message) {
  return {Error(std::move(message), std::move(cause))};
}
// Passes an error on unchanged.
[[nodiscard]] inline Failure fail(Error error) { return {std::move(error)}; }

// A value or an error. (Our own rather than std::expected so that every
// compiler the fuzzers and sanitizers use can build the code.)
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  Error& error() & { return std::get<1>(state_); }
  const Error& error() const& { return std::get<1>(state_); }
  Error&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : error_(std::move(failure.error)) {}

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }
  Error& error() & { return *error_; }
  const Error& error() const& { return *error_; }
  Error&& error() && { return std::move(*error_); }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace tavrel
