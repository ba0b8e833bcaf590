// The files of the text-fragments-polyfill npm package that the program
// embeds. The definitions are generated at build time from the package that
// package-lock.json pins (see embed_polyfill.cmake), which also checks that
// neither text holds "</script" or "<!--".
#pragma once

#include <string_view>

namespace tavrel::output::polyfill_package {

// The "version" field of the package's package.json.
extern const std::string_view kVersion;
// The licence block comment at the top of src/text-fragments.js, its lines
// joined by line feeds, without a line feed after "*/".
extern const std::string_view kLicenceHeader;
// dist/text-fragments.js, the minified build, as the package holds it.
extern const std::string_view kDistFile;
// Its code: one line, the start of kDistFile, without a line feed.
extern const std::string_view kDistScript;

}  // namespace tavrel::output::polyfill_package
