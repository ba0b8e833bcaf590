// The head text that gives browsers without native URL text fragments
// (#:~:text=...) the same navigation: the text-fragments-polyfill package
// embedded in the file, a loader that imports it from a package CDN, or
// nothing. The head assembly calls it once per conversion.
//
//   std::string script = polyfill_script(TextFragmentsPolyfill::Unpkg);
#pragma once

#include <string>
#include <string_view>

namespace tavrel::output {

// Which polyfill the head carries: none, the package itself, or a loader.
enum class TextFragmentsPolyfill { None, Inline, Unpkg };

// Both script-bearing modes run their body only where neither the Location
// prototype nor the document knows fragmentDirective.
inline constexpr std::string_view kPolyfillGuardLine =
    "if (!('fragmentDirective' in Location.prototype) && !('fragmentDirective' in document)) {";

// A script element for `Inline` and `Unpkg`, each starting with a line feed;
// the empty text for `None`.
std::string polyfill_script(TextFragmentsPolyfill mode);

}  // namespace tavrel::output
