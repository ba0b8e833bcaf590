#include "zip/archive_writer.h"

#include <limits>
#include <span>

#include "zip/deflate.h"

namespace tavrel::zip {
namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint16_t kVersion = 20;  // 2.0: DEFLATE and folders
constexpr std::uint16_t kNameIsUtf8 = 1u << 11;
// 1980-01-01 00:00, the earliest that a ZIP can say: the same bytes every time.
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr std::uint64_t kMost = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kMostMembers = 0xFFFF;

void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

bool is_ascii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

Failure too_large() { return fail("too large for a ZIP archive (4 GiB or 65 535 members)"); }

}  // namespace

Status ArchiveWriter::write(std::string_view bytes) {
  if (Status written = file_.write_all(bytes); !written) return written;
  written_ += bytes.size();
  return {};
}

Status ArchiveWriter::add(std::string_view name, std::string_view content, Method method) {
  if (content.size() >= kMost || written_ >= kMost || entries_.size() >= kMostMembers ||
      name.size() > 0xFFFF)
    return too_large();
  const std::span<const char> bytes(content.data(), content.size());
  Entry entry{.name = std::string(name),
              .method = static_cast<std::uint16_t>(method == Method::Stored ? 0 : 8),
              .crc = crc32(0, bytes),
              .compressed = 0,
              .size = static_cast<std::uint32_t>(content.size()),
              .offset = static_cast<std::uint32_t>(written_)};
  std::string deflated;
  if (method == Method::Deflated) {
    deflated = deflate(bytes);
    // Deflating what is compressed already makes it larger.
    if (deflated.size() >= content.size()) {
      entry.method = 0;
      deflated.clear();
    }
  }
  const std::string_view data = entry.method == 0 ? content : std::string_view(deflated);
  entry.compressed = static_cast<std::uint32_t>(data.size());
  std::string header;
  put32(header, kLocalHeaderSignature);
  put16(header, kVersion);
  put16(header, is_ascii(name) ? 0 : kNameIsUtf8);
  put16(header, entry.method);
  put16(header, 0);
  put16(header, kDosDate);
  put32(header, entry.crc);
  put32(header, entry.compressed);
  put32(header, entry.size);
  put16(header, static_cast<std::uint16_t>(name.size()));
  put16(header, 0);
  header += name;
  if (Status written = write(header); !written) return written;
  if (Status written = write(data); !written) return written;
  if (written_ >= kMost) return too_large();
  entries_.push_back(std::move(entry));
  return {};
}

Status ArchiveWriter::finish() {
  const std::uint64_t start = written_;
  std::string directory;
  for (const Entry& entry : entries_) {
    put32(directory, kCentralHeaderSignature);
    put16(directory, kVersion);
    put16(directory, kVersion);
    put16(directory, is_ascii(entry.name) ? 0 : kNameIsUtf8);
    put16(directory, entry.method);
    put16(directory, 0);
    put16(directory, kDosDate);
    put32(directory, entry.crc);
    put32(directory, entry.compressed);
    put32(directory, entry.size);
    put16(directory, static_cast<std::uint16_t>(entry.name.size()));
    put16(directory, 0);  // extra field
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, entry.offset);
    directory += entry.name;
  }
  if (start + directory.size() >= kMost) return too_large();
  std::string end;
  put32(end, kEndSignature);
  put16(end, 0);
  put16(end, 0);
  put16(end, static_cast<std::uint16_t>(entries_.size()));
  put16(end, static_cast<std::uint16_t>(entries_.size()));
  put32(end, static_cast<std::uint32_t>(directory.size()));
  put32(end, static_cast<std::uint32_t>(start));
  put16(end, 0);
  if (Status written = write(directory); !written) return written;
  return write(end);
}

}  // namespace tavrel::zip
