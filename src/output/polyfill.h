// The script that gives browsers without native URL text fragments
// (#:~:text=...) the same navigation: the text-fragments-polyfill package
// embedded in the file, a loader that has the browser fetch it from a
// package CDN, or nothing. The head assembly calls it once per conversion.
//
//   if (auto script = polyfill_script(TextFragmentsPolyfill::Unpkg)) scripts.push_back(*script);
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "output/page_scripts.h"

namespace tavrel::output {

// Which polyfill the head carries: none, the package itself, or a loader.
enum class TextFragmentsPolyfill { None, Inline, Unpkg };

// Both script-bearing modes run their body only where neither the Location
// prototype nor the document knows fragmentDirective.
inline constexpr std::string_view kPolyfillGuardLine =
    "if (!('fragmentDirective' in Location.prototype) && !('fragmentDirective' in document)) {";

// The script of `Inline` and `Unpkg`, its text starting and ending with a
// line feed; nothing for `None`.
std::optional<PageScript> polyfill_script(TextFragmentsPolyfill mode);

// What the `Unpkg` loader fetches: the package's built file at the version
// the program embeds, whose hash the loader gives the browser to check
// (Subresource Integrity), so that the CDN can serve nothing else.
std::string polyfill_address();

}  // namespace tavrel::output
