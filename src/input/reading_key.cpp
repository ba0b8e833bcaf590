/*
 * Picks one text to know a book by and shortens it to a bounded key. The sources are tried in
 * order and the first that yields an identifier ends the search; both lists of identifiers go
 * through the same choice in chosen, and only the second leaves out schemes.
 */
#include "input/reading_key.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "base/ascii.h"
#include "base/sha256.h"
#include "xml/xml_tree.h"

namespace tavrel::input {
namespace {

// The unique identifier, else the first, of those not of a scheme in `skip`.
std::optional<std::string_view> chosen(const std::vector<BookIdentifier>& identifiers,
                                       std::initializer_list<std::string_view> skip) {
  std::optional<std::string_view> first;
  for (const BookIdentifier& id : identifiers) {
    if (id.scheme && std::any_of(skip.begin(), skip.end(), [&](std::string_view scheme) {
          return equals_ignoring_case(*id.scheme, scheme);
        }))
      continue;
    const std::string_view text = trim_html_space(id.text);
    if (text.empty()) continue;
    if (id.unique) return text;
    // Held back rather than returned, since a unique identifier may still follow.
    if (!first) first = text;
  }
  return first;
}

std::string cut(std::string_view text) {
  if (text.size() <= kMaxKeyIdentifier) return std::string(text);
  // text[end] is the first byte left out; while it continues a UTF-8 character, the cut moves
  // back. With a two-byte character at bytes 199 and 200, the key ends after 199 bytes.
  std::size_t end = kMaxKeyIdentifier;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

}  // namespace

std::string reading_key(const std::vector<BookIdentifier>& book_identifiers,
                        std::string_view metadata_opf, std::string_view file_name,
                        std::uint64_t size) {
  if (auto own = chosen(book_identifiers, {})) return cut(*own);
  if (auto document = xml::XmlDocument::parse(metadata_opf)) {
    const std::vector<BookIdentifier> kept = package_identifiers(document->root());
    if (auto id = chosen(kept, {"calibre", "uuid"})) return cut(*id);
  }
  std::string named(file_name);
  named += '\n';
  named += std::to_string(size);
  return "file:" + hex_text(sha256(named)).substr(0, 16);
}

}  // namespace tavrel::input
