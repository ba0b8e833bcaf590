#include "library/book_card.h"

#include <algorithm>
#include <array>
#include <span>

#include "datauri/data_uri.h"
#include "image/thumbnail.h"
#include "input/language_tag.h"
#include "input/package_xml.h"
#include "output/format.h"
#include "output/head.h"
#include "platform/files.h"
#include "platform/path_text.h"

namespace tavrel::library {
namespace {

// The cover's markup up to the first bytes of its data: URI.
const std::string kCoverStart = std::string(output::kCoverImageStart) + "data:";
constexpr std::string_view kBase64Mark = ";base64,";

// The metadata block of the header comment without its indent of two tabs.
std::string metadata_text(std::string_view start) {
  const std::size_t comment_end = start.find("\n-->\n");
  const std::size_t from = start.find(output::kMetadataHeading);
  if (from == std::string_view::npos || from > comment_end) return {};
  const std::size_t begin = from + output::kMetadataHeading.size();
  const std::size_t end = start.find(output::kDiscardedHeading, begin);
  if (end == std::string_view::npos || end > comment_end) return {};
  std::string text;
  std::string_view block = start.substr(begin, end - begin);
  while (!block.empty()) {
    const std::size_t line_end = block.find('\n');
    std::string_view line = block.substr(0, line_end);
    for (int i = 0; i < 2 && line.starts_with('\t'); ++i) line.remove_prefix(1);
    text.append(line);
    if (line_end == std::string_view::npos) break;
    text += '\n';
    block.remove_prefix(line_end + 1);
  }
  return text;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Gathers six bits per character and writes three bytes after every fourth. "TWE=" stops at the
// "=" with count 3 and 18 bits held: bits >> 10 is 77 ('M') and (bits >> 2) & 0xFF is 97 ('a').
std::string base64_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const int value = base64_value(c);
    // The first character outside the alphabet, such as "=" or a line break, ends the data; what
    // came before it is kept.
    if (value < 0) break;
    bits = (bits << 6) | static_cast<unsigned>(value);
    if (++count == 4) {
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>((bits >> 8) & 0xFF);
      out += static_cast<char>(bits & 0xFF);
      bits = 0;
      count = 0;
    }
  }
  // Two characters left over carry 12 bits, one byte and 4 bits of filler; three carry 18, two
  // bytes and 2 of filler. A single one has too few bits for a byte and is dropped.
  if (count == 2) out += static_cast<char>(bits >> 4);
  if (count == 3) {
    out += static_cast<char>(bits >> 10);
    out += static_cast<char>((bits >> 2) & 0xFF);
  }
  return out;
}

// The cover that the output embeds first in its body, as bytes.
std::string cover_bytes(std::string_view start) {
  const std::size_t from = start.find(kCoverStart);
  if (from == std::string_view::npos) return {};
  const std::size_t uri = from + kCoverStart.size();
  // A cover cut off by the read limit has no closing quote and gives no bytes, rather than half a
  // picture.
  const std::size_t end = start.find('"', uri);
  if (end == std::string_view::npos) return {};
  const std::string_view data = start.substr(uri, end - uri);
  const std::size_t mark = data.find(kBase64Mark);
  if (mark == std::string_view::npos) return {};
  return base64_decoded(data.substr(mark + kBase64Mark.size()));
}

// The language that the output's <html> start tag names, right after the
// document type line; empty when it names none that is well-formed.
std::string document_language(std::string_view start) {
  constexpr std::string_view kLang = "<html lang=\"";
  if (!start.starts_with(output::kDoctypeLine)) return {};
  start.remove_prefix(output::kDoctypeLine.size());
  if (!start.starts_with(kLang)) return {};
  start.remove_prefix(kLang.size());
  const std::string_view tag = start.substr(0, start.find('"'));
  return input::is_well_formed_language_tag(tag) ? std::string(tag) : std::string();
}

std::string joined_names(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // With three names, i = 1 adds ", " and i = 2, the last, adds " and ".
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

}  // namespace

BookCard book_card(std::string_view start, std::string_view fallback_title) {
  BookCard card;
  if (auto package = input::PackageXml::parse(metadata_text(start))) {
    card.title = package->title();
    card.authors = joined_names(package->creators());
  }
  if (card.title.empty()) card.title = std::string(fallback_title);
  card.language = document_language(start);
  if (auto small = image::thumbnail(cover_bytes(start), kThumbnailWidth, kThumbnailHeight))
    card.thumbnail = datauri::data_uri("image/jpeg", *small);
  return card;
}

namespace {

// Whether `start` holds all that a card needs: the cover, whole, or the
// start of a body that begins with no cover.
bool enough(std::string_view start) {
  const std::size_t cover = start.find(kCoverStart);
  if (cover != std::string_view::npos)
    return start.find('"', cover + kCoverStart.size()) != std::string_view::npos;
  // After the header comment, which may quote a "<body" of Calibre's log.
  const std::size_t comment_end = start.find("\n-->\n");
  if (comment_end == std::string_view::npos) return false;
  const std::size_t body = start.find("<body", comment_end);
  if (body == std::string_view::npos) return false;
  const std::size_t tag_end = start.find('>', body);
  // At least kCoverStart.size() + 2 bytes must follow the tag, so that a cover starting up to two
  // bytes after it would have been found whole by the first search. A shorter tail might end
  // inside kCoverStart and pass for a body without a cover.
  return tag_end != std::string_view::npos && start.size() > tag_end + 1 + kCoverStart.size() + 1;
}

}  // namespace

Result<BookCard> read_book_card(const std::filesystem::path& output) {
  auto file = platform::InputFile::open(output);
  if (!file) return fail(std::move(file.error()));
  auto size = file->size();
  if (!size) return fail(std::move(size.error()));
  // The minimum is taken in 64 bits before the cast, so a huge file size cannot wrap.
  const std::size_t most = static_cast<std::size_t>(std::min<std::uint64_t>(*size, kCardReadLimit));
  // The head and the cover come first: read only as far as they go, in
  // pieces that double.
  std::string start;
  // Pieces end at 256 KiB, 512 KiB, 1 MiB and so on up to `most`. Doubling also bounds the work of
  // enough(), which searches from the beginning each time.
  for (std::size_t want = std::min<std::size_t>(most, 256u << 10);;
       want = std::min(most, want * 2)) {
    const std::size_t had = start.size();
    // Grow to the wanted size, read behind what is there, then cut back to what arrived; after a
    // short read the next round goes on from the true end.
    start.resize(want);
    auto read = file->read_at(had, std::span(start).subspan(had));
    if (!read) return fail(std::move(read.error()));
    start.resize(had + *read);
    // A read of nothing must end the loop too: a file that shrank after its size was taken would
    // never reach `most`.
    if (start.size() >= most || *read == 0 || enough(start)) break;
  }
  return book_card(start, platform::path_to_bytes(output.filename()));
}

}  // namespace tavrel::library
