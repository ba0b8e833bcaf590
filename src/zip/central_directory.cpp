/*
 * Finds the directory from the back of the file, reads it in one piece and walks its entries into
 * three parallel vectors. find_directory settles place and count from the end records, and refuses
 * a directory that would run into them; read_central_directory then parses each entry, checking
 * lengths before slicing. The extra-field helpers depend on order: extra_fields_are_whole must
 * have passed before extra_field may walk the same bytes. A violated check ends the whole read
 * with an error, so a caller gets a complete directory or none.
 */
#include "zip/central_directory.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "zip/entry_flags.h"
#include "zip/little_endian.h"
#include "zip/member_name.h"
#include "zip/zip_errors.h"

namespace tavrel::zip {
namespace {

constexpr std::uint64_t kEndRecord = 22;
// The comment length is a 16-bit field, so the end record starts within the last 22 + 65535 =
// 65557 bytes, which is all that find_directory searches.
constexpr std::uint64_t kMaxComment = 0xffff;
constexpr std::uint64_t kZip64Locator = 20;
constexpr std::uint64_t kZip64EndRecord = 56;
constexpr std::size_t kEntry = 46;
constexpr std::uint32_t kSaturated32 = 0xffffffff;
constexpr std::uint16_t kSaturated16 = 0xffff;

// Allocates `length` bytes before reading, so callers first bound it by the file's size. A short
// read is an error, never a shorter string.
Result<std::string> read_exactly(const platform::InputFile& file, std::uint64_t offset,
                                 std::uint64_t length) {
  std::string bytes(static_cast<std::size_t>(length), '\0');
  auto n = file.read_at(offset, bytes);
  if (!n) return fail(std::move(n.error()));
  if (*n != length) return fail(std::string(kPrematureEnd));
  return bytes;
}

// Where the directory lies, from the end records.
struct DirectoryPlace {
  std::uint64_t entries = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  // Set when the count came from a 64-bit field and is therefore exact; without it the count may
  // have wrapped at 65536.
  bool zip64 = false;
};

Result<DirectoryPlace> find_directory(const platform::InputFile& file, std::uint64_t size) {
  if (size < kEndRecord) return fail(std::string(kNotAZipArchive));
  const std::uint64_t tail_length = std::min(size, kEndRecord + kMaxComment);
  const std::uint64_t tail_start = size - tail_length;
  auto tail = read_exactly(file, tail_start, tail_length);
  if (!tail) return fail(std::move(tail.error()));
  const std::string_view t = *tail;
  std::size_t end = std::string_view::npos;
  std::size_t last = std::string_view::npos;
  // Scans backwards from the last place a record fits; the size check above keeps the subtraction
  // from wrapping. In a 100-byte tail it starts at 78, and a signature at 68 with comment length
  // 10 matches, as 68 + 22 + 10 = 100. `last` keeps the hit nearest the end as the fallback.
  for (std::size_t p = t.size() - kEndRecord + 1; p-- > 0;) {
    if (t.compare(p, 4, "PK\5\6") != 0) continue;
    if (last == std::string_view::npos) last = p;
    if (p + kEndRecord + little_endian(t, p + 20, 2) == t.size()) {
      end = p;
      break;
    }
  }
  if (end == std::string_view::npos) end = last;
  if (end == std::string_view::npos) return fail(std::string(kNotAZipArchive));
  // Only the fallback can fail here: its comment may stop short of the end of the file, but not
  // claim bytes past it.
  if (end + kEndRecord + little_endian(t, end + 20, 2) > t.size()) {
    return fail(std::string(kInconsistent));
  }
  const std::uint64_t end_offset = tail_start + end;

  std::optional<std::string> locator;
  if (end_offset >= kZip64Locator) {
    auto bytes = read_exactly(file, end_offset - kZip64Locator, kZip64Locator);
    if (!bytes) return fail(std::move(bytes.error()));
    if (bytes->compare(0, 4, "PK\6\7") == 0) locator = std::move(*bytes);
  }

  DirectoryPlace place;
  std::uint64_t limit = end_offset;  // the directory ends before this
  if (!locator) {
    // One 4-byte read covers two adjacent 16-bit disk numbers, which must both be zero.
    if (little_endian(t, end + 4, 4) != 0) return fail(std::string(kMultiDisk));
    if (little_endian(t, end + 8, 2) != little_endian(t, end + 10, 2)) {
      return fail(std::string(kNotAZipArchive));
    }
    place.entries = little_endian(t, end + 10, 2);
    place.size = little_endian(t, end + 12, 4);
    place.offset = little_endian(t, end + 16, 4);
  } else {
    // The ZIP64 record replaces the fields of the end record, whatever they
    // hold (some writers put all ones in every one of them).
    const std::uint64_t record_offset = little_endian(*locator, 8, 8);
    if (little_endian(*locator, 4, 4) != 0 || little_endian(*locator, 16, 4) > 1) {
      return fail(std::string(kMultiDisk));
    }
    // The first test keeps the subtraction in the second from wrapping. The record must fit
    // between its offset and the locator; a larger gap is accepted.
    if (record_offset > end_offset - kZip64Locator ||
        end_offset - kZip64Locator - record_offset < kZip64EndRecord) {
      return fail(std::string(kInconsistent));
    }
    auto record = read_exactly(file, record_offset, kZip64EndRecord);
    if (!record) return fail(std::move(record.error()));
    if (record->compare(0, 4, "PK\6\6") != 0) return fail(std::string(kInconsistent));
    if (little_endian(*record, 16, 4) != 0 || little_endian(*record, 20, 4) != 0) {
      return fail(std::string(kMultiDisk));
    }
    if (little_endian(*record, 24, 8) != little_endian(*record, 32, 8)) {
      return fail(std::string(kMultiDisk));
    }
    place.entries = little_endian(*record, 32, 8);
    place.size = little_endian(*record, 40, 8);
    place.offset = little_endian(*record, 48, 8);
    place.zip64 = true;
    limit = record_offset;
    // An entry takes at least 46 bytes, so a directory of 100 bytes can hold no more than 2.
    if (place.entries > place.size / kEntry) return fail(std::string(kInconsistent));
  }
  // Written as a subtraction because offset + size could overflow with 64-bit values from the
  // file. The directory may end before the limit.
  if (place.offset > limit || place.size > limit - place.offset) {
    return fail(std::string(kInconsistent));
  }
  return place;
}

// The extra fields of an entry: each a 16-bit id and a 16-bit length, then
// that many bytes. Less than a field's header at the end is allowed when it
// is zeros (padding that aligns the data that follows).
bool extra_fields_are_whole(std::string_view extra) {
  while (extra.size() >= 4) {
    const std::size_t length = little_endian(extra, 2, 2);
    // Keeps remove_prefix within the view; `extra.size() - 4` cannot wrap under the loop's
    // condition.
    if (length > extra.size() - 4) return false;
    extra.remove_prefix(4 + length);
  }
  return extra.find_first_not_of('\0') == std::string_view::npos;
}

// The data of the first extra field `id`, if there is one.
std::optional<std::string_view> extra_field(std::string_view extra, std::uint16_t id) {
  while (extra.size() >= 4) {
    const std::size_t length = little_endian(extra, 2, 2);
    if (little_endian(extra, 0, 2) == id) return extra.substr(4, length);
    // Relies on extra_fields_are_whole having accepted these bytes: the length is not checked
    // again here.
    extra.remove_prefix(4 + length);
  }
  return std::nullopt;
}

// The ZIP64 extended information: the 64-bit values of the fields that the
// entry saturated, in this order. More than those is allowed only as the
// whole set of values, equal to what the entry says.
bool apply_zip64_field(std::string_view field, MemberEntry& entry, std::uint64_t& disk) {
  // `at` counts the bytes consumed. If only the local header offset is saturated, an 8-byte field
  // is used up exactly and accepted. A 24-byte field leaves 16 over, so its three values are
  // compared with the entry instead; 28 bytes add the disk number.
  std::size_t at = 0;
  auto take = [&](std::uint64_t& value, int width) {
    if (field.size() - at < static_cast<std::size_t>(width)) return false;
    value = little_endian(field, at, width);
    at += static_cast<std::size_t>(width);
    return true;
  };
  if (entry.size == kSaturated32 && !take(entry.size, 8)) return false;
  if (entry.compressed_size == kSaturated32 && !take(entry.compressed_size, 8)) return false;
  if (entry.local_header == kSaturated32 && !take(entry.local_header, 8)) return false;
  if (disk == kSaturated16 && !take(disk, 4)) return false;
  if (at == field.size()) return true;
  if (field.size() != 24 && field.size() != 28) return false;
  if (field.size() == 28 && little_endian(field, 24, 4) != disk) return false;
  return little_endian(field, 0, 8) == entry.size &&
         little_endian(field, 8, 8) == entry.compressed_size &&
         little_endian(field, 16, 8) == entry.local_header;
}

}  // namespace

Result<CentralDirectory> read_central_directory(const platform::InputFile& file,
                                                std::uint64_t file_size) {
  auto place = find_directory(file, file_size);
  if (!place) return fail(std::move(place.error()));
  auto bytes = read_exactly(file, place->offset, place->size);
  if (!bytes) return fail(std::move(bytes.error()));
  const std::string_view d = *bytes;

  CentralDirectory directory;
  // The claimed count is capped by what the bytes can hold, so a huge claim cannot force a huge
  // allocation.
  const std::size_t reserve = std::min<std::uint64_t>(place->entries, d.size() / kEntry);
  directory.names.reserve(reserve);
  directory.members.reserve(reserve);
  directory.raw_names.reserve(reserve);
  std::uint64_t expected = place->entries;
  bool past_count = false;
  std::size_t q = 0;
  while (q < d.size()) {
    if (directory.members.size() == expected) {
      // Info-ZIP writes the count of more than 65535 entries modulo 65536
      // rather than a ZIP64 record: whole entries may follow.
      if (place->zip64 || d.size() - q < kEntry) break;
      // With 65538 entries the recorded count is 2: after two members the target becomes 65538,
      // and the final check demands exactly that many.
      expected += 0x10000;
      past_count = true;
    }
    if (d.size() - q < kEntry || d.compare(q, 4, "PK\1\2") != 0) {
      return fail(std::string(past_count ? kInconsistent : kNotAZipArchive));
    }
    MemberEntry entry;
    entry.flags = static_cast<std::uint16_t>(little_endian(d, q + 8, 2));
    entry.method = static_cast<std::uint16_t>(little_endian(d, q + 10, 2));
    entry.dos_time = static_cast<std::uint32_t>(little_endian(d, q + 12, 4));
    entry.crc = static_cast<std::uint32_t>(little_endian(d, q + 16, 4));
    entry.compressed_size = little_endian(d, q + 20, 4);
    entry.size = little_endian(d, q + 24, 4);
    const std::size_t name_length = little_endian(d, q + 28, 2);
    const std::size_t extra_length = little_endian(d, q + 30, 2);
    const std::size_t comment_length = little_endian(d, q + 32, 2);
    std::uint64_t disk = little_endian(d, q + 34, 2);
    entry.local_header = little_endian(d, q + 42, 4);
    // 30 is the fixed part of a local header, so an 8-byte name without extra data gives 38.
    entry.expected_header_size = static_cast<std::uint32_t>(30 + name_length + extra_length);
    // At least 46 bytes remain here, so the subtraction cannot wrap; passing this test makes the
    // three slices below lie wholly inside the directory.
    if (d.size() - q - kEntry < name_length + extra_length + comment_length) {
      return fail(std::string(kInconsistent));
    }
    const std::string_view raw_name = d.substr(q + kEntry, name_length);
    const std::string_view extra = d.substr(q + kEntry + name_length, extra_length);
    const std::string_view comment =
        d.substr(q + kEntry + name_length + extra_length, comment_length);
    q += kEntry + name_length + extra_length + comment_length;

    const bool utf8 = (entry.flags & kUtf8Flag) != 0;
    std::optional<std::string> name = decode_member_text(raw_name, utf8);
    // The comment is decoded only to validate it, and only when the entry claims UTF-8; its text
    // is not kept.
    if (!name || (utf8 && !decode_member_text(comment, true)) || !extra_fields_are_whole(extra)) {
      return fail(std::string(kInconsistent));
    }
    // A Unicode path field overrides the decoded name when unicode_path_name yields one; otherwise
    // the name stands. raw_names keeps the header's bytes either way.
    if (auto unicode = extra_field(extra, 0x7075)) {
      if (auto replaced = unicode_path_name(*unicode, raw_name)) name = std::move(replaced);
    }
    // All ones in any of these fields is a mark, not a value, so an entry without a ZIP64 field to
    // resolve it is refused.
    if (entry.size == kSaturated32 || entry.compressed_size == kSaturated32 ||
        entry.local_header == kSaturated32) {
      auto field = extra_field(extra, 0x0001);
      if (!field || !apply_zip64_field(*field, entry, disk)) {
        return fail(std::string(kInconsistent));
      }
    }
    // Offsets are file positions, which a signed 64-bit number holds.
    if (entry.local_header > std::uint64_t{std::numeric_limits<std::int64_t>::max()}) {
      return fail(std::string(kInconsistent));
    }
    directory.names.push_back(*std::move(name));
    directory.members.push_back(entry);
    directory.raw_names.emplace_back(raw_name);
  }
  // Catches a directory that ends before its count is reached, and bytes left over after the last
  // entry.
  if (directory.members.size() != expected || q != d.size()) {
    return fail(std::string(kInconsistent));
  }
  return directory;
}

}  // namespace tavrel::zip
