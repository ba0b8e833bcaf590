// The copy is edited in libzip's own way: the archive is opened from a buffer
// source that libzip writes the new archive into when it is closed, entries
// that are not changed being copied as stored. No file is touched here.
#include "zip/archive_copy.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>

namespace tavrel::zip {
namespace {

std::string error_text(zip_error_t* error) { return zip_error_strerror(error); }

zip_source_t* held_source(zip_t* zip, std::deque<std::string>& held, std::string content) {
  held.push_back(std::move(content));
  return zip_source_buffer(zip, held.back().data(), held.back().size(), 0);
}

}  // namespace

struct ArchiveCopy::State {
  zip_source_t* source = nullptr;
  zip_t* zip = nullptr;
  // The contents of replaced and added members, which libzip reads only when
  // the archive is written.
  std::deque<std::string> held;

  ~State() {
    if (zip != nullptr) zip_discard(zip);
    if (source != nullptr) zip_source_free(source);
  }
  Failure archive_error() const { return fail(zip_strerror(zip)); }
};

ArchiveCopy::ArchiveCopy(std::unique_ptr<State> state, std::vector<StoredName> names)
    : state_(std::move(state)), names_(std::move(names)) {}
ArchiveCopy::ArchiveCopy(ArchiveCopy&&) noexcept = default;
ArchiveCopy& ArchiveCopy::operator=(ArchiveCopy&&) noexcept = default;
ArchiveCopy::~ArchiveCopy() = default;

Result<ArchiveCopy> ArchiveCopy::open(std::string bytes) {
  auto state = std::make_unique<State>();
  // libzip's to own and free: once the new archive is written into the
  // source, the old data goes (whatever the flag says).
  // (libzip keeps no data of length 0: then there is nothing to hand over.)
  const std::size_t size = bytes.size();
  void* data = size == 0 ? nullptr : std::malloc(size);
  if (size != 0 && data == nullptr) throw std::bad_alloc();
  if (size != 0) std::memcpy(data, bytes.data(), size);
  std::string().swap(bytes);
  zip_error_t error;
  zip_error_init(&error);
  state->source = zip_source_buffer_create(data, size, size == 0 ? 0 : 1, &error);
  if (state->source == nullptr) {
    std::free(data);
    std::string text = error_text(&error);
    zip_error_fini(&error);
    return fail(std::move(text));
  }
  state->zip = zip_open_from_source(state->source, 0, &error);
  if (state->zip == nullptr) {
    std::string text = error_text(&error);
    zip_error_fini(&error);
    return fail(std::move(text));
  }
  // The archive has taken the source; a reference of our own reads the new
  // archive back once libzip has written it.
  zip_source_keep(state->source);
  zip_error_fini(&error);
  std::vector<StoredName> names;
  const zip_int64_t count = zip_get_num_entries(state->zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    StoredName name;
    if (const char* text = zip_get_name(state->zip, index, ZIP_FL_ENC_RAW)) name.raw = text;
    if (const char* text = zip_get_name(state->zip, index, ZIP_FL_ENC_STRICT)) name.strict = text;
    if (const char* text = zip_get_name(state->zip, index, ZIP_FL_ENC_GUESS)) name.name = text;
    names.push_back(std::move(name));
  }
  return ArchiveCopy(std::move(state), std::move(names));
}

Result<std::string> ArchiveCopy::read(std::size_t index) {
  zip_stat_t st;
  if (zip_stat_index(state_->zip, index, 0, &st) != 0) return state_->archive_error();
  zip_file_t* file = zip_fopen_index(state_->zip, index, 0);
  if (file == nullptr) return state_->archive_error();
  std::string content;
  char buffer[65536];
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) {
      std::string text = zip_file_strerror(file);
      zip_fclose(file);
      return fail(std::move(text));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  zip_fclose(file);
  return content;
}

Result<std::size_t> ArchiveCopy::rename(std::size_t index, const std::string& name) {
  // A new entry in place of the old one: libzip takes a name equal to the
  // one it reads there (UTF-8 stored without its flag) for no change, and
  // would write the entry unflagged again.
  auto content = read(index);
  if (!content) return fail(std::move(content.error()));
  if (zip_delete(state_->zip, index) != 0) return state_->archive_error();
  return add(name, std::move(*content));
}

Status ArchiveCopy::replace(std::size_t index, std::string content) {
  zip_source_t* source = held_source(state_->zip, state_->held, std::move(content));
  if (source == nullptr) return state_->archive_error();
  if (zip_file_replace(state_->zip, index, source, 0) != 0) {
    zip_source_free(source);
    return state_->archive_error();
  }
  return {};
}

Result<std::size_t> ArchiveCopy::add(const std::string& name, std::string content) {
  zip_source_t* source = held_source(state_->zip, state_->held, std::move(content));
  if (source == nullptr) return state_->archive_error();
  const zip_int64_t index = zip_file_add(state_->zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return state_->archive_error();
  }
  return static_cast<std::size_t>(index);
}

Result<std::string> ArchiveCopy::write() {
  if (zip_close(state_->zip) != 0) return state_->archive_error();
  state_->zip = nullptr;
  zip_source_t* source = state_->source;
  if (zip_source_open(source) != 0) return fail(zip_error_strerror(zip_source_error(source)));
  std::string out;
  char buffer[65536];
  for (;;) {
    const zip_int64_t n = zip_source_read(source, buffer, sizeof buffer);
    if (n < 0) {
      std::string text = zip_error_strerror(zip_source_error(source));
      zip_source_close(source);
      return fail(std::move(text));
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  zip_source_close(source);
  return out;
}

}  // namespace tavrel::zip
