#include "output/fast_open.h"

namespace tavrel::output {

std::string fast_open_stylesheet() {
  // The blocks are the body's children: in Calibre's index.html one per
  // page of the book, a chapter or so. A book that Calibre made from one
  // document (a MOBI, an AZW3) has a single wrapper there, which would be
  // the whole book: then its children are the blocks. What the program puts
  // at the top of the body is left alone.
  return "\n/* tavrel: fast open */\n"
         "@media screen {\n"
         "    body > :not(div:only-of-type, img.tavrel-cover, #tavrel-skip-cover, nav.tavrel-toc) "
         "{\n"
         "        content-visibility: auto;\n"
         "        contain-intrinsic-size: auto 100vh;\n"
         "    }\n"
         "    body > div:only-of-type > * {\n"
         "        content-visibility: auto;\n"
         "        contain-intrinsic-size: auto 4em;\n"
         "    }\n"
         "}\n";
}

}  // namespace tavrel::output
