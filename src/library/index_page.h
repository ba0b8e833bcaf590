// The library's index page: index.html in the output folder, one
// self-contained page that lists every converted book with its cover, title
// and author, each linked to its output. Each entry also stands in a comment
// of its own before it, so that a later run reads the page back, keeps its
// entries and adds its own: the page is updated, not written from nothing.
//
//   std::vector<IndexEntry> entries = read_index_entries(old_page);
//   entries.push_back({.href = "SF/Dune.mobi.html", .card = card});
//   write(index_page_text("Library", std::move(entries)));
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "library/book_card.h"
#include "output/color_scheme.h"

namespace tavrel::library {

// How an index page begins after its <html> start tag, which carries the
// page's language (pages of earlier versions had none).
inline constexpr std::string_view kIndexCommentStart =
    "<head><!--\n\tlibrary index written by tavrel ";
// How index pages of earlier versions begin.
inline constexpr std::string_view kIndexPageStart =
    "<!DOCTYPE html>\n<html><head><!--\n\tlibrary index written by tavrel ";

// Whether `text` begins as an index page of any version does, so that a
// folder's search never takes it for a book and a run updates only a page it
// wrote: the document type line, "<html", a lang attribute with a
// well-formed tag (optional), ">" and kIndexCommentStart.
bool is_index_page(std::string_view text);

inline constexpr std::string_view kIndexPageName = "index.html";

struct IndexEntry {
  std::string href;  // the output's path below the output folder, "/" between folders
  BookCard card;

  bool operator==(const IndexEntry&) const = default;
};

// The page titled `title` (the output folder's name) that lists `entries`,
// sorted by title, then by href; one entry per href, the later one kept.
// Every text from a book is escaped where it stands. Its colours follow
// `scheme` as a book's page does; its language is that of most of its books
// (English when none is known), each book of another marked with its own.
std::string index_page_text(std::string_view title, std::vector<IndexEntry> entries,
                            output::ColorScheme scheme = output::ColorScheme::Light);

// The entries of a page that index_page_text wrote; those whose href could
// lead out of the output folder, or whose thumbnail is no JPEG data: URI,
// are left out.
std::vector<IndexEntry> read_index_entries(std::string_view page);

}  // namespace tavrel::library
