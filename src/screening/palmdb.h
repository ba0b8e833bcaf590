// The record list of a PalmDB database (the container of MOBI, AZW and AZW4
// books). The input screening uses it to look at the first bytes of every
// record; it reads only what it is asked for, through a ByteSource, so a large
// book is never loaded whole and tests and the fuzzer work from memory.
//
//   InputFileSource source(file, size);
//   auto db = parse_palmdb(source);
//   for (const PalmDbRecord& r : db->records) {
//     auto head = read_record(source, r, 4);  // at most the first 4 bytes
//   }
//
// A successful parse guarantees that every record lies inside the source:
// offsets never decrease, none is past the end, and the first record starts
// after the record list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "platform/files.h"

namespace tavrel::screening {

// Random-access bytes of a fixed size.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Reads at `offset` until `buffer` is full or the source ends; returns the count.
  [[nodiscard]] virtual Result<std::size_t> read_at(std::uint64_t offset,
                                                    std::span<char> buffer) = 0;
};

// Bytes in memory, which must outlive the source.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  [[nodiscard]] Result<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer) override;

 private:
  std::string_view bytes_;
};

// An open file of a known size, which must outlive the source.
class InputFileSource final : public ByteSource {
 public:
  InputFileSource(const platform::InputFile& file, std::uint64_t size) : file_(file), size_(size) {}
  std::uint64_t size() const override { return size_; }
  [[nodiscard]] Result<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer) override;

 private:
  const platform::InputFile& file_;
  std::uint64_t size_;
};

inline constexpr std::size_t kPalmDbHeaderSize = 78;
inline constexpr std::size_t kPalmDbRecordEntrySize = 8;

// Where one record's bytes are: from its offset to the next record's offset,
// the last one to the end of the file.
struct PalmDbRecord {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

struct PalmDb {
  std::string name;                   // the 32-byte name field, up to its first zero byte
  std::string type_creator;           // bytes 60 to 67, "BOOKMOBI" for a MOBI book
  std::vector<PalmDbRecord> records;  // in file order
};

// The big-endian number that `bytes` (at most four of them) spell, as every
// number of a PalmDB and of the MOBI header inside it is written.
std::uint32_t big_endian(std::string_view bytes);

// Parses the header and the record list of the database in `source`.
[[nodiscard]] Result<PalmDb> parse_palmdb(ByteSource& source);

// The first `max_bytes` bytes of `record` (all of it by default).
[[nodiscard]] Result<std::string> read_record(
    ByteSource& source, const PalmDbRecord& record,
    std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

}  // namespace tavrel::screening
