// The head text that the program puts in front of the book: the header
// comment recording where the file came from and what the conversion found,
// the security policy, viewport and referrer elements, the <style> element
// with the base and the book stylesheet, the polyfill script and the user's
// extra head HTML. The driver builds it in memory, then hands it to the
// rewrite of index.html, which puts it right after the head start tag.
//
//   const std::string head = assemble_head({.ebook_path = path, .input_size = size, ...});
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

#include "css/font_stacks.h"
#include "output/base_stylesheet.h"
#include "output/polyfill.h"

namespace tavrel::output {

// The security policy of every output, the same whatever the polyfill mode.
inline constexpr std::string_view kSecurityPolicy =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"\n"
    "    default-src 'none';\n"
    "    font-src 'self' data:;\n"
    "    img-src 'self' data:;\n"
    "    style-src 'unsafe-inline';\n"
    "    media-src 'self' data:;\n"
    "    script-src 'unsafe-inline' data:;\n"
    "    object-src 'self' data:;\n"
    "\">";

struct HeadInputs {
  const std::filesystem::path& ebook_path;  // its file name goes in the comment
  std::string_view append_head;             // the user's extra head HTML
  TextFragmentsPolyfill text_fragments_polyfill;
  const PageSettings& page;
  std::uint64_t input_size;
  std::string_view calibre_stdout;  // raw bytes
  std::string_view calibre_stderr;  // raw bytes
  std::string_view metadata_opf;    // text
  const std::unordered_set<std::string>& unreferenced;
  const std::unordered_set<std::string>& missing;
  const css::FontStacks& font_stacks;
  std::string_view book_stylesheet;  // the rewritten stylesheet
  // What the reader's options add after the book stylesheet (colour scheme,
  // small screens); empty unless one is given.
  std::string_view reader_styles = {};
  // How the base stylesheet sizes images (--keep-image-sizes).
  ImageSizes image_sizes = ImageSizes::Natural;
  // With --toc, where the table of contents came from; empty without.
  std::string contents_note = {};
};

// Every outside text in the header comment has its comment terminators broken
// up, so the comment ends only at its own "\n-->\n", and the book stylesheet
// has its "</style" escaped, so the <style> element ends only at its own end
// tag. The page settings and the extra head are the user's own and go in
// unchanged.
std::string assemble_head(const HeadInputs& inputs);

}  // namespace tavrel::output
