/*
 * Builds the script for text fragments as one string. polyfill_script picks by mode between
 * embedding the package's code and a small loader; both texts open a block with kPolyfillGuardLine
 * and must close it with their own last "}".
 */
#include "output/polyfill.h"

#include "output/polyfill_package.h"

namespace tavrel::output {
namespace {

std::string inline_script() {
  using namespace polyfill_package;
  std::string out;
  out.reserve(kDistScript.size() + kLicenceHeader.size() + 1024);
  out += "\n";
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
  // The code stands inside the guard's block, where JavaScript allows no import or export
  // statement; one in the package's build would be a syntax error.
  out += kDistScript;
  out += "\n\n";
  out += "// end of dist/text-fragments.js\n";
  out += "\n";
  out += "}\n";
  out += "\n";
  return out;
}

// A module script of the address, whose integrity the browser checks before
// it runs it. The guard keeps a browser with native support from fetching.
std::string loader_script() {
  std::string out = "\n";
  out += kPolyfillGuardLine;
  out += "\n    const script = document.createElement('script');\n";
  out += "    script.type = 'module';\n";
  // The address goes in unescaped, so it must hold no single quote or backslash.
  out += "    script.src = '" + polyfill_address() + "';\n";
  // Hashes the whole kDistFile, not kDistScript: the browser checks every byte it fetches.
  out += "    script.integrity = '" + integrity_of(polyfill_package::kDistFile) + "';\n";
  out += "    script.crossOrigin = 'anonymous';\n";
  out += "    document.head.append(script);\n";
  out += "}\n";
  return out;
}

}  // namespace

std::optional<PageScript> polyfill_script(TextFragmentsPolyfill mode) {
  switch (mode) {
    case TextFragmentsPolyfill::None:
      return std::nullopt;
    case TextFragmentsPolyfill::Inline:
      // module keeps its default, true, here and for the loader.
      return PageScript{inline_script()};
    case TextFragmentsPolyfill::Unpkg:
      return PageScript{loader_script()};
  }
  // Reached only by a value outside the enumerators.
  return std::nullopt;
}

std::string polyfill_address() {
  // The version must be the one kDistFile comes from, or the loader's integrity check fails.
  return "https://unpkg.com/text-fragments-polyfill@" + std::string(polyfill_package::kVersion) +
         "/dist/text-fragments.js";
}

}  // namespace tavrel::output
