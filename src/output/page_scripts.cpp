#include "output/page_scripts.h"

#include <algorithm>
#include <optional>

#include "base/ascii.h"
#include "base/sha256.h"
#include "datauri/base64.h"
#include "html/content_tracker.h"
#include "html/tokenizer.h"

namespace tavrel::output {
namespace {

// The input stream as the browser preprocesses it: CR LF and lone CR become
// LF; the script data state makes NUL U+FFFD.
std::string as_read(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\0') {
      out += "\xEF\xBF\xBD";
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string script_element(const PageScript& script) {
  std::string out = script.module ? "\n<script type=\"module\">" : "\n<script>";
  out += script.text;
  out += "</script>\n";
  return out;
}

// NOTE: appended piece by piece; GCC 12 warns, wrongly, of the overlap of a
// literal added to a temporary string (-Wrestrict).
std::string integrity_of(std::string_view bytes) {
  std::string out = "sha256-";
  const Sha256Digest digest = sha256(bytes);
  out += datauri::base64_encode(
      std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
  return out;
}

std::string hash_source(std::string_view text) {
  std::string out = "'";
  out += integrity_of(text);
  out += "'";
  return out;
}

std::vector<std::string> inline_scripts_of(std::string_view html) {
  std::vector<std::string> scripts;
  html::Tokenizer tokenizer(html);
  html::ContentTracker tracker;
  html::Token token;
  // Where the text of an open HTML script element begins, when one is open.
  std::optional<std::size_t> script_text;
  for (tokenizer.next(token); token.kind != html::TokenKind::EndOfInput; tokenizer.next(token)) {
    if (script_text) {
      // Script data ends only at its end tag, or at the end of the input.
      scripts.push_back(as_read(html.substr(*script_text, token.whole.begin - *script_text)));
      script_text.reset();
    }
    if (token.kind == html::TokenKind::EndTag) {
      if (!tracker.end_tag(html, token)) return scripts;
      tokenizer.set_cdata_allowed(tracker.cdata_allowed());
      continue;
    }
    if (token.kind != html::TokenKind::StartTag) continue;
    auto effect = tracker.start_tag(html, token);
    // Past markup that cannot be followed, no script of it is allowed.
    if (!effect) return scripts;
    tokenizer.set_text_state(effect->text_state);
    tokenizer.set_cdata_allowed(tracker.cdata_allowed());
    if (effect->text_state != html::TextState::ScriptData) continue;
    const bool external = std::any_of(
        token.attributes.begin(), token.attributes.end(),
        [&](const html::Attribute& a) { return equals_ignoring_case(a.name.in(html), "src"); });
    if (!external) script_text = token.whole.end;
  }
  if (script_text) scripts.push_back(as_read(html.substr(*script_text)));
  return scripts;
}

}  // namespace tavrel::output
