/*
 * Serves archive members by name or by index and keeps track of which were used. The constructor
 * maps names to indexes and starts with the non-directory names as unreferenced. A successful
 * read_file or read_in_pieces, or a note_reference that finds its name, takes the name out of that
 * set; read_file and note_reference put a name they cannot find into the missing set. The const
 * reads by index change neither set, so a caller that uses them has to record the use separately.
 */
#include "archive/htmlz_files.h"

#include "zip/read_window.h"

namespace tavrel::archive {

HtmlzFiles::HtmlzFiles(std::unique_ptr<zip::ArchiveReader> archive) : archive_(std::move(archive)) {
  const auto& names = archive_->names();
  index_by_name_.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    // The last entry of a duplicated name is the one a lookup finds, as
    // for Calibre, which reads an archive with Python's zipfile.
    index_by_name_.insert_or_assign(name, i);
    // Directory entries stay findable by name but are not counted as unreferenced: "images/" gets
    // an index and no place in the set.
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) continue;
    unreferenced_.insert(name);
  }
}

Result<std::optional<std::string>> HtmlzFiles::read_file(std::string_view name) {
  const std::string key(name);
  const auto it = index_by_name_.find(key);
  if (it == index_by_name_.end()) {
    missing_.insert(key);
    return std::optional<std::string>();
  }
  auto content = archive_->read(it->second);
  // A failed read leaves before the erase, so the member stays unreferenced; having been found, it
  // is not recorded as missing either.
  if (!content) return fail(std::move(content.error()));
  unreferenced_.erase(key);
  return std::optional<std::string>(std::move(*content));
}

bool HtmlzFiles::contains(std::string_view name) const {
  return index_by_name_.contains(std::string(name));
}

Result<std::optional<std::string>> HtmlzFiles::read_file_if_present(std::string_view name) {
  if (!contains(name)) return std::optional<std::string>();
  return read_file(name);
}

std::optional<std::size_t> HtmlzFiles::index_of(std::string_view name) const {
  const auto it = index_by_name_.find(std::string(name));
  if (it == index_by_name_.end()) return std::nullopt;
  return it->second;
}

Result<std::string> HtmlzFiles::read_at_index(std::size_t index) const {
  return archive_->read(index);
}

Result<std::string> HtmlzFiles::read_ahead(std::size_t index) const {
  auto content = archive_->read(index);
  // Comes after the read, which needs the window, and runs for a failed read as well.
  zip::thread_read_window().release();
  return content;
}

Result<std::string> HtmlzFiles::read_start_at_index(std::size_t index, std::size_t limit) const {
  return archive_->read_start(index, limit);
}

std::uint64_t HtmlzFiles::claimed_size(std::size_t index) const {
  return archive_->claimed_size(index);
}

std::uint64_t HtmlzFiles::claimed_read_footprint(std::size_t index) const {
  return archive_->claimed_size(index) + archive_->claimed_read_extra(index);
}

Status HtmlzFiles::read_in_pieces(std::size_t index, const zip::ArchiveReader::Piece& out) {
  if (Status read = archive_->read_in_pieces(index, out); !read) return read;
  // The set holds names, not indexes, so reading one of several entries with the same name marks
  // that name as referenced.
  unreferenced_.erase(archive_->names().at(index));
  return {};
}

void HtmlzFiles::discard(std::string_view name) const {
  const std::string key(name);
  // Protects only names announced before this call; a read_later that follows the discard comes
  // too late.
  if (read_later_.contains(key)) return;
  if (const auto it = index_by_name_.find(key); it != index_by_name_.end()) {
    archive_->discard(it->second);
  }
}

void HtmlzFiles::read_later(std::string_view name) { read_later_.emplace(name); }

void HtmlzFiles::record_missing(std::string_view name) { missing_.emplace(name); }

bool HtmlzFiles::note_reference(std::string_view name) {
  std::string key(name);
  if (!index_by_name_.contains(key)) {
    missing_.insert(std::move(key));
    return false;
  }
  unreferenced_.erase(key);
  return true;
}

}  // namespace tavrel::archive
