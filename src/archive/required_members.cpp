/*
 * Each member passes the same gates in turn: a read error is passed on, absence becomes an error
 * of its own, and only then is the content checked and moved out into the result. The two text
 * members share a helper for this, while index.html is tested in place because it needs a fixed
 * beginning and not valid UTF-8.
 */
#include "archive/required_members.h"

#include <fmt/format.h>

#include <string_view>

#include "base/utf8.h"

namespace tavrel::archive {
namespace {

// A required member as text: absent, larger than `max_size` and invalid UTF-8
// are errors.
Result<std::string> read_text_member(HtmlzFiles& files, std::string_view name,
                                     std::size_t max_size = std::string::npos) {
  auto content = files.read_file(name);
  if (!content) return fail(std::move(content.error()));
  if (!*content) return fail(std::string(name) + " not found in HTMLZ");
  // The default limit, npos, lets any size through. With 16 << 20, a member of 16777216 bytes
  // passes and one of 16777217 is refused before the UTF-8 scan.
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

}  // namespace

Result<RequiredMembers> load_required_members(HtmlzFiles& files) {
  RequiredMembers members;

  auto index = files.read_file("index.html");
  if (!index) return fail(std::move(index.error()));
  if (!*index) return fail("index.html not found in HTMLZ");
  // The match is byte for byte, so an empty member, a leading space or a doctype fails.
  if (!std::string_view(**index).starts_with("<html><head>")) {
    return fail("index.html in HTMLZ does not start with <html><head>");
  }
  members.index_html = std::move(**index);

  auto style = read_text_member(files, "style.css");
  if (!style) return fail(std::move(style.error()));
  members.style_css = std::move(*style);

  auto metadata = read_text_member(files, "metadata.opf", kMaxMetadataOpfSize);
  if (!metadata) return fail(std::move(metadata.error()));
  members.metadata_opf = std::move(*metadata);
  return members;
}

}  // namespace tavrel::archive
