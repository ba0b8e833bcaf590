// The HTML tokenizer on arbitrary bytes: every span lies inside the input,
// tokens come in order without overlapping, the parts of a token lie inside
// it, and the input ends in one EndOfInput token at its end. The text state
// after each start tag comes from the content tracker while it can answer,
// and from the input's first byte after that, so that every state is reached.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "html/content_tracker.h"
#include "html/tokenizer.h"

using namespace tavrel::html;

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void check_inside(const Span& part, const Span& whole) {
  require(part.begin <= part.end);
  require(part.begin >= whole.begin && part.end <= whole.end);
}

// A name or content that a token lacks may be left as an empty span anywhere.
void check_optional_inside(const Span& part, const Span& whole, std::size_t input_size) {
  require(part.begin <= part.end && part.end <= input_size);
  if (!part.empty()) check_inside(part, whole);
}

constexpr TextState kStates[] = {TextState::Data,      TextState::Rcdata,
                                 TextState::Rawtext,   TextState::ScriptData,
                                 TextState::Plaintext, TextState::CdataSection};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned seed = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  Tokenizer tokenizer(input);
  ContentTracker tracker;
  bool tracking = (seed & 0x80) == 0;
  // Only a caller can put the tokenizer inside a CDATA section; there the
  // section may be empty and cut off by the end, an empty token.
  bool chose_cdata_section = false;
  Token token;
  std::size_t previous_end = 0;
  std::size_t count = 0;
  for (;;) {
    tokenizer.next(token);
    // Each token but the last (and one empty CDATA section) takes at least
    // one byte, so this bounds the loop.
    require(++count <= input.size() + 2);
    require(token.whole.begin <= token.whole.end && token.whole.end <= input.size());
    require(token.whole.begin >= previous_end);
    require(tokenizer.position() == token.whole.end);
    if (token.kind == TokenKind::EndOfInput) {
      require(token.whole.empty() && token.whole.begin == input.size());
      break;
    }
    require(!token.whole.empty() || (token.kind == TokenKind::Cdata && chose_cdata_section));
    chose_cdata_section = false;
    check_optional_inside(token.name, token.whole, input.size());
    check_optional_inside(token.content, token.whole, input.size());
    std::size_t attribute_end = token.whole.begin;
    for (const Attribute& a : token.attributes) {
      check_inside(a.name, token.whole);
      check_inside(a.value, token.whole);
      require(a.name.begin >= attribute_end);
      require(a.value.begin >= a.name.end);
      attribute_end = a.value.end;
      const std::string_view value = a.unquoted_value(input);
      require(value.data() >= input.data() + a.value.begin &&
              value.data() + value.size() <= input.data() + a.value.end);
    }
    previous_end = token.whole.end;

    if (token.kind == TokenKind::StartTag) {
      tokenizer.set_last_start_tag(token.name.in(input));
      if (tracking) {
        auto effect = tracker.start_tag(input, token);
        if (effect) {
          tokenizer.set_text_state(effect->text_state);
          tokenizer.set_cdata_allowed(tracker.cdata_allowed());
          continue;
        }
        tracking = false;
      }
      const TextState state = kStates[(seed + count) % std::size(kStates)];
      tokenizer.set_text_state(state);
      chose_cdata_section = state == TextState::CdataSection;
      tokenizer.set_cdata_allowed(((seed >> 3) + count) % 2 == 0);
    } else if (token.kind == TokenKind::EndTag && tracking) {
      if (tracker.end_tag(input, token)) {
        tokenizer.set_cdata_allowed(tracker.cdata_allowed());
      } else {
        tracking = false;
      }
    }
  }
  return 0;
}
