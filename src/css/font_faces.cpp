/*
 * Collects the faces that a stylesheet's @font-face blocks declare and reduces family names to a
 * comparable key. Declared families and the first family of a stack both go through
 * font_family_key, so callers can compare the results as plain strings.
 */
#include "css/font_faces.h"

#include "base/ascii.h"
#include "css/blocks.h"
#include "css/declarations.h"
#include "css/urls.h"

namespace tavrel::css {

std::string font_family_key(std::string_view family) {
  while (!family.empty() && is_html_space(family.front())) family.remove_prefix(1);
  while (!family.empty() && is_html_space(family.back())) family.remove_suffix(1);
  // A lone quote is its own front and back; the size test keeps it from being taken for a pair.
  if (family.size() >= 2 && (family.front() == '"' || family.front() == '\'') &&
      family.back() == family.front()) {
    family = family.substr(1, family.size() - 2);
  }
  return ascii_lower(family);
}

std::string first_font_family(std::string_view stack) {
  return font_family_key(stack.substr(0, stack.find(',')));
}

std::vector<FontFace> font_faces(std::string_view stylesheet) {
  std::vector<FontFace> out;
  for (const CssBlock& block : split_blocks(stylesheet)) {
    if (!equals_ignoring_case(block.selectors, "@font-face")) continue;
    FontFace face;
    for (const Declaration& d : split_declarations(block.declaration_block)) {
      if (d.name == "font-family") {
        // A repeated font-family overwrites the earlier one, whereas the urls of repeated src
        // declarations add up.
        face.family = font_family_key(d.value);
      } else if (d.name == "src") {
        for (UrlReference& url : find_url_references(d.value))
          face.urls.push_back(std::move(url.value));
      }
    }
    if (!face.family.empty()) out.push_back(std::move(face));
  }
  return out;
}

}  // namespace tavrel::css
