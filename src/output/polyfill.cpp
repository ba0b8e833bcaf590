/*
 * Builds the polyfill's script element as text, from fixed pieces and the embedded package
 * strings. One switch picks the mode; both modes that yield a script put their body inside the
 * block that the guard line opens, and each must close that block itself.
 */
#include "output/polyfill.h"

#include "output/polyfill_package.h"

namespace tavrel::output {
namespace {

constexpr std::string_view kScriptStart = "\n<script type=\"module\">\n";
constexpr std::string_view kScriptEnd = "\n</script>\n";
// A dynamic import() call, because a static import declaration is not allowed inside the guard's
// block.
constexpr std::string_view kUnpkgImport =
    "    import('https://unpkg.com/text-fragments-polyfill');\n";

std::string inline_script() {
  using namespace polyfill_package;
  std::string out;
  // The 1024 bytes allow for the fixed lines; the reservation only spares reallocations.
  out.reserve(kDistScript.size() + kLicenceHeader.size() + 1024);
  out += kScriptStart;
  out += "// Only load the polyfill in browsers that need it.\n";
  out += kPolyfillGuardLine;
  out += "\n\n";
  out +=
      "// text-fragments-polyfill: https://github.com/GoogleChromeLabs/text-fragments-polyfill\n";
  out += "//\n";
  out +=
      "// This polyfill is used to navigate to #:~:text= fragments in browsers that do not yet "
      "natively support them:\n";
  out += "// https://caniuse.com/url-scroll-to-text-fragment\n";
  out += "//\n";
  out += "// Below is the package's built file dist/text-fragments.js at version ";
  out += kVersion;
  out += ",\n";
  out += "// headed by the licence header of the package's source file src/text-fragments.js.\n";
  out += "\n";
  out += kLicenceHeader;
  out += "\n\n";
  out += kDistScript;
  out += "\n\n";
  out += "// end of dist/text-fragments.js\n";
  out += "\n";
  // Closes the brace at the end of kPolyfillGuardLine; without it the whole module would be a
  // syntax error.
  out += "}\n";
  out += kScriptEnd;
  return out;
}

}  // namespace

std::string polyfill_script(TextFragmentsPolyfill mode) {
  switch (mode) {
    case TextFragmentsPolyfill::None:
      return {};
    case TextFragmentsPolyfill::Inline:
      return inline_script();
    case TextFragmentsPolyfill::Unpkg: {
      std::string out;
      out += "\n<script type=\"module\">\n";
      out += kPolyfillGuardLine;
      out += '\n';
      out += kUnpkgImport;
      out += "}\n</script>\n";
      return out;
    }
  }
  // Reached only by a value outside the enumerators.
  return {};
}

}  // namespace tavrel::output
