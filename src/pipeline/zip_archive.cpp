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

#include "base/path_quote.h"
#include "pipeline/archive_reader.h"
#include "platform/files.h"

namespace tavrel::pipeline {
namespace {

// At most this much is reserved up front for one member, whatever its
// directory entry claims; beyond it the buffer grows as data arrives.
constexpr std::uint64_t kMaxReserve = 64ull << 20;
// The highest expansion that DEFLATE can reach.
constexpr std::uint64_t kDeflateMaxRatio = 1032;

std::string zip_error_text(zip_error_t* error) { return zip_error_strerror(error); }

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
  ZipArchive(zip_t* zip, FileSource* source, std::vector<std::string> names)
      : zip_(zip), source_(source), names_(std::move(names)) {}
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

    zip_file_t* file = zip_fopen_index(zip_, i, 0);
    if (file == nullptr) return fail(archive_error());
    struct Closer {
      zip_file_t* f;
      ~Closer() { zip_fclose(f); }
    } closer{file};

    std::uint64_t reserve = std::min(st.size, kMaxReserve);
    const std::uint64_t plausible =
        method == ZIP_CM_STORE ? st.comp_size : st.comp_size * kDeflateMaxRatio;
    reserve = std::min(reserve, plausible);

    std::string content(static_cast<std::size_t>(reserve), '\0');
    std::size_t filled = 0;
    std::array<char, 16384> spill;
    for (;;) {
      // Reading past the claimed size into a small buffer both finds the end
      // (which is when libzip compares the CRC-32) and catches a member that
      // is longer than its entry says.
      const bool full = filled == content.size();
      char* target = full ? spill.data() : content.data() + filled;
      const std::size_t room = full ? spill.size() : content.size() - filled;
      const zip_int64_t n = zip_fread(file, target, room);
      if (n < 0) return fail(source_->take_failure(zip_error_text(zip_file_get_error(file))));
      if (n == 0) break;
      if (full) {
        content.append(spill.data(), static_cast<std::size_t>(n));
        // Growing by the string's own policy keeps appends amortised.
        content.resize(content.capacity());
      }
      filled += static_cast<std::size_t>(n);
    }
    content.resize(filled);
    return content;
  }

 private:
  Error archive_error() { return source_->take_failure(zip_error_text(zip_get_error(zip_))); }

  zip_t* zip_;
  FileSource* source_;  // owned by zip_
  std::vector<std::string> names_;
};

}  // namespace

Result<std::unique_ptr<ArchiveReader>> open_zip_archive(const std::filesystem::path& path) {
  const std::string parse_failed =
      fmt::format("failed to read the HTMLZ file at {} or parse it as a ZIP file", quoted(path));

  auto file = platform::InputFile::open(path);
  if (!file) {
    return fail(std::move(file.error()),
                fmt::format("ebook-convert succeeded, but the HTMLZ file at {} could not be opened",
                            quoted(path)));
  }
  auto size = file->size();
  if (!size) return fail(std::move(size.error()), parse_failed);

  auto* source = new FileSource(std::move(*file), *size);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* zsource = zip_source_function_create(&FileSource::callback, source, &error);
  if (zsource == nullptr) {
    delete source;
    Error cause(zip_error_text(&error));
    zip_error_fini(&error);
    return fail(std::move(cause), parse_failed);
  }
  zip_t* zip = zip_open_from_source(zsource, ZIP_RDONLY, &error);
  if (zip == nullptr) {
    Error cause = source->take_failure(zip_error_text(&error));
    zip_error_fini(&error);
    zip_source_free(zsource);
    return fail(std::move(cause), parse_failed);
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
      return fail(std::move(cause), parse_failed);
    }
    names.emplace_back(name);
  }
  return std::unique_ptr<ArchiveReader>(new ZipArchive(zip, source, std::move(names)));
}

}  // namespace tavrel::pipeline
