/*
 * Assembles the policy around its one variable part, the script-src sources, each written with a
 * space before it so that they follow the directive name directly.
 */
#include "output/security_policy.h"

namespace tavrel::output {

std::string security_policy(const ScriptSources& scripts) {
  std::string sources;
  const auto add = [&](std::string_view source) {
    sources += ' ';
    sources += source;
  };
  if (scripts.book_scripts) {
    add("'unsafe-inline'");
    add("data:");
  } else {
    for (const std::string& hash : scripts.hashes) add(hash);
  }
  for (const std::string& address : scripts.addresses) add(address);
  // Browsers ignore 'none' beside other sources, so it goes in only without hashes, addresses and
  // book scripts.
  if (sources.empty()) add("'none'");
  std::string out =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"\n"
      "    default-src 'none';\n"
      "    font-src 'self' data:;\n"
      "    img-src 'self' data:;\n"
      "    style-src 'unsafe-inline';\n"
      "    media-src 'self' data:;\n"
      "    script-src";
  out += sources;
  out +=
      ";\n"
      "    object-src 'self' data:;\n"
      "\">";
  return out;
}

}  // namespace tavrel::output
