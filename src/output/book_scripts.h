// What the book would run in the page, as the rewrite of its index.html finds
// it, and which the header comment counts: dropped, or with
// --keep-book-scripts kept and allowed to run.
#pragma once

#include <cstddef>

namespace tavrel::output {

struct BookScripts {
  std::size_t script_elements = 0;     // <script>, in HTML and in SVG
  std::size_t event_handlers = 0;      // on* attributes, and SVG animations of one
  std::size_t script_urls = 0;         // javascript: (and vbscript:) URLs
  std::size_t srcdoc_documents = 0;    // the srcdoc of an iframe
  std::size_t refreshes = 0;           // <meta http-equiv="refresh">
  std::size_t embedded_documents = 0;  // data: HTML, SVG or XML in iframe, frame, object, embed
  bool kept = false;                   // --keep-book-scripts

  std::size_t total() const {
    return script_elements + event_handlers + script_urls + srcdoc_documents + refreshes +
           embedded_documents;
  }
  bool operator==(const BookScripts&) const = default;
};

}  // namespace tavrel::output
