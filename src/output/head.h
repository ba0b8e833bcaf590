// The head text that the program puts in front of the book: the header
// comment recording where the file came from and what the conversion found,
// the security policy, viewport and referrer elements, the <style> element
// with the base and the book stylesheet, the program's scripts (the
// polyfill) and the user's extra head HTML. The policy lets those scripts
// run, and the inline ones of the extra head, each by its hash, and no
// other, unless the book's are kept. The driver builds it in memory but for the book
// stylesheet, which may embed its resources and so streams: the rewrite of
// index.html writes the text before it, the stylesheet and the text after it
// right after the head start tag.
//
//   const HeadText head = assemble_head({.ebook_path = path, .input_size = size, ...});
//   out.write(head.before_stylesheet);
//   write_style_text(out, book_stylesheet);
//   out.write(head.after_stylesheet);
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "css/font_stacks.h"
#include "output/base_stylesheet.h"
#include "output/book_scripts.h"
#include "output/polyfill.h"

namespace tavrel::output {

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
  // What the reader's options add after the book stylesheet (colour scheme,
  // small screens); empty unless one is given.
  std::string_view reader_styles = {};
  // What was repaired in the copy of the book that Calibre converted, one
  // line each; empty when it converted the book itself.
  std::vector<std::string> repairs = {};
  // The members of the input book that the stylesheet names and that could
  // not be used (a font it encrypts), "{name}: {why}" each; empty for most.
  std::vector<std::string> left_out = {};
  // How the base stylesheet sizes images (--keep-image-sizes).
  ImageSizes image_sizes = ImageSizes::Natural;
  // With --toc, where the table of contents came from; empty without.
  std::string contents_note = {};
  // The book's scripts that the rewrite drops, or keeps with
  // --keep-book-scripts, which the security policy then lets run.
  BookScripts book_scripts = {};
  // With --reader, the dark theme's <style> element, which follows the
  // <style> element, and the text of the reader's script, which runs as the
  // parser meets it, after the polyfill; empty without.
  std::string_view theme_element = {};
  std::string_view reader_script = {};
};

// The head text on either side of the book stylesheet.
struct HeadText {
  std::string before_stylesheet;  // from the header comment to the base stylesheet
  std::string after_stylesheet;   // from the reader styles to the extra head
};

// Every outside text in the header comment has its comment terminators broken
// up, so the comment ends only at its own "\n-->\n", and the reader styles,
// which copy the book's, have their "</style" escaped, so the <style>
// element ends only at its own end tag (the book stylesheet between the two
// parts needs the same, from write_style_text). The page settings and the
// extra head are the user's own and go in unchanged.
HeadText assemble_head(const HeadInputs& inputs);

}  // namespace tavrel::output
