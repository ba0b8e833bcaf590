/*
 * Lays out the archive front to back: a local header and data for each member, then a directory
 * built from what was noted on the way. copy, add and replace fill an Entry and append it to
 * entries_ only once its data went through write; finish turns that list into the central
 * directory and end records. All output passes through write, which buffers it and advances
 * offset_, so positions are known without asking the file. finish must come last, since it also
 * flushes the buffer.
 */
#include "zip/archive_writer.h"

#include <algorithm>
#include <utility>

#include "base/ascii.h"
#include "zip/deflate.h"
#include "zip/entry_flags.h"

namespace tavrel::zip {
namespace {

constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kVersionZip64 = 45;
// A 32-bit field of all ones sends a reader to the ZIP64 value, so a size or offset equal to this
// limit already needs ZIP64; hence the >= in the tests below.
constexpr std::uint64_t kMax32 = 0xffffffff;
constexpr std::uint64_t kMax16 = 0xffff;
// What goes to the file at once; a larger piece goes straight through.
constexpr std::size_t kBufferSize = 1 << 20;
// 1980-01-01 00:00, the earliest time a ZIP entry can hold, for what is new.
constexpr std::uint32_t kNewMemberTime = (1 << 5 | 1) << 16;

// Appends the low `width` bytes of `value`, lowest first: 0x0102 with width 2 gives 02 01. Higher
// bytes are dropped silently, so callers clamp or check first.
void put(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace

ArchiveWriter::ArchiveWriter(platform::OutputFile& file) : file_(file) {
  buffer_.reserve(kBufferSize);
}

Status ArchiveWriter::flush() {
  if (buffer_.empty()) return {};
  Status written = file_.write_all(buffer_);
  buffer_.clear();
  return written;
}

Status ArchiveWriter::write(std::string_view bytes) {
  // Counts bytes when accepted, buffered or not, so offset_ may run ahead of what file_ has
  // received.
  offset_ += bytes.size();
  if (buffer_.size() + bytes.size() <= kBufferSize) {
    buffer_.append(bytes);
    return {};
  }
  // Buffered bytes must go out first, or a large piece written directly would land ahead of them.
  if (Status flushed = flush(); !flushed) return flushed;
  if (bytes.size() >= kBufferSize) return file_.write_all(bytes);
  buffer_.append(bytes);
  return {};
}

Status ArchiveWriter::write_local_header(const Entry& e) {
  // The local ZIP64 field carries both sizes even when just one is too large, so one test governs
  // both. It takes 20 bytes: id, length and two 8-byte values.
  const bool zip64 = e.size >= kMax32 || e.compressed_size >= kMax32;
  std::string header;
  header.reserve(30 + e.name.size() + 20);
  header += "PK\3\4";
  put(header, zip64 ? kVersionZip64 : kVersion, 2);
  put(header, e.flags, 2);
  put(header, e.method, 2);
  put(header, e.dos_time, 4);
  put(header, e.crc, 4);
  put(header, zip64 ? kMax32 : e.compressed_size, 4);
  put(header, zip64 ? kMax32 : e.size, 4);
  put(header, e.name.size(), 2);
  put(header, zip64 ? 20 : 0, 2);
  header += e.name;
  if (zip64) {
    put(header, 0x0001, 2);
    put(header, 16, 2);
    put(header, e.size, 8);
    put(header, e.compressed_size, 8);
  }
  return write(header);
}

Status ArchiveWriter::copy(const ZipArchive& source, std::size_t index,
                           std::optional<std::string_view> name) {
  const MemberEntry& m = source.entry(index);
  // Sizes and CRC are known from the source's directory and go into the local header, so no data
  // descriptor follows and its flag is cleared. The offset is taken before the header is written,
  // because the directory must point at that header.
  Entry e{.name = name ? std::string(*name) : source.stored_name(index).raw,
          .flags = static_cast<std::uint16_t>(m.flags & ~kDataDescriptorFlag),
          .method = m.method,
          .dos_time = m.dos_time,
          .crc = m.crc,
          .compressed_size = m.compressed_size,
          .size = m.size,
          .offset = offset_};
  if (name) {
    e.flags = static_cast<std::uint16_t>(e.flags & ~kUtf8Flag);
    if (!is_ascii(*name)) e.flags |= kUtf8Flag;
  }
  if (e.name.size() > kMax16) return fail("a member name longer than a ZIP entry holds");
  if (Status written = write_local_header(e); !written) return written;
  const std::uint64_t data_start = offset_;
  Status copied =
      source.copy_stored(index, [this](std::string_view piece) { return write(piece); });
  if (!copied) return copied;
  // A source whose data ends short of its claim has failed its read already.
  if (offset_ - data_start != e.compressed_size) return fail("a member's data changed its size");
  // Reached only on full success: a failed copy may leave bytes in the output, but no directory
  // entry.
  entries_.push_back(std::move(e));
  return {};
}

Status ArchiveWriter::add(std::string_view name, std::string_view content) {
  if (name.size() > kMax16) return fail("a member name longer than a ZIP entry holds");
  Entry e{.name = std::string(name),
          .flags = is_ascii(name) ? std::uint16_t{0} : kUtf8Flag,
          .method = 0,
          .dos_time = kNewMemberTime,
          .crc = 0,
          .compressed_size = 0,
          .size = 0,
          .offset = 0};
  return add_stored(std::move(e), content);
}

Status ArchiveWriter::replace(const ZipArchive& source, std::size_t index,
                              std::string_view content) {
  const MemberEntry& m = source.entry(index);
  // Of the flags only the name's encoding still applies; the others describe the old data.
  Entry e{.name = source.stored_name(index).raw,
          .flags = static_cast<std::uint16_t>(m.flags & kUtf8Flag),
          .method = 0,
          .dos_time = m.dos_time,
          .crc = 0,
          .compressed_size = 0,
          .size = 0,
          .offset = 0};
  return add_stored(std::move(e), content);
}

Status ArchiveWriter::add_stored(Entry e, std::string_view content) {
  e.crc = crc32(0, content);
  e.compressed_size = e.size = content.size();
  e.offset = offset_;
  if (Status written = write_local_header(e); !written) return written;
  if (Status written = write(content); !written) return written;
  entries_.push_back(std::move(e));
  return {};
}

Status ArchiveWriter::finish() {
  const std::uint64_t directory_offset = offset_;
  for (const Entry& e : entries_) {
    // Only saturated values go here, in the order the format fixes. A 100-byte member at offset
    // 5000000000 gets one 8-byte value, an extra length of 12 and version 45.
    std::string extra;
    if (e.size >= kMax32) put(extra, e.size, 8);
    if (e.compressed_size >= kMax32) put(extra, e.compressed_size, 8);
    if (e.offset >= kMax32) put(extra, e.offset, 8);
    std::string entry;
    entry += "PK\1\2";
    const std::uint16_t version = extra.empty() ? kVersion : kVersionZip64;
    put(entry, version, 2);  // made by: MS-DOS, no attributes of another system
    put(entry, version, 2);
    put(entry, e.flags, 2);
    put(entry, e.method, 2);
    put(entry, e.dos_time, 4);
    put(entry, e.crc, 4);
    put(entry, std::min(e.compressed_size, kMax32), 4);
    put(entry, std::min(e.size, kMax32), 4);
    put(entry, e.name.size(), 2);
    put(entry, extra.empty() ? 0 : 4 + extra.size(), 2);
    put(entry, 0, 2);  // comment
    put(entry, 0, 2);  // disk
    put(entry, 0, 2);  // internal attributes
    put(entry, 0, 4);  // external attributes
    put(entry, std::min(e.offset, kMax32), 4);
    entry += e.name;
    if (!extra.empty()) {
      put(entry, 0x0001, 2);
      put(entry, extra.size(), 2);
      entry += extra;
    }
    if (Status written = write(entry); !written) return written;
  }
  const std::uint64_t directory_size = offset_ - directory_offset;
  const std::uint64_t count = entries_.size();
  std::string end;
  if (count >= kMax16 || directory_size >= kMax32 || directory_offset >= kMax32) {
    const std::uint64_t zip64_end = offset_;
    end += "PK\6\6";
    // The record's length without its signature and this field: 56 - 12.
    put(end, 44, 8);
    put(end, kVersionZip64, 2);
    put(end, kVersionZip64, 2);
    put(end, 0, 4);
    put(end, 0, 4);
    put(end, count, 8);
    put(end, count, 8);
    put(end, directory_size, 8);
    put(end, directory_offset, 8);
    end += "PK\6\7";
    put(end, 0, 4);
    put(end, zip64_end, 8);
    put(end, 1, 4);
  }
  end += "PK\5\6";
  put(end, 0, 2);
  put(end, 0, 2);
  put(end, std::min(count, kMax16), 2);
  put(end, std::min(count, kMax16), 2);
  put(end, std::min(directory_size, kMax32), 4);
  put(end, std::min(directory_offset, kMax32), 4);
  put(end, 0, 2);
  if (Status written = write(end); !written) return written;
  // The last bytes may still be in the buffer, and no destructor writes them.
  return flush();
}

}  // namespace tavrel::zip
