#include "archive/required_members.h"

#include <fmt/format.h>

#include <string_view>

#include "base/path_quote.h"
#include "base/utf8.h"
#include "platform/files.h"
#include "platform/mapped_file.h"

namespace tavrel::archive {
namespace {

// A required member as text: absent, larger than `max_size` and invalid UTF-8
// are errors.
Result<std::string> read_text_member(HtmlzFiles& files, std::string_view name,
                                     std::size_t max_size = std::string::npos) {
  auto content = files.read_file(name);
  if (!content) return fail(std::move(content.error()));
  if (!*content) return fail(std::string(name) + " not found in HTMLZ");
  if ((*content)->size() > max_size) {
    return fail(fmt::format("{} in HTMLZ is larger than {} MiB ({} bytes)", name, max_size >> 20,
                            (*content)->size()));
  }
  if (auto valid = validate_utf8(**content); !valid) {
    return fail(std::move(valid.error()),
                "failed to parse " + std::string(name) + " in HTMLZ as UTF-8");
  }
  return std::move(**content);
}

constexpr std::string_view kIndexStart = "<html><head>";

// The member at `index` streamed into a new file at `path`, which is then
// mapped in its place; the archive's errors pass unchanged.
Result<platform::MappedFile> map_inflated(HtmlzFiles& files, std::size_t index,
                                          const std::filesystem::path& path) {
  const auto writing_failed = [&path] {
    return fmt::format("failed to write index.html into {}", quoted(path));
  };
  auto created = platform::OutputFile::create_new(path);
  if (!created) return fail(std::move(created.error()), writing_failed());
  if (!*created) return fail(platform::name_taken_error(), writing_failed());
  platform::OutputFile& file = **created;
  bool write_failed = false;
  Status read = files.read_in_pieces(index, [&](std::string_view piece) {
    Status written = file.write_all(piece);
    write_failed = !written;
    return written;
  });
  if (!read && write_failed) return fail(std::move(read.error()), writing_failed());
  if (!read) return fail(std::move(read.error()));
  if (Status closed = file.close(); !closed)
    return fail(std::move(closed.error()), writing_failed());
  auto mapped = platform::MappedFile::open_temporary(path);
  if (!mapped)
    return fail(std::move(mapped.error()),
                fmt::format("failed to map index.html from {}", quoted(path)));
  return mapped;
}

Result<IndexHtml> read_index_html(HtmlzFiles& files, const std::optional<LargeIndexHtml>& large) {
  const std::optional<std::size_t> index = files.index_of("index.html");
  if (large && index && files.claimed_size(*index) > large->held_up_to) {
    auto mapped = map_inflated(files, *index, large->file);
    if (!mapped) return fail(std::move(mapped.error()));
    IndexHtml html(std::move(*mapped));
    if (!html.text().starts_with(kIndexStart))
      return fail("index.html in HTMLZ does not start with <html><head>");
    return html;
  }
  auto content = files.read_file("index.html");
  if (!content) return fail(std::move(content.error()));
  if (!*content) return fail("index.html not found in HTMLZ");
  if (!std::string_view(**content).starts_with(kIndexStart)) {
    return fail("index.html in HTMLZ does not start with <html><head>");
  }
  return IndexHtml(std::move(**content));
}

}  // namespace

Result<RequiredMembers> load_required_members(HtmlzFiles& files,
                                              const std::optional<LargeIndexHtml>& large) {
  RequiredMembers members;

  auto index = read_index_html(files, large);
  if (!index) return fail(std::move(index.error()));
  members.index_html = std::move(*index);

  auto style = read_text_member(files, "style.css");
  if (!style) return fail(std::move(style.error()));
  members.style_css = std::move(*style);

  auto metadata = read_text_member(files, "metadata.opf", kMaxMetadataOpfSize);
  if (!metadata) return fail(std::move(metadata.error()));
  members.metadata_opf = std::move(*metadata);
  return members;
}

}  // namespace tavrel::archive
