// Whether a text the user gives for a CSS value (a size, a colour, a font
// stack) stays a value where the base stylesheet writes it: inside one
// declaration of one rule of the page's <style> element. It must hold CSS
// tokens only, none of which ends the declaration, the rule or the element,
// and none left open to swallow what follows. The command line checks every
// such option with it.
//
//   if (auto fault = css::value_fault("40em;}</style>")) ...  // "';'"
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::css {

// Nothing for a value that stays one, else what breaks it, as a message
// would name it: "';'", "'<'", "a control character", "an unclosed string",
// "an unclosed comment", "an unclosed '('", "an unmatched ')'", "a '\\' at
// its end". ';', '{', '}' and '<' are refused anywhere, in strings too: a
// "<" ends the element however the stylesheet reads it.
std::optional<std::string> value_fault(std::string_view value);

}  // namespace tavrel::css
