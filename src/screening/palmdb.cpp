/*
 * Turns the header and record list of a PalmDB into offsets and sizes, then reads single records
 * on demand. parse_palmdb fetches the list only once the file size shows that it fits, and rejects
 * offsets that go backwards or past the end. read_record checks its record against the source
 * again before reading. Both get their bytes through read_exactly, which makes a short read an
 * error.
 */
#include "screening/palmdb.h"

#include <fmt/format.h>

#include <algorithm>

namespace tavrel::screening {

std::uint32_t big_endian(std::string_view bytes) {
  std::uint32_t value = 0;
  // Without the cast, a byte of 0x80 or more could be sign-extended over the higher bits. The
  // bytes 01 F4 give 1 × 256 + 244 = 500.
  for (const char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
  return value;
}

namespace {

// Exactly `count` bytes at `offset`; the caller has checked that they are in
// the source, so a short read means the file changed under us.
Result<std::string> read_exactly(ByteSource& source, std::uint64_t offset, std::size_t count) {
  std::string bytes(count, '\0');
  auto got = source.read_at(offset, bytes);
  if (!got) return fail(std::move(got.error()));
  if (*got != count) {
    return fail(fmt::format("file ended after {} of {} bytes at offset {}", *got, count, offset));
  }
  return bytes;
}

}  // namespace

Result<std::size_t> MemorySource::read_at(std::uint64_t offset, std::span<char> buffer) {
  // Returning here also keeps the subtraction below from wrapping.
  if (offset >= bytes_.size()) return std::size_t{0};
  const std::size_t count = std::min<std::uint64_t>(buffer.size(), bytes_.size() - offset);
  std::copy_n(bytes_.data() + offset, count, buffer.data());
  return count;
}

Result<std::size_t> InputFileSource::read_at(std::uint64_t offset, std::span<char> buffer) {
  return file_.read_at(offset, buffer);
}

Result<PalmDb> parse_palmdb(ByteSource& source) {
  const std::uint64_t file_size = source.size();
  if (file_size < kPalmDbHeaderSize) {
    return fail(fmt::format("file of {} bytes is too short for a PalmDB header", file_size));
  }
  auto header = read_exactly(source, 0, kPalmDbHeaderSize);
  if (!header) return fail(std::move(header.error()));
  const std::string_view h = *header;

  PalmDb db;
  // A name that fills its field has no zero byte there, so find may return npos or a place further
  // on; the minimum stops at 32.
  db.name = h.substr(0, std::min<std::size_t>(h.find('\0'), 32));
  db.type_creator = h.substr(60, 8);

  const std::size_t count = big_endian(h.substr(76, 2));
  // The count has two bytes, so the list takes at most 65535 × 8 bytes. Two records end it at 78 +
  // 16 = 94.
  const std::uint64_t list_end = kPalmDbHeaderSize + count * kPalmDbRecordEntrySize;
  if (list_end > file_size) {
    return fail(
        fmt::format("list of {} records does not fit in a file of {} bytes", count, file_size));
  }
  auto list = read_exactly(source, kPalmDbHeaderSize, count * kPalmDbRecordEntrySize);
  if (!list) return fail(std::move(list.error()));

  db.records.resize(count);
  // Starting from the list's end lets one comparison cover record 0 as well. Equal offsets pass
  // and give an empty record.
  std::uint64_t previous = list_end;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t offset =
        big_endian(std::string_view(*list).substr(i * kPalmDbRecordEntrySize, 4));
    if (offset < previous) {
      return fail(i == 0 ? fmt::format("record 0 at offset {} starts inside the record list, "
                                       "which ends at {}",
                                       offset, list_end)
                         : fmt::format("record {} at offset {} starts before record {} at {}", i,
                                       offset, i - 1, previous));
    }
    if (offset > file_size) {
      return fail(fmt::format("record {} at offset {} is past the end of the file at {}", i, offset,
                              file_size));
    }
    db.records[i].offset = offset;
    // A size is known only once the next offset is: records at 94 and 150 in a file of 200 bytes
    // get 56 here and 50 after the loop.
    if (i > 0) db.records[i - 1].size = offset - previous;
    previous = offset;
  }
  if (count > 0) db.records.back().size = file_size - db.records.back().offset;
  return db;
}

Result<std::string> read_record(ByteSource& source, const PalmDbRecord& record,
                                std::size_t max_bytes) {
  const std::uint64_t end = source.size();
  // Compared by subtraction, since offset plus size could wrap.
  if (record.offset > end || record.size > end - record.offset) {
    return fail(fmt::format("record at offset {} of {} bytes is outside the file of {} bytes",
                            record.offset, record.size, end));
  }
  return read_exactly(source, record.offset, std::min<std::uint64_t>(record.size, max_bytes));
}

}  // namespace tavrel::screening
