#include "input/reading_key.h"

#include "base/sha256.h"
#include "input/epub_package.h"
#include "xml/xml_tree.h"

namespace tavrel::input {
namespace {

std::string cut(std::string text) {
  if (text.size() <= kMaxKeyIdentifier) return text;
  std::size_t end = kMaxKeyIdentifier;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

std::string reading_key(const std::optional<std::string>& book_identifier,
                        std::string_view metadata_opf, std::string_view file_name,
                        std::uint64_t size) {
  if (book_identifier) return cut(*book_identifier);
  if (auto document = xml::XmlDocument::parse(metadata_opf)) {
    if (auto kept = package_identifier(document->root(), {"calibre", "uuid"}))
      return cut(std::move(*kept));
  }
  std::string named(file_name);
  named += '\n';
  named += std::to_string(size);
  return "file:" + hex_text(sha256(named)).substr(0, 16);
}

}  // namespace tavrel::input
