// The typefaces that --inline-stylesheet-resources embeds: the families of
// the book stylesheet's @font-face blocks with a source that is an archive
// member of a font type, in the HTMLZ or in the input book (where the book
// does not encrypt it). Their stacks are left to the book (see
// css::FontStackReplacement).
//
//   const std::set<std::string> kept =
//       embedded_font_families(style_css, files, input_book, encryption);
//   std::string css = css::rewrite_stylesheet(style_css, modes, stacks, kept);
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "archive/htmlz_files.h"
#include "input/member_encryption.h"
#include "resources/stylesheet_resources.h"

namespace tavrel::resources {

// The families as css::font_family_key gives them. Nothing is read or
// recorded: the inlining does that.
std::set<std::string> embedded_font_families(std::string_view stylesheet,
                                             const archive::HtmlzFiles& files,
                                             input::InputBook& input_book,
                                             const input::MemberEncryption& encryption);

}  // namespace tavrel::resources
