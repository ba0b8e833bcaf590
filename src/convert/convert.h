// One conversion: the settings record that the command line fills, and the
// driver that runs the steps in order. The entry parses the arguments into a
// ConvertCommand once and calls run exactly once; each step gets from the
// record only the few settings it uses.
//
//   ConvertCommand command{.ebook_path = "book.epub"};
//   if (Status done = std::move(command).run(); !done) report(done.error());
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "css/font_stacks.h"
#include "output/base_stylesheet.h"
#include "output/color_scheme.h"
#include "output/polyfill.h"

namespace tavrel {

// The defaults here are the program's: the command line shows them in its
// help and leaves them where an option is not given.
struct ConvertCommand {
  std::filesystem::path ebook_path;
  std::optional<std::filesystem::path> output_path;
  bool remove_ebook_ext = false;
  bool force = false;
  css::FontStackReplacementMode replace_serif_and_sans_serif = css::FontStackReplacementMode::IfOne;
  css::FontStackReplacementMode replace_monospace = css::FontStackReplacementMode::IfOne;
  // The base stylesheet's ten settings: fonts, sizes, margins, colours.
  output::PageSettings page;
  std::string append_head;
  std::string ebook_convert = "ebook-convert";
  bool keep_temporary_htmlz = false;
  output::TextFragmentsPolyfill text_fragments_polyfill = output::TextFragmentsPolyfill::Inline;
  // The reader's options beyond the page settings; off by default, so that
  // without them the output is what it always was.
  output::ColorScheme color_scheme = output::ColorScheme::Light;
  bool fit_small_screens = false;
  // The book stylesheet's images and fonts as data: URIs, from the HTMLZ or
  // else from the input book.
  bool inline_stylesheet_resources = false;
  // No progress line on a terminal while Calibre converts.
  bool quiet = false;
  bool toc = false;  // a table of contents after the cover
  // content-visibility on the book's blocks, so that a long book opens at once.
  bool fast_open = false;
  // The sizes the book gives its images, kept within the column.
  bool keep_image_sizes = false;
  // The book's own scripts kept in the page, and allowed to run there.
  bool keep_book_scripts = false;
  // The reading layer: the program's script, its styles and its dark theme.
  bool reader = false;
  // The most threads that read the book's members ahead of the writer (none:
  // the writer reads them all); books converted at once share the processors.
  unsigned reading_threads = 8;

  bool operator==(const ConvertCommand&) const = default;

  // The whole conversion. Fails with the first failing step's error; the
  // output file is created only by the last step.
  [[nodiscard]] Status run() &&;
};

}  // namespace tavrel
