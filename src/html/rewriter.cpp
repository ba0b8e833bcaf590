#include "html/rewriter.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "base/ascii.h"
#include "html/content_tracker.h"
#include "html/element_edits.h"
#include "html/selector.h"
#include "html/tokenizer.h"

namespace tavrel::html {
namespace {

struct CompiledRule {
  Selector selector;
  const Rule* rule;
};

// Whether any rule calls for a settled parsing state, and the refusal
// context that all of those share (empty when they share none).
struct RefusalCall {
  bool called = false;
  std::string_view context;

  void add(const Rule& rule) {
    if (!called) {
      called = true;
      context = rule.refusal_context;
    } else if (context != rule.refusal_context) {
      context = {};
    }
  }
  // No further rule can change the outcome.
  bool decided() const { return called && context.empty(); }
};

// HTML elements whose end tag may be left out: the tree builder, not an end
// tag, may close them, so their end is not found by counting tags.
bool end_tag_may_be_omitted(std::string_view name) {
  for (std::string_view n :
       {"p", "li", "dt", "dd", "option", "optgroup", "rb", "rt", "rtc", "rp", "tr", "td", "th",
        "thead", "tbody", "tfoot", "caption", "colgroup", "head"}) {
    if (equals_ignoring_case(name, n)) return true;
  }
  return false;
}

// Whether "<name" occurs in `text`, the name compared ASCII-case-insensitively
// ("*": any name).
bool mentions_start_tag(std::string_view text, std::string_view name) {
  if (name == "*") {
    for (size_t lt = text.find('<'); lt != std::string_view::npos; lt = text.find('<', lt + 1)) {
      if (lt + 1 == text.size()) return false;
      const char c = static_cast<char>(text[lt + 1] | 0x20);
      if (c >= 'a' && c <= 'z') return true;
    }
    return false;
  }
  for (size_t p = 0; p < text.size();) {
    const void* hit = std::memchr(text.data() + p, '<', text.size() - p);
    if (!hit) return false;
    size_t lt = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    if (text.size() - lt - 1 >= name.size() &&
        equals_ignoring_case(text.substr(lt + 1, name.size()), name)) {
      return true;
    }
    p = lt + 1;
  }
  return false;
}

constexpr size_t kCopyChunk = 16 * 1024;

// Which rules a start tag may match, from its name's length and first letter:
// a tag that no rule names (most of a book's) costs two looks and no
// comparison, however many rules there are. A rule is a bit, in the order of
// the rules; past 64 rules every tag is a candidate of every rule.
class RuleIndex {
 public:
  void build(const std::vector<CompiledRule>& rules) {
    by_first_.fill(0);
    by_length_.fill(0);
    any_ = 0;
    every_ = rules.size() > kBits;
    if (every_) return;
    for (std::size_t i = 0; i < rules.size(); ++i) {
      const std::uint64_t bit = std::uint64_t{1} << i;
      const std::string_view tag = rules[i].selector.tag;
      if (tag == "*") {
        any_ |= bit;
        continue;
      }
      by_first_[static_cast<unsigned char>(tag.front())] |= bit;
      by_length_[std::min(tag.size(), kLengths - 1)] |= bit;
    }
  }

  // Every rule when there are too many to index.
  bool every() const { return every_; }

  std::uint64_t candidates(std::string_view name) const {
    if (name.empty()) return any_;
    const auto first = static_cast<unsigned char>(ascii_lower(name.front()));
    return any_ | (by_first_[first] & by_length_[std::min(name.size(), kLengths - 1)]);
  }

 private:
  static constexpr std::size_t kBits = 64;
  // The last slot holds that length and every longer one.
  static constexpr std::size_t kLengths = 32;
  std::array<std::uint64_t, 256> by_first_{};
  std::array<std::uint64_t, kLengths> by_length_{};
  std::uint64_t any_ = 0;
  bool every_ = false;
};

class Rewriter {
 public:
  Rewriter(std::string_view input, std::vector<CompiledRule>& rules, ByteSink& out)
      : input_(input), rules_(rules), out_(out), tokenizer_(input) {
    index_.build(rules_);
  }

  Status run() {
    Token token;
    for (;;) {
      tokenizer_.next(token);
      follow_text(token);
      // Copying as we go keeps the bytes in cache; edits only ever start at
      // the current token.
      if (token.whole.begin - copied_ > kCopyChunk) copy_until(token.whole.begin);
      switch (token.kind) {
        case TokenKind::StartTag: {
          auto effect = tracker_.start_tag(input_, token);
          if (!effect) return unsettled(std::move(effect.error()), token.whole.begin);
          tokenizer_.set_text_state(effect->text_state);
          tokenizer_.set_cdata_allowed(tracker_.cdata_allowed());
          raw_text_ = effect->text_state != TextState::Data;
          if (!pending_.empty()) {
            end_tracked(token, /*end_tag=*/false);
            if (effect->has_content && tracker_.depth() == 0) count_start_tag(token);
          }
          if (suppressed_ == 0 && !rules_.empty()) {
            Status status = run_rules(token, *effect);
            if (!status) return status;
          }
          break;
        }
        case TokenKind::EndTag: {
          // Counting applies under the HTML rules only: an end tag that the
          // tracker lets pass inside foreign content closes nothing outside.
          const bool outside_foreign_content = tracker_.depth() == 0;
          Status status = tracker_.end_tag(input_, token);
          if (!status) return unsettled(std::move(status.error()), token.whole.begin);
          tokenizer_.set_cdata_allowed(tracker_.cdata_allowed());
          if (!pending_.empty()) {
            end_tracked(token, /*end_tag=*/true);
            if (outside_foreign_content) close_counted(token);
          }
          break;
        }
        case TokenKind::EndOfInput:
          finish();
          return {};
        default:
          break;
      }
    }
  }

 private:
  // An element with content whose end the rewriter waits for: to put text
  // after it, or to drop everything up to it. Inside foreign content the
  // tracker follows the element and says where it ends (at its end tag, with
  // its parent, or at a tag that leaves foreign content); an HTML element
  // outside ends at the end tag found by counting same-named tags.
  struct Pending {
    std::string name;
    int depth = 0;  // same-named elements open inside it, when counted
    std::string after;
    bool removed = false;
    std::optional<std::size_t> frame;  // its number in the tracker, when tracked
    Element::TextHandlers text;
    std::vector<const Rule*> rules;  // those that wait for its end
  };

  // Hands the text before `token` to the elements that follow their text.
  void follow_text(const Token& token) {
    if (following_text_ > 0 && !raw_text_ && suppressed_ == 0 && token.whole.begin > text_begin_) {
      const std::string_view text = input_.substr(text_begin_, token.whole.begin - text_begin_);
      for (const Pending& p : pending_) {
        if (p.text.text) p.text.text(text);
      }
    }
    text_begin_ = token.whole.end;
    raw_text_ = false;
  }

  void copy_until(size_t pos) {
    if (suppressed_ == 0 && pos > copied_) out_.write(input_.substr(copied_, pos - copied_));
    copied_ = pos;
  }
  void write(std::string_view html) {
    if (suppressed_ == 0 && !html.empty()) out_.write(html);
  }

  Status run_rules(const Token& token, const StartTagEffect& effect) {
    bool matched = false;
    retiring_.clear();
    const std::uint64_t candidates = index_.candidates(token.name.in(input_));
    if (candidates == 0 && !index_.every()) return {};
    for (std::size_t i = 0; i < rules_.size(); ++i) {
      if (!index_.every() && (candidates >> i & 1) == 0) continue;
      const CompiledRule& rule = rules_[i];
      if (!rule.selector.matches(input_, token)) continue;
      if (!matched) {
        edits_.reset(input_, token, effect.has_content,
                     effect.ns != Namespace::Html || tracker_.in_foreign_content());
        waiting_rules_.clear();
        matched = true;
      }
      if (rule.rule->once) retiring_.push_back(i);
      const std::size_t waiting = edits_.waiting_edits();
      Status status = rule.rule->handler(edits_);
      if (!status) return status;
      if (edits_.waiting_edits() != waiting) waiting_rules_.push_back(rule.rule);
    }
    // A retired rule leaves the table, so that no later tag pays for it.
    for (auto i = retiring_.rbegin(); i != retiring_.rend(); ++i)
      rules_.erase(rules_.begin() + static_cast<std::ptrdiff_t>(*i));
    if (!retiring_.empty()) index_.build(rules_);
    if (!matched || !edits_.changed()) return {};
    return apply(token, effect);
  }

  Status apply(const Token& token, const StartTagEffect& effect) {
    bool to_end = effect.has_content &&
                  (edits_.removed() || !edits_.after_html().empty() || edits_.follows_text());
    if (to_end && effect.ns == Namespace::Html && end_tag_may_be_omitted(edits_.tag_name())) {
      return fail(fmt::format(
          "cannot find where <{}> at byte {} ends while streaming: its end tag may be omitted",
          edits_.tag_name(), token.whole.begin));
    }
    copy_until(token.whole.begin);
    // NOTE: a "<" of the text right before a removed element would meet what
    // follows it: "<<meta ...>script>" would become a script element. An
    // empty comment keeps them apart, the text as it was.
    if (edits_.removed() && token.whole.begin > 0 && input_[token.whole.begin - 1] == '<')
      write("<!---->");
    write(edits_.before_html());
    // NOTE: an element that ended SVG or MathML content leaves an empty one of
    // its name, which ends it as well: gone, it would leave what follows
    // inside that content, where "<svg><meta ...><title><script>" holds a
    // script element.
    std::string after_removed;
    if (edits_.removed() && effect.left_foreign_content) {
      write(fmt::format("<{}>", edits_.tag_name()));
      if (effect.has_content) after_removed = fmt::format("</{}>", edits_.tag_name());
    }
    if (edits_.removed()) {
      copied_ = token.whole.end;
    } else {
      if (suppressed_ == 0) {
        if (Status written = edits_.write_start_tag(out_); !written) return written;
      }
      copied_ = token.whole.end;
      if (effect.has_content && suppressed_ == 0) {
        if (Status written = edits_.write_prepended(out_); !written) return written;
      }
    }
    if (to_end) {
      // Tracked elements lie inside every counted one: the counted are opened
      // only outside foreign content, where no tracked element is open.
      std::optional<std::size_t> frame;
      if (tracker_.depth() > 0) frame = tracker_.depth() - 1;
      if (edits_.follows_text()) ++following_text_;
      pending_.push_back({std::string(edits_.tag_name()), 0, after_removed + edits_.after_html(),
                          edits_.removed(), frame, edits_.take_text_handlers(), waiting_rules_});
      if (!frame) ++counted_;
      if (edits_.removed()) ++suppressed_;
    } else {
      write(edits_.after_html());
      if (edits_.follows_text()) edits_.take_text_handlers().end();
    }
    return {};
  }

  void end(const Pending& p) {
    if (p.removed) --suppressed_;
    write(p.after);
    if (p.text.text) {
      --following_text_;
      if (p.text.end) p.text.end();
    }
  }

  // Ends the tracked elements that the tracker closed at `token`: before the
  // token, or after it when it is the element's own end tag.
  void end_tracked(const Token& token, bool end_tag) {
    const std::size_t shallowest = tracker_.shallowest();
    while (pending_.size() > counted_ && *pending_.back().frame >= shallowest) {
      const Pending& p = pending_.back();
      const bool own_end_tag =
          end_tag && *p.frame == shallowest && equals_ignoring_case(p.name, token.name.in(input_));
      copy_until(own_end_tag ? token.whole.end : token.whole.begin);
      end(p);
      pending_.pop_back();
    }
  }

  void count_start_tag(const Token& token) {
    for (size_t i = 0; i < counted_; ++i) {
      if (equals_ignoring_case(pending_[i].name, token.name.in(input_))) ++pending_[i].depth;
    }
  }

  void close_counted(const Token& token) {
    for (size_t i = counted_; i-- > 0;) {
      Pending& p = pending_[i];
      if (!equals_ignoring_case(p.name, token.name.in(input_))) continue;
      if (p.depth > 0) {
        --p.depth;
        continue;
      }
      copy_until(token.whole.end);
      end(p);
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      --counted_;
    }
  }

  // The elements still open at the end of the input end there.
  void finish() {
    copy_until(input_.size());
    for (size_t i = pending_.size(); i-- > 0;) end(pending_[i]);
    pending_.clear();
    counted_ = 0;
  }

  // The parsing state is unknown from `pos` on. That matters only when a
  // rule waits for an element's end or could still see an element, so
  // refuse only then.
  Status unsettled(Error reason, size_t pos) {
    RefusalCall call;
    for (const Pending& p : pending_) {
      for (const Rule* rule : p.rules) call.add(*rule);
    }
    const std::string_view rest = input_.substr(pos);
    for (const CompiledRule& rule : rules_) {
      if (call.decided()) break;
      if (rule.rule->keeps_parsing_strict && mentions_start_tag(rest, rule.selector.tag))
        call.add(*rule.rule);
    }
    if (!call.called) {
      finish();
      return {};
    }
    Failure refusal =
        fail(std::move(reason), "cannot settle the HTML parsing state while streaming");
    if (call.context.empty()) return refusal;
    return fail(std::move(refusal.error), std::string(call.context));
  }

  std::string_view input_;
  std::vector<CompiledRule>& rules_;  // those not retired
  RuleIndex index_;                   // of rules_
  ByteSink& out_;
  Tokenizer tokenizer_;
  ContentTracker tracker_;
  ElementEdits edits_;
  std::vector<Pending> pending_;            // the counted ones first, then the tracked
  std::vector<const Rule*> waiting_rules_;  // at the current start tag
  std::vector<std::size_t> retiring_;       // the once rules matched at the current tag
  size_t counted_ = 0;
  size_t copied_ = 0;
  int suppressed_ = 0;         // removed elements being skipped
  size_t following_text_ = 0;  // pending elements that follow their text
  size_t text_begin_ = 0;      // where the text before the next token starts
  bool raw_text_ = false;      // whether that text is script, style, ... text
};

}  // namespace

Status rewrite(std::string_view input, std::span<const Rule> rules, ByteSink& out) {
  std::vector<CompiledRule> compiled;
  compiled.reserve(rules.size());
  for (const Rule& rule : rules) {
    auto selector = parse_selector(rule.selector);
    if (!selector) return fail(std::move(selector.error()));
    compiled.push_back({std::move(*selector), &rule});
  }
  return Rewriter(input, compiled, out).run();
}

Status rewrite(std::string_view input, std::span<const Rule> rules, std::string& out) {
  StringSink sink(out);
  return rewrite(input, rules, sink);
}

}  // namespace tavrel::html
