// The security policy of a page that carries the program's own scripts and
// admits no other: each script element of the page is named in script-src
// by the SHA-256 of its text, as CSP Level 2 names inline scripts, so that
// a script of the book, of --append-head or one put in later does not run.
// The head assembly lists the scripts it writes (the polyfill, the reader)
// and puts the result where the fixed policy stands otherwise.
//
//   const std::string_view scripts[] = {polyfill_element, reader_element};
//   head += security_policy_admitting(scripts);
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tavrel::output {

// The security policy of every output without the program's scripts of the
// reader, the same whatever the polyfill mode.
inline constexpr std::string_view kSecurityPolicy =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"\n"
    "    default-src 'none';\n"
    "    font-src 'self' data:;\n"
    "    img-src 'self' data:;\n"
    "    style-src 'unsafe-inline';\n"
    "    media-src 'self' data:;\n"
    "    script-src 'unsafe-inline' data:;\n"
    "    object-src 'self' data:;\n"
    "\">";

// "'sha256-" and the Base64 (RFC 4648, padded) of the digest of exactly the
// text between the script's start and end tags, then "'".
std::string script_hash_source(std::string_view script_text);

// The text of one of the program's script elements, written with white
// space around it or none: what lies between the ">" that ends its start tag
// and its "</script>". Empty for text that holds no script element.
std::string_view script_text_of(std::string_view element);

// The fixed policy with its script-src naming the script elements given
// (each as script_text_of finds it; an empty text is no element) by their
// hashes and nothing else: neither inline scripts at large nor data: URLs.
// No scripts: 'none'.
std::string security_policy_admitting(std::span<const std::string_view> elements);

}  // namespace tavrel::output
