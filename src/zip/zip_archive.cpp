// The HTMLZ (or an input EPUB) as a ZIP archive: our own reader of the
// central directory, and libdeflate for the data. The file is reached only
// through the platform layer, by positioned reads, so that errors of the
// operating system keep their own text and several threads can read members
// at once.
#include "zip/zip_archive.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "zip/archive_reader.h"
#include "zip/central_directory.h"
#include "zip/deflate.h"
#include "zip/entry_flags.h"
#include "zip/little_endian.h"
#include "zip/member_name.h"
#include "zip/read_window.h"
#include "zip/zip_errors.h"

namespace tavrel::zip {
namespace {

constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
// WinZip's AES: encrypted whatever the flags say.
constexpr std::uint16_t kAes = 99;
constexpr std::size_t kLocalHeader = 30;
// The highest expansion that DEFLATE can reach: 258 bytes for every two bits.
constexpr std::uint64_t kDeflateMaxRatio = 1032;
// A stored member up to this size comes in the same read as its local header
// (and often with the members after it) and is copied out of it; a larger one
// is read straight into its own memory.
constexpr std::uint64_t kSmallMember = 64 * 1024;
// A large stored member is read in pieces of this size, each checked while
// it is still in the processor's cache.
constexpr std::size_t kStoredPiece = 512 * 1024;
// A member read in pieces is inflated from pieces of its compressed data of
// this size into pieces of this size.
constexpr std::size_t kInflatedPiece = 1 << 20;
// Where the search for the true size of a member that claims more than its
// data can hold starts; it doubles from there.
constexpr std::size_t kFirstCountingBuffer = 1 << 20;

std::string holds_more(const std::string& name, std::uint64_t claim) {
  return fmt::format("member {} holds more than the {} bytes the central directory says", name,
                     claim);
}

std::string holds_other(const std::string& name, std::uint64_t size, std::uint64_t claim) {
  return fmt::format("member {} holds {} bytes, but the central directory says {}", name, size,
                     claim);
}

// Whether the compressed data of `m` could inflate to the size it claims.
bool deflate_can_make(const MemberEntry& m) {
  return m.size / kDeflateMaxRatio < m.compressed_size ||
         (m.size / kDeflateMaxRatio == m.compressed_size && m.size % kDeflateMaxRatio == 0);
}

// The true size of a DEFLATE stream that claims more than it can hold, for
// the message: inflated into memory that grows with what comes out (and is
// never cleared), up to the most that `compressed` can make.
Result<std::uint64_t> inflated_size(std::span<const char> compressed) {
  const std::uint64_t most = compressed.size() * kDeflateMaxRatio;
  std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(most, kFirstCountingBuffer));
  for (;;) {
    auto out = std::make_unique_for_overwrite<char[]>(room);
    const Inflated inflated = inflate(compressed, std::span(out.get(), room));
    if (inflated.outcome == Inflated::Outcome::Complete) return inflated.size;
    if (inflated.outcome == Inflated::Outcome::Invalid || room == most) {
      return fail(std::string(kInvalidData));
    }
    room = static_cast<std::size_t>(std::min<std::uint64_t>(most, 2 * std::uint64_t{room}));
  }
}

}  // namespace

ZipArchive::ZipArchive(std::shared_ptr<const platform::InputFile> file, std::uint64_t size,
                       CentralDirectory directory)
    : id_(new_archive_id()),
      file_(std::move(file)),
      size_(size),
      directory_(std::move(directory)) {}

Result<std::unique_ptr<ZipArchive>> ZipArchive::open(
    std::shared_ptr<const platform::InputFile> file) {
  auto size = file->size();
  if (!size) return fail(std::move(size.error()));
  auto directory = read_central_directory(*file, *size);
  if (!directory) return fail(std::move(directory.error()));
  return std::make_unique<ZipArchive>(std::move(file), *size, std::move(*directory));
}

StoredName ZipArchive::stored_name(std::size_t index) const {
  const std::string& raw = directory_.raw_names.at(index);
  const bool flagged = (directory_.members.at(index).flags & kUtf8Flag) != 0;
  StoredName name{.raw = raw, .strict = {}, .name = {}};
  // The directory was read only when a flagged name is UTF-8.
  name.strict = flagged ? raw : decode_member_text(raw, false).value_or(raw);
  name.name = flagged || decode_member_text(raw, true) ? raw : name.strict;
  return name;
}

Result<ZipArchive::Located> ZipArchive::locate(std::size_t index, bool with_data,
                                               ReadWindow& window) const {
  const MemberEntry& m = directory_.members.at(index);
  const std::string& name = directory_.names.at(index);
  const std::uint64_t first_read = m.expected_header_size + (with_data ? m.compressed_size : 0);
  auto header = window.read(id_, *file_, size_, m.local_header,
                            static_cast<std::size_t>(std::min(first_read, size_)));
  if (!header) return fail(std::move(header.error()));
  if (header->size() < 4 || header->compare(0, 4, "PK\3\4") != 0) {
    return fail(fmt::format("member {} does not start with a local file header", name));
  }
  if (header->size() < kLocalHeader) return fail(std::string(kPrematureEnd));
  const std::uint64_t after_header = size_ - m.local_header;
  const std::uint64_t data_start =
      kLocalHeader + little_endian(*header, 26, 2) + little_endian(*header, 28, 2);
  if (data_start > after_header || m.compressed_size > after_header - data_start) {
    return fail(std::string(kPrematureEnd));
  }
  Located at{.data_offset = m.local_header + data_start, .data = std::nullopt};
  if (data_start + m.compressed_size <= header->size()) {
    at.data = header->substr(static_cast<std::size_t>(data_start),
                             static_cast<std::size_t>(m.compressed_size));
  }
  return at;
}

std::uint64_t ZipArchive::claimed_read_extra(std::size_t index) const {
  const MemberEntry& m = directory_.members.at(index);
  return m.method == kStored ? 0 : m.compressed_size;
}

Status ZipArchive::check_readable(std::size_t index) const {
  const MemberEntry& m = directory_.members.at(index);
  const std::string& name = directory_.names.at(index);
  if ((m.flags & kEncryptedFlag) != 0 || m.method == kAes) {
    return fail(fmt::format("member {} is encrypted", name));
  }
  if (m.method != kStored && m.method != kDeflated) {
    return fail(fmt::format("unsupported compression method {} for member {}", m.method, name));
  }
  return {};
}

Result<std::string> ZipArchive::read(std::size_t index) const {
  const MemberEntry& m = directory_.members.at(index);
  const std::string& name = directory_.names.at(index);
  if (Status readable = check_readable(index); !readable) return fail(std::move(readable.error()));

  // One read for the local header (as long as the central entry suggests)
  // and for the data after it when that goes through memory of ours anyway:
  // compressed, or small.
  MemberWindow member_window;
  ReadWindow& window = member_window.get();
  const bool data_in_window = m.method == kDeflated || m.compressed_size <= kSmallMember;
  auto at = locate(index, data_in_window, window);
  if (!at) return fail(std::move(at.error()));
  if (m.method == kStored) return read_stored(m, name, *at);
  return read_deflated(m, name, *at, window);
}

Result<std::string> ZipArchive::read_start(std::size_t index, std::size_t limit) const {
  const MemberEntry& m = directory_.members.at(index);
  if (Status readable = check_readable(index); !readable) return fail(std::move(readable.error()));
  MemberWindow member_window;
  ReadWindow& window = member_window.get();
  auto at = locate(index, false, window);
  if (!at) return fail(std::move(at.error()));
  if (m.method == kStored) {
    auto data =
        window.read(id_, *file_, size_, at->data_offset,
                    static_cast<std::size_t>(std::min<std::uint64_t>(m.compressed_size, limit)));
    if (!data) return fail(std::move(data.error()));
    return std::string(*data);
  }
  // A DEFLATE stream spends at most 15 bits on a byte, and a block's code
  // tables take less than a kilobyte: this much holds the start asked for.
  const std::uint64_t enough = std::uint64_t{limit} * 2 + 1024;
  auto data = window.read(id_, *file_, size_, at->data_offset,
                          static_cast<std::size_t>(std::min(m.compressed_size, enough)));
  if (!data) return fail(std::move(data.error()));
  std::string start(static_cast<std::size_t>(std::min<std::uint64_t>(m.size, limit)), '\0');
  start.resize(inflate_start(*data, start));
  return start;
}

bool ZipArchive::members_apart() const {
  std::call_once(apart_found_, [this] {
    const std::vector<MemberEntry>& members = directory_.members;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;  // [header, end of data)
    spans.reserve(members.size());
    MemberWindow member_window;
    for (std::size_t i = 0; i < members.size(); ++i) {
      auto at = locate(i, false, member_window.get());
      if (!at) return;
      spans.emplace_back(members[i].local_header, at->data_offset + members[i].compressed_size);
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t k = 1; k < spans.size(); ++k) {
      if (spans[k].first < spans[k - 1].second) return;
    }
    apart_ = true;
  });
  return apart_;
}

void ZipArchive::discard(std::size_t index) const {
  const MemberEntry& m = directory_.members.at(index);
  if (!members_apart()) return;
  MemberWindow member_window;
  if (auto at = locate(index, false, member_window.get()))
    file_->discard(at->data_offset, m.compressed_size);
}

Status ZipArchive::copy_stored(std::size_t index, const Piece& out) const {
  const MemberEntry& m = directory_.members.at(index);
  MemberWindow member_window;
  ReadWindow& window = member_window.get();
  auto at = locate(index, m.compressed_size <= kSmallMember, window);
  if (!at) return fail(std::move(at.error()));
  if (at->data) return out(*at->data);
  std::string piece;
  for (std::uint64_t done = 0; done < m.compressed_size;) {
    piece.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(kStoredPiece, m.compressed_size - done)));
    auto got = file_->read_at(at->data_offset + done, piece);
    if (!got) return fail(std::move(got.error()));
    if (*got != piece.size()) return fail(std::string(kPrematureEnd));
    if (Status written = out(piece); !written) return written;
    done += piece.size();
  }
  return {};
}

Status ZipArchive::read_in_pieces(std::size_t index, const Piece& out) const {
  const MemberEntry& m = directory_.members.at(index);
  const std::string& name = directory_.names.at(index);
  if (Status readable = check_readable(index); !readable) return readable;
  Located at;
  {
    MemberWindow member_window;
    auto located = locate(index, false, member_window.get());
    if (!located) return fail(std::move(located.error()));
    at = *located;
    at.data.reset();  // in the window, which the trim gives back
  }
  if (m.method == kDeflated) return inflate_in_pieces(m, name, at, out);
  if (m.compressed_size > m.size) return fail(holds_more(name, m.size));
  if (m.compressed_size < m.size) return fail(holds_other(name, m.compressed_size, m.size));
  std::uint32_t crc = 0;
  std::string piece;
  for (std::uint64_t done = 0; done < m.size;) {
    piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kStoredPiece, m.size - done)));
    auto got = file_->read_at(at.data_offset + done, piece);
    if (!got) return fail(std::move(got.error()));
    if (*got != piece.size()) return fail(std::string(kPrematureEnd));
    crc = crc32(crc, piece);
    if (Status written = out(piece); !written) return written;
    done += piece.size();
  }
  if (crc != m.crc) return fail(std::string(kCrcError));
  return {};
}

// As read_deflated, whose errors it gives, but for a claim past what the data
// can make: the true size is counted as the pieces come.
Status ZipArchive::inflate_in_pieces(const MemberEntry& m, const std::string& name,
                                     const Located& at, const Piece& out) const {
  if (m.compressed_size == 0) {
    if (m.size != 0) return fail(holds_other(name, 0, m.size));
    if (m.crc != 0) return fail(std::string(kCrcError));
    return {};
  }
  const auto in = std::make_unique_for_overwrite<char[]>(kInflatedPiece);
  const auto inflated = std::make_unique_for_overwrite<char[]>(kInflatedPiece);
  StreamInflater inflater;
  std::span<const char> pending;
  std::uint64_t read = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  const bool claim_possible = deflate_can_make(m);
  for (;;) {
    if (pending.empty() && read < m.compressed_size) {
      const auto want = static_cast<std::size_t>(
          std::min<std::uint64_t>(kInflatedPiece, m.compressed_size - read));
      auto got = file_->read_at(at.data_offset + read, std::span(in.get(), want));
      if (!got) return fail(std::move(got.error()));
      if (*got != want) return fail(std::string(kPrematureEnd));
      pending = std::span<const char>(in.get(), want);
      read += want;
    }
    const StreamInflater::Step step =
        inflater.inflate(pending, std::span(inflated.get(), kInflatedPiece));
    pending = pending.subspan(step.read);
    if (step.state == StreamInflater::Step::State::Invalid) return fail(std::string(kInvalidData));
    if (step.written > 0) {
      size += step.written;
      if (size > m.size && claim_possible) return fail(holds_more(name, m.size));
      const std::string_view piece(inflated.get(), step.written);
      crc = crc32(crc, piece);
      if (claim_possible) {
        if (Status written = out(piece); !written) return written;
      }
    }
    if (step.state == StreamInflater::Step::State::Ended) break;
    // Neither input left nor anything made of it: the stream was cut short.
    if (step.read == 0 && step.written == 0 && pending.empty() && read == m.compressed_size)
      return fail(std::string(kInvalidData));
  }
  if (size != m.size) return fail(holds_other(name, size, m.size));
  if (crc != m.crc) return fail(std::string(kCrcError));
  return {};
}

// A stored member is exactly as long as its data: a claim that says
// otherwise is refused before anything is read.
Result<std::string> ZipArchive::read_stored(const MemberEntry& m, const std::string& name,
                                            const Located& at) const {
  const std::uint64_t data_offset = at.data_offset;
  const std::optional<std::string_view>& data = at.data;
  if (m.compressed_size > m.size) return fail(holds_more(name, m.size));
  if (m.compressed_size < m.size) return fail(holds_other(name, m.compressed_size, m.size));
  std::string content;
  std::uint32_t crc = 0;
  if (data) {
    content = *data;
    crc = crc32(0, content);
  } else {
    content.resize(static_cast<std::size_t>(m.size));
    for (std::size_t done = 0; done < content.size(); done += kStoredPiece) {
      const std::span<char> piece(content.data() + done,
                                  std::min(kStoredPiece, content.size() - done));
      auto got = file_->read_at(data_offset + done, piece);
      if (!got) return fail(std::move(got.error()));
      if (*got != piece.size()) return fail(std::string(kPrematureEnd));
      crc = crc32(crc, piece);
    }
  }
  if (crc != m.crc) return fail(std::string(kCrcError));
  return content;
}

// The output is reserved at the claimed size only when the compressed
// data could make that much; a claim beyond is refused with the true size,
// found in memory that grows with the data.
Result<std::string> ZipArchive::read_deflated(const MemberEntry& m, const std::string& name,
                                              const Located& at, ReadWindow& window) const {
  const std::uint64_t data_offset = at.data_offset;
  std::optional<std::string_view> data = at.data;
  // No data at all: an empty member, as ZIP writers that store nothing for
  // one mark it.
  if (m.compressed_size == 0) {
    if (m.size != 0) return fail(holds_other(name, 0, m.size));
    if (m.crc != 0) return fail(std::string(kCrcError));
    return std::string();
  }
  if (!data) {
    auto got =
        window.read(id_, *file_, size_, data_offset, static_cast<std::size_t>(m.compressed_size));
    if (!got) return fail(std::move(got.error()));
    if (got->size() != m.compressed_size) return fail(std::string(kPrematureEnd));
    data = *got;
  }
  const std::span<const char> compressed(data->data(), data->size());
  if (!deflate_can_make(m)) {
    auto size = inflated_size(compressed);
    if (!size) return fail(std::move(size.error()));
    return fail(holds_other(name, *size, m.size));
  }
  std::string content(static_cast<std::size_t>(m.size), '\0');
  const Inflated inflated = inflate(compressed, content);
  switch (inflated.outcome) {
    case Inflated::Outcome::Complete:
      if (inflated.size != m.size) return fail(holds_other(name, inflated.size, m.size));
      if (crc32(0, content) != m.crc) return fail(std::string(kCrcError));
      return content;
    case Inflated::Outcome::OutputFull:
      return fail(holds_more(name, m.size));
    case Inflated::Outcome::Invalid:
      break;
  }
  return fail(std::string(kInvalidData));
}

Result<std::string> ArchiveReader::read_start(std::size_t index, std::size_t limit) const {
  auto content = read(index);
  if (!content) return fail(std::move(content.error()));
  if (content->size() > limit) content->resize(limit);
  return content;
}

Status ArchiveReader::read_in_pieces(std::size_t index, const Piece& out) const {
  auto content = read(index);
  if (!content) return fail(std::move(content.error()));
  return out(*content);
}

Result<std::unique_ptr<ArchiveReader>> open_zip_archive(platform::InputFile file) {
  auto archive = ZipArchive::open(std::make_shared<const platform::InputFile>(std::move(file)));
  if (!archive) return fail(std::move(archive.error()));
  return std::unique_ptr<ArchiveReader>(std::move(*archive));
}

}  // namespace tavrel::zip
