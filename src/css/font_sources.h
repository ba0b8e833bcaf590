// Where the sources of each @font-face's src descriptor stand in a
// stylesheet, so that a font that is not embedded can be taken out of its
// list and its url() asks the browser for nothing: the other sources (a
// local() name, an embedded one) stay, and a descriptor left with none goes.
// Comments, strings and brackets are skipped as CSS reads them, so a "," or
// a ";" inside them divides nothing.
//
//   for (const FontSourceList& list : font_source_lists(css))
//     for (const TextRange& source : list.sources) use(css.substr(source.begin, source.size()));
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tavrel::css {

struct TextRange {
  std::size_t begin = 0;
  std::size_t end = 0;

  std::size_t size() const { return end - begin; }
  bool operator==(const TextRange&) const = default;
};

struct FontSourceList {
  // The whole declaration, from its name to its ";" (or to the end of the
  // block, without one).
  TextRange declaration;
  // Each source of its value, in order, without the white space and the
  // commas between them.
  std::vector<TextRange> sources;

  bool operator==(const FontSourceList&) const = default;
};

// The src descriptors of every @font-face block (the at-keyword in any
// letter case), in order.
std::vector<FontSourceList> font_source_lists(std::string_view stylesheet);

}  // namespace tavrel::css
