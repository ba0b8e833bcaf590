// Where a producer puts its output, in order, without knowing whether it ends
// up in memory, in a file or nowhere. Writing never fails on the producer's
// side: a sink that can fail (a file) keeps its first error, drops what
// follows and lets its owner ask for the error at the end.
//
//   StringSink sink(out);
//   sink.write("<html>");
//   char* room = sink.space(4);  // then fill up to 4 bytes and
//   sink.commit(4);              // say how many were filled
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tavrel {

class ByteSink {
 public:
  // The most that space() may be asked for.
  static constexpr std::size_t kMaxSpace = 64 * 1024;

  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
  // Room for `size` (at most kMaxSpace) bytes to be filled in place; valid
  // until the next call on the sink. commit() then takes the first `filled`
  // of them as written.
  virtual char* space(std::size_t size) = 0;
  virtual void commit(std::size_t filled) = 0;
};

// Appends to a string.
class StringSink final : public ByteSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  void write(std::string_view bytes) override { out_.append(bytes); }
  char* space(std::size_t size) override {
    committed_ = out_.size();
    out_.resize(committed_ + size);
    return out_.data() + committed_;
  }
  void commit(std::size_t filled) override { out_.resize(committed_ + filled); }

 private:
  std::string& out_;
  std::size_t committed_ = 0;
};

// Drops everything.
class DiscardingSink final : public ByteSink {
 public:
  void write(std::string_view) override {}
  char* space(std::size_t) override {
    if (!scratch_) scratch_ = std::make_unique<char[]>(kMaxSpace);
    return scratch_.get();
  }
  void commit(std::size_t) override {}

 private:
  std::unique_ptr<char[]> scratch_;
};

}  // namespace tavrel
