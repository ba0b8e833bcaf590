// The cover lookup on arbitrary metadata.opf text, over an in-memory archive
// with a few members: it fails cleanly or yields a cover whose reference and
// bytes are both present or both absent, the bytes being the member's.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "book_archive.h"
#include "rewrite/cover.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view opf(reinterpret_cast<const char*>(data), size);
  archive::HtmlzFiles files(fuzz::book_archive());
  auto cover = rewrite::load_cover(opf, files);
  if (!cover) return 0;
  if (cover->cover_href.has_value() != cover->cover_bytes.has_value()) std::abort();
  if (cover->cover_href) {
    archive::HtmlzFiles again(fuzz::book_archive());
    auto bytes = again.read_file(*cover->cover_href);
    if (!bytes || !bytes->has_value() || **bytes != *cover->cover_bytes) std::abort();
  }
  return 0;
}
