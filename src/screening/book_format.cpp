#include "screening/book_format.h"

#include <cstdint>

#include "screening/palmdb.h"

namespace tavrel::screening {
namespace {

constexpr std::string_view kZipLocalHeader = "PK\x03\x04";
constexpr std::size_t kZipHeaderSize = 30;
constexpr std::string_view kEpubType = "application/epub+zip";
constexpr std::string_view kOdtType = "application/vnd.oasis.opendocument.text";
constexpr std::string_view kContentTypes = "[Content_Types].xml";
constexpr std::string_view kWordFolder = "word/";
constexpr std::string_view kContainer = "META-INF/container.xml";

std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// A ZIP member's local header at `at`: its name and where its data starts,
// with the size stored there (0 where a data descriptor follows instead).
struct LocalMember {
  std::string_view name;
  std::size_t data = 0;
  std::size_t compressed = 0;
  bool stored = false;
};

std::optional<LocalMember> local_member(std::string_view block, std::size_t at) {
  if (at + kZipHeaderSize > block.size() || block.substr(at, 4) != kZipLocalHeader)
    return std::nullopt;
  const std::size_t name_size = little_endian(block, at + 26, 2);
  const std::size_t extra_size = little_endian(block, at + 28, 2);
  const std::size_t name_start = at + kZipHeaderSize;
  if (name_start + name_size > block.size()) return std::nullopt;
  return LocalMember{.name = block.substr(name_start, name_size),
                     .data = name_start + name_size + extra_size,
                     .compressed = little_endian(block, at + 18, 4),
                     .stored = little_endian(block, at + 8, 2) == 0};
}

std::optional<std::string_view> zip_format(std::string_view block) {
  const auto first = local_member(block, 0);
  if (!first) return std::nullopt;
  if (first->name == "mimetype" && first->stored) {
    const std::string_view type =
        block.substr(std::min(first->data, block.size()), first->compressed);
    if (type == kEpubType) return "epub";
    if (type == kOdtType) return "odt";
    return std::nullopt;
  }
  // An EPUB without its mimetype first (Calibre's own quick-start guide is
  // one) shows its container; Word writes [Content_Types].xml first and
  // word/ after it, as Excel (xl/) and PowerPoint (ppt/) write theirs.
  const bool office = first->name == kContentTypes;
  for (auto member = first; member;) {
    if (member->name == kContainer) return "epub";
    if (office && member->name.starts_with(kWordFolder)) return "docx";
    if (member->compressed == 0) break;  // the size is in a descriptor after the data
    member = local_member(block, member->data + member->compressed);
  }
  if (office && block.find(kWordFolder) != std::string_view::npos) return "docx";
  return std::nullopt;
}

std::optional<std::string_view> mobi_format(std::string_view block) {
  // The PalmDB header, then the record list, whose first entry starts with
  // the first record's offset; that record holds the PalmDOC header of 16
  // bytes and the MOBI header, whose format version stands at its offset 20.
  constexpr std::size_t kVersionInRecord = 16 + 20;
  const std::size_t record = big_endian(block.substr(kPalmDbHeaderSize, 4));
  if (record + kVersionInRecord + 4 <= block.size() && block.substr(record + 16, 4) == "MOBI" &&
      big_endian(block.substr(record + kVersionInRecord, 4)) == 8)
    return "azw3";
  return "mobi";
}

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The root element of an XML document is FictionBook (in any namespace
// prefix), past the declaration, comments and processing instructions.
bool is_fiction_book(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  for (;;) {
    while (!text.empty() && is_xml_space(text.front())) text.remove_prefix(1);
    std::string_view end_mark;
    if (text.starts_with("<?")) {
      end_mark = "?>";
    } else if (text.starts_with("<!--")) {
      end_mark = "-->";
    } else if (text.starts_with("<!DOCTYPE")) {
      end_mark = ">";
    } else {
      break;
    }
    const std::size_t end = text.find(end_mark);
    if (end == std::string_view::npos) return false;
    text.remove_prefix(end + end_mark.size());
  }
  if (!text.starts_with('<')) return false;
  std::size_t name_end = 1;
  while (name_end < text.size() && !is_xml_space(text[name_end]) && text[name_end] != '>' &&
         text[name_end] != '/')
    ++name_end;
  std::string_view name = text.substr(1, name_end - 1);
  if (const std::size_t colon = name.find(':'); colon != std::string_view::npos)
    name.remove_prefix(colon + 1);
  return name == "FictionBook";
}

}  // namespace

std::optional<std::string_view> extension_from_content(
    std::span<const char, kFirstBlockSize> first_block) {
  const std::string_view block(first_block.data(), first_block.size());
  if (block.starts_with(kZipLocalHeader)) return zip_format(block);
  if (is_mobi(first_block)) return mobi_format(block);
  if (is_fiction_book(block)) return "fb2";
  return std::nullopt;
}

bool has_extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  return dot != std::string_view::npos && dot > 0;
}

}  // namespace tavrel::screening
