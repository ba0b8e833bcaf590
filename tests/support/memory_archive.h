// An in-memory ArchiveReader for the unit tests and the fuzz targets: members
// given as (name, content) pairs, and members that fail to read with a given
// message.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/htmlz_files.h"
#include "zip/archive_reader.h"

namespace tavrel::testing {

struct MemoryMember {
  MemoryMember(std::string name, std::string content,
               std::optional<std::string> read_error = std::nullopt, int* reads = nullptr)
      : name(std::move(name)),
        content(std::move(content)),
        read_error(std::move(read_error)),
        reads(reads) {}

  std::string name;
  std::string content;
  // When set, reading the member fails with this message.
  std::optional<std::string> read_error;
  // When set, counts the reads of the member (from one thread only).
  int* reads;
};

class MemoryArchive : public zip::ArchiveReader {
 public:
  // With `discarding`, a member discarded fails to read afterwards, as one
  // of a file opened to discard may; without, discard only counts, as for a
  // file opened for reading.
  explicit MemoryArchive(std::vector<MemoryMember> members, bool discarding = false)
      : members_(std::move(members)), discarding_(discarding), discards_(members_.size()) {
    for (const auto& m : members_) names_.push_back(m.name);
  }

  const std::vector<std::string>& names() const override { return names_; }

  Result<std::string> read(std::size_t index) const override {
    const MemoryMember& m = members_.at(index);
    all_reads_.fetch_add(1, std::memory_order_relaxed);
    if (m.reads != nullptr) ++*m.reads;
    if (m.read_error) return fail(*m.read_error);
    // A real archive's file may hold other bytes there now.
    if (discarding_ && discards_[index].load() > 0) return fail("read after its discard");
    return m.content;
  }

  void discard(std::size_t index) const override { discards_.at(index).fetch_add(1); }
  // How often member `index` was discarded.
  int discards(std::size_t index) const { return discards_.at(index).load(); }

  std::uint64_t claimed_size(std::size_t index) const override {
    return members_.at(index).content.size();
  }

  // Every read of any member so far, from any thread.
  std::size_t all_reads() const { return all_reads_.load(std::memory_order_relaxed); }

 private:
  mutable std::atomic<std::size_t> all_reads_{0};
  std::vector<MemoryMember> members_;
  std::vector<std::string> names_;
  bool discarding_;
  mutable std::vector<std::atomic<int>> discards_;
};

inline archive::HtmlzFiles memory_htmlz(std::vector<MemoryMember> members) {
  return archive::HtmlzFiles(std::make_unique<MemoryArchive>(std::move(members)));
}

}  // namespace tavrel::testing
