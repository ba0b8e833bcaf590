// The book's own table of contents, for --toc: the toc nav of an EPUB 3
// navigation document, else the NCX of an EPUB 2, and where its targets lie
// in the index.html that Calibre merged from the spine's documents. Calibre
// gives every element with an id a new one there, in order, so a target is
// found by its position among the elements with an id: counted in the
// spine's documents here, found by the first pass over index.html, and
// trusted only when index.html has exactly as many such elements.
//
//   if (auto navigation = plan_book_navigation(*package, input_book))
//     plan = plan_index_rewrite(index_html, files, cover, true, &*navigation);
#pragma once

#include <optional>

#include "contents/table_of_contents.h"
#include "input/epub_package.h"
#include "input/input_book.h"

namespace tavrel::contents {

// Nothing when the book has no navigation that can be read, or none of its
// entries points into the spine.
std::optional<NavigationPlan> plan_book_navigation(const input::EpubPackage& package,
                                                   input::InputBook& book);

}  // namespace tavrel::contents
