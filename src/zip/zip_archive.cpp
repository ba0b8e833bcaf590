// The HTMLZ as a ZIP archive, read with libzip. The file is opened through the
// platform layer and handed to libzip as a callback source, so the operating
// system is reached only there and its errors keep their own text.
#include <fmt/format.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/files.h"
#include "zip/archive_reader.h"

namespace tavrel::zip {
namespace {

// At most this much is reserved up front for one member, whatever its
// directory entry claims; beyond it the buffer grows as data arrives.
constexpr std::uint64_t kMaxReserve = 64ull << 20;
// The highest expansion that DEFLATE can reach.
constexpr std::uint64_t kDeflateMaxRatio = 1032;

std::string zip_error_text(zip_error_t* error) { return zip_error_strerror(error); }

// libzip's words for one of its error codes.
std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::uint64_t little_endian(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

Result<std::string> read_exactly(platform::InputFile& file, std::uint64_t offset,
                                 std::uint64_t length) {
  std::string bytes(static_cast<std::size_t>(length), '\0');
  auto n = file.read_at(offset, bytes);
  if (!n) return fail(std::move(n.error()));
  if (*n != length) return fail(zip_error_text(ZIP_ER_EOF));
  return bytes;
}

// Where each member's local header starts, in central-directory order.
// libzip checks a local header's signature only when it checks the whole
// archive at opening; reading these offsets lets a member with a bad local
// header fail alone, when it is read.
Result<std::vector<std::uint64_t>> local_header_offsets(platform::InputFile& file,
                                                        std::uint64_t size) {
  constexpr std::uint64_t kEndRecord = 22;
  const std::uint64_t tail_length = std::min<std::uint64_t>(size, kEndRecord + 0xffff);
  const std::uint64_t tail_start = size - tail_length;
  auto tail = read_exactly(file, tail_start, tail_length);
  if (!tail) return fail(std::move(tail.error()));
  const std::string_view t = *tail;
  // The end record is the one whose comment reaches the end of the file: the
  // comment may hold the bytes of a signature, even of a whole record. Only
  // when no signature fits so is the last one taken (data appended after
  // the archive).
  std::size_t end = std::string_view::npos;
  std::size_t last = std::string_view::npos;
  for (std::size_t p = t.size() >= kEndRecord ? t.size() - kEndRecord + 1 : 0; p-- > 0;) {
    if (t.compare(p, 4, "PK\5\6") != 0) continue;
    if (last == std::string_view::npos) last = p;
    if (p + kEndRecord + little_endian(t, p + 20, 2) == t.size()) {
      end = p;
      break;
    }
  }
  if (end == std::string_view::npos) end = last;
  if (end == std::string_view::npos) return fail(zip_error_text(ZIP_ER_NOZIP));

  std::uint64_t entries = little_endian(t, end + 10, 2);
  std::uint64_t directory_size = little_endian(t, end + 12, 4);
  std::uint64_t directory_offset = little_endian(t, end + 16, 4);
  const std::uint64_t end_offset = tail_start + end;
  if ((entries == 0xffff || directory_size == 0xffffffff || directory_offset == 0xffffffff) &&
      end_offset >= 20) {
    auto locator = read_exactly(file, end_offset - 20, 20);
    if (!locator) return fail(std::move(locator.error()));
    if (locator->compare(0, 4, "PK\6\7") == 0) {
      auto record = read_exactly(file, little_endian(*locator, 8, 8), 56);
      if (!record) return fail(std::move(record.error()));
      if (record->compare(0, 4, "PK\6\6") != 0) return fail(zip_error_text(ZIP_ER_INCONS));
      entries = little_endian(*record, 32, 8);
      directory_size = little_endian(*record, 40, 8);
      directory_offset = little_endian(*record, 48, 8);
    }
  }
  if (directory_offset > size || directory_size > size - directory_offset) {
    return fail(zip_error_text(ZIP_ER_INCONS));
  }
  auto directory = read_exactly(file, directory_offset, directory_size);
  if (!directory) return fail(std::move(directory.error()));
  const std::string_view d = *directory;

  std::vector<std::uint64_t> offsets;
  std::size_t q = 0;
  for (std::uint64_t i = 0; i < entries; ++i) {
    constexpr std::size_t kEntry = 46;
    if (d.size() - q < kEntry || d.compare(q, 4, "PK\1\2") != 0) {
      return fail(zip_error_text(ZIP_ER_INCONS));
    }
    const std::size_t name_length = little_endian(d, q + 28, 2);
    const std::size_t extra_length = little_endian(d, q + 30, 2);
    const std::size_t comment_length = little_endian(d, q + 32, 2);
    if (d.size() - q - kEntry < name_length + extra_length + comment_length) {
      return fail(zip_error_text(ZIP_ER_INCONS));
    }
    std::uint64_t offset = little_endian(d, q + 42, 4);
    if (offset == 0xffffffff) {
      // The ZIP64 extra field holds, in this order, those of the two sizes
      // and the offset whose 32-bit fields are all ones.
      std::size_t skip = (little_endian(d, q + 24, 4) == 0xffffffff ? 8 : 0) +
                         (little_endian(d, q + 20, 4) == 0xffffffff ? 8 : 0);
      std::string_view extra = d.substr(q + kEntry + name_length, extra_length);
      while (extra.size() >= 4) {
        const std::size_t id = little_endian(extra, 0, 2);
        const std::size_t length =
            std::min<std::size_t>(little_endian(extra, 2, 2), extra.size() - 4);
        if (id == 1 && length >= skip + 8) offset = little_endian(extra, 4 + skip, 8);
        extra.remove_prefix(4 + length);
      }
    }
    offsets.push_back(offset);
    q += kEntry + name_length + extra_length + comment_length;
  }
  return offsets;
}

// The libzip source over an open file. libzip owns it and frees it through
// ZIP_SOURCE_FREE.
struct FileSource {
  platform::InputFile file;
  std::uint64_t size = 0;
  std::uint64_t position = 0;
  zip_error_t error;
  // The operating system's error behind the last failed read, which says
  // more than libzip's "Read error".
  std::optional<Error> read_failure;

  FileSource(platform::InputFile f, std::uint64_t s) : file(std::move(f)), size(s) {
    zip_error_init(&error);
  }
  ~FileSource() { zip_error_fini(&error); }

  static zip_int64_t callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* self = static_cast<FileSource*>(userdata);
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        self->position = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        auto n = self->file.read_at(self->position, std::span(static_cast<char*>(data), len));
        if (!n) {
          self->read_failure = std::move(n.error());
          zip_error_set(&self->error, ZIP_ER_READ, EIO);
          return -1;
        }
        self->position += *n;
        return static_cast<zip_int64_t>(*n);
      }
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = self->size;
        st->comp_size = self->size;
        st->comp_method = ZIP_CM_STORE;
        st->encryption_method = ZIP_EM_NONE;
        st->valid |=
            ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        return sizeof(*st);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&self->error, data, len);
      case ZIP_SOURCE_FREE:
        delete self;
        return 0;
      case ZIP_SOURCE_SEEK: {
        const zip_int64_t to =
            zip_source_seek_compute_offset(self->position, self->size, data, len, &self->error);
        if (to < 0) return -1;
        self->position = static_cast<std::uint64_t>(to);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(self->position);
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
      default:
        zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  // The operating system's error if the last failure was a read, else `fallback`.
  Error take_failure(std::string fallback) {
    if (read_failure) {
      Error e = std::move(*read_failure);
      read_failure.reset();
      return e;
    }
    return Error(std::move(fallback));
  }
};

class ZipArchive final : public ArchiveReader {
 public:
  ZipArchive(zip_t* zip, FileSource* source, std::vector<std::string> names,
             std::vector<std::uint64_t> local_headers)
      : zip_(zip),
        source_(source),
        names_(std::move(names)),
        local_headers_(std::move(local_headers)) {}
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;
  ~ZipArchive() override { zip_discard(zip_); }

  const std::vector<std::string>& names() const override { return names_; }

  Result<std::string> read(std::size_t index) override {
    const auto i = static_cast<zip_uint64_t>(index);
    zip_stat_t st;
    if (zip_stat_index(zip_, i, ZIP_FL_ENC_STRICT, &st) != 0) return fail(archive_error());
    const std::string& name = names_.at(index);
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      return fail(fmt::format("member {} is encrypted", name));
    }
    const std::uint16_t method = st.comp_method;
    if (method != ZIP_CM_STORE && method != ZIP_CM_DEFLATE) {
      return fail(fmt::format("unsupported compression method {} for member {}", method, name));
    }

    std::array<char, 4> signature;
    auto got = source_->file.read_at(local_headers_.at(index), signature);
    if (!got) return fail(std::move(got.error()));
    if (*got != signature.size() || std::string_view(signature.data(), 4) != "PK\3\4") {
      return fail(fmt::format("member {} does not start with a local file header", name));
    }

    zip_file_t* file = zip_fopen_index(zip_, i, 0);
    if (file == nullptr) return fail(archive_error());
    struct Closer {
      zip_file_t* f;
      ~Closer() { zip_fclose(f); }
    } closer{file};

    // A stored member is as large as the bytes the file holds for it, so it
    // is read straight into a buffer of its size; an inflated one may be far
    // larger than its data, and the reserve stays modest until the data
    // bears the claim out.
    std::uint64_t reserve = method == ZIP_CM_STORE
                                ? std::min({st.size, st.comp_size, source_->size})
                                : std::min({st.size, kMaxReserve, st.comp_size * kDeflateMaxRatio});

    std::string content(static_cast<std::size_t>(reserve), '\0');
    std::size_t filled = 0;   // bytes kept in `content`
    std::uint64_t total = 0;  // bytes the member really holds
    std::array<char, 16384> spill;
    for (;;) {
      // Grow by doubling while the data keeps coming, but never past what the
      // directory claims: a member larger than its claim is an error anyway,
      // so its excess is never stored.
      if (filled == content.size() && filled < st.size) {
        const std::uint64_t doubled = std::max<std::uint64_t>(2 * filled, spill.size());
        content.resize(static_cast<std::size_t>(std::min<std::uint64_t>(st.size, doubled)));
      }
      // Reading past the claimed size into a small buffer both finds the end
      // (which is when libzip compares the CRC-32) and catches a member that
      // is longer than its entry says.
      const bool full = filled == content.size();
      char* target = full ? spill.data() : content.data() + filled;
      const std::size_t room = full ? spill.size() : content.size() - filled;
      const zip_int64_t n = zip_fread(file, target, room);
      if (n < 0) return fail(source_->take_failure(zip_error_text(zip_file_get_error(file))));
      if (n == 0) break;
      if (!full) filled += static_cast<std::size_t>(n);
      total += static_cast<std::uint64_t>(n);
      // A member that inflates past its claim may go on for gigabytes: stop
      // at the first byte too many.
      if (total > st.size) {
        return fail(fmt::format("member {} holds more than the {} bytes the central directory says",
                                name, st.size));
      }
    }
    if (total != st.size) {
      return fail(fmt::format("member {} holds {} bytes, but the central directory says {}", name,
                              total, st.size));
    }
    return content;
  }

 private:
  Error archive_error() { return source_->take_failure(zip_error_text(zip_get_error(zip_))); }

  zip_t* zip_;
  FileSource* source_;  // owned by zip_
  std::vector<std::string> names_;
  std::vector<std::uint64_t> local_headers_;
};

}  // namespace

Result<std::unique_ptr<ArchiveReader>> open_zip_archive(platform::InputFile file) {
  auto size = file.size();
  if (!size) return fail(std::move(size.error()));

  auto* source = new FileSource(std::move(file), *size);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* zsource = zip_source_function_create(&FileSource::callback, source, &error);
  if (zsource == nullptr) {
    delete source;
    Error cause(zip_error_text(&error));
    zip_error_fini(&error);
    return fail(std::move(cause));
  }
  zip_t* zip = zip_open_from_source(zsource, ZIP_RDONLY, &error);
  if (zip == nullptr) {
    Error cause = source->take_failure(zip_error_text(&error));
    zip_error_fini(&error);
    zip_source_free(zsource);
    return fail(std::move(cause));
  }
  zip_error_fini(&error);

  const zip_int64_t count = zip_get_num_entries(zip, 0);
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
  for (zip_int64_t i = 0; i < count; ++i) {
    // Strict: general-purpose bit 11 decides between UTF-8 and code page 437.
    const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_STRICT);
    if (name == nullptr) {
      Error cause = source->take_failure(zip_error_text(zip_get_error(zip)));
      zip_discard(zip);
      return fail(std::move(cause));
    }
    names.emplace_back(name);
  }
  // An empty file is an empty archive to libzip, but no ZIP file at all.
  auto local_headers = local_header_offsets(source->file, source->size);
  if (!local_headers || local_headers->size() != names.size()) {
    Error cause =
        local_headers ? Error(zip_error_text(ZIP_ER_INCONS)) : std::move(local_headers.error());
    zip_discard(zip);
    return fail(std::move(cause));
  }
  return std::unique_ptr<ArchiveReader>(
      new ZipArchive(zip, source, std::move(names), std::move(*local_headers)));
}

}  // namespace tavrel::zip
