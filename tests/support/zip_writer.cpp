/*
 * Serialises the members in order, each local header followed at once by its data, while the
 * matching central directory entries collect in a second string. That string is appended after the
 * last member, then come the optional ZIP64 records and the end record. Overrides are written as
 * given, with no check that they agree with the data.
 */
#include "support/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace tavrel::testing {
namespace {

void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
// The low half goes first, so 0x04034b50 comes out as the bytes 50 4b 03 04, which is "PK" and
// then 3 and 4.
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}
void put64(std::string& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}

std::string raw_deflate(const std::string& input) {
  z_stream z{};
  // Negative window bits give a bare DEFLATE stream without the zlib header and checksum, as ZIP
  // stores it.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // deflateBound gives the worst case, so a single call with Z_FINISH can complete the stream.
  std::string out(deflateBound(&z, input.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

std::string extra_field(std::uint16_t id, const std::string& data) {
  std::string out;
  put16(out, id);
  put16(out, static_cast<std::uint32_t>(data.size()));
  return out + data;
}

std::string build_zip(const std::vector<ZipMember>& members, ZipLayout layout) {
  std::string out;
  std::string central;
  for (const ZipMember& m : members) {
    // Explicit data wins over the method and is never compressed here.
    const std::string data = m.data ? *m.data : m.method == 8 ? raw_deflate(m.content) : m.content;
    // The checksum covers the uncompressed content, even when other data is stored.
    const auto crc = m.crc.value_or(static_cast<std::uint32_t>(crc32(
        0, reinterpret_cast<const Bytef*>(m.content.data()), static_cast<uInt>(m.content.size()))));
    const std::uint64_t size = m.claimed_size.value_or(m.content.size());
    // 0xffffffff itself means "look in the ZIP64 field", so a size of exactly that value needs the
    // field too.
    const bool zip64_size = m.zip64_fields || size >= 0xffffffffu;
    const std::uint16_t flags = (m.utf8_name ? 0x800 : 0) | (m.encrypted ? 1 : 0);
    // Taken before the header is appended, since the central entry points at the local header and
    // not at the data.
    const auto offset = static_cast<std::uint32_t>(out.size());

    put32(out, m.bad_local_signature ? 0x04034b51 : 0x04034b50);
    put16(out, 20);
    put16(out, flags);
    put16(out, m.method);
    put16(out, 0);     // time
    put16(out, 0x21);  // date: 1980-01-01
    put32(out, crc);
    // The local header carries the actual sizes; claimed ones go only into the central entry.
    put32(out, static_cast<std::uint32_t>(data.size()));
    put32(out, static_cast<std::uint32_t>(m.content.size()));
    put16(out, static_cast<std::uint32_t>(m.name.size()));
    put16(out, static_cast<std::uint32_t>(m.local_extra.size()));
    out += m.name;
    out += m.local_extra;
    out += data;

    const std::uint64_t compressed_size = m.claimed_compressed_size.value_or(data.size());
    std::string zip64;
    // The format fixes the order size, compressed size, offset, and a value appears only if its
    // 32-bit slot holds all ones. A claimed size of 0x100000000 alone gives a field of 8 bytes.
    if (zip64_size) put64(zip64, size);
    if (m.zip64_fields) {
      put64(zip64, compressed_size);
      put64(zip64, offset);
    }
    const std::string extra = (zip64.empty() ? "" : extra_field(1, zip64)) + m.central_extra;
    put32(central, 0x02014b50);
    put16(central, zip64_size ? 45 : 20);
    put16(central, zip64_size ? 45 : 20);
    put16(central, flags);
    put16(central, m.method);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, crc);
    put32(central, m.zip64_fields ? 0xffffffffu : static_cast<std::uint32_t>(compressed_size));
    put32(central, zip64_size ? 0xffffffffu : static_cast<std::uint32_t>(size));
    put16(central, static_cast<std::uint32_t>(m.name.size()));
    put16(central, static_cast<std::uint32_t>(extra.size()));
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    // A trailing slash marks a folder, so the entry gets the DOS directory attribute.
    put32(central, !m.name.empty() && m.name.back() == '/' ? 0x10 : 0);
    put32(central, m.zip64_fields ? 0xffffffffu : offset);
    central += m.name;
    central += extra;
  }
  const std::uint64_t central_offset = out.size();
  out += central;
  const std::uint64_t count = layout.entry_count.value_or(members.size());
  const std::uint64_t central_size = layout.directory_size.value_or(central.size());
  if (layout.zip64_end_record) {
    const std::uint64_t record_offset = out.size();
    put32(out, 0x06064b50);
    // The length leaves out the signature and itself: 56 bytes in all, less 12.
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, layout.zip64_disk_number);
    put32(out, layout.zip64_disk_number);
    put64(out, count);
    put64(out, count);
    put64(out, central_size);
    put64(out, central_offset);
    put32(out, 0x07064b50);
    put32(out, layout.locator_disk_number);
    put64(out, record_offset);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, layout.disk_number);
  put16(out, layout.disk_number);
  // Larger counts saturate: 70000 is written as 65535, while the ZIP64 record holds the full
  // number.
  put16(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0xffff)));
  put16(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0xffff)));
  put32(out, static_cast<std::uint32_t>(central_size));
  put32(out, static_cast<std::uint32_t>(central_offset));
  put16(out, layout.comment_length.value_or(static_cast<std::uint16_t>(layout.comment.size())));
  out += layout.comment;
  return out;
}

}  // namespace tavrel::testing
