#include "rewrite/index_rewrite.h"

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "contents/table_of_contents.h"
#include "html/rewriter.h"
#include "rewrite/document_rules.h"
#include "rewrite/embedded_members.h"
#include "rewrite/image_rule.h"
#include "rewrite/script_rules.h"

namespace tavrel::rewrite {
namespace {

// What differs between the passes: what the rules carry, never which rules
// there are or what they do to the document's structure.
struct PassInputs {
  const HeadWriter& head;                 // the head text; none in the first pass
  input::DocumentLanguage language = {};  // unknown in the first pass
  std::string_view contents = {};         // the table of contents; empty in the first pass
  bool with_contents = false;
  const contents::TableOfContents* headings = nullptr;   // the first pass's, for the second
  const contents::NavigationPlan* navigation = nullptr;  // the book's own, for the first
  bool keep_book_scripts = false;
};

// The rules of one pass. Each rule's handler refers to the objects here, so
// the whole stays where it is built.
class IndexRules {
 public:
  // The one rule table of both passes, the pass's mode that of `members`.
  IndexRules(EmbeddedMembers members, const Cover& cover, const PassInputs& in)
      : members_(std::move(members)),
        html_(in.language),
        head_(in.head),
        cover_(cover.cover_href, members_, in.contents),
        images_(members_),
        scripts_(in.keep_book_scripts) {
    rules_.push_back({"html", [this](html::Element& e) { html_(e); },
                      /*once=*/true});
    rules_.push_back({"head", [this](html::Element& e) { head_(e); },
                      /*once=*/true});
    // Before the others, which then see nothing of what they drop.
    scripts_.register_rules(rules_);
    rules_.push_back({"body", [this](html::Element& e) { return cover_(e); }});
    rules_.push_back({"img[src]", [this](html::Element& e) {
                        return images_(e, "src", /*wrap_in_comments=*/true);
                      }});
    rules_.push_back({"image[href]", [this](html::Element& e) {
                        return images_(e, "href", /*wrap_in_comments=*/false);
                      }});
    rules_.push_back({"meta", [](html::Element& e) { remove_charset_declaration(e); }});
    rules_.push_back({std::string(kStylesheetLinkSelector),
                      [](html::Element& e) { remove_stylesheet_link(e); }});
    if (in.with_contents)
      headings_.emplace(members_.mode(), in.headings, in.navigation).register_rules(rules_);
  }
  IndexRules(const IndexRules&) = delete;
  IndexRules& operator=(const IndexRules&) = delete;

  std::span<const html::Rule> rules() const { return rules_; }
  std::optional<contents::TableOfContents> take_contents() {
    if (!headings_) return std::nullopt;
    return headings_->take();
  }
  const output::BookScripts& scripts() const { return scripts_.found(); }

 private:
  EmbeddedMembers members_;
  HtmlRule html_;
  HeadRule head_;
  CoverRule cover_;
  ImageRule images_;
  ScriptRules scripts_;
  std::optional<contents::HeadingRules> headings_;
  std::vector<html::Rule> rules_;
};

// The read error that the second pass would have met first, among the
// members that `plan` embeds: each is read at its first reference, but the
// cover, which the driver has read.
std::optional<Error> first_read_error(const RewritePlan& plan, archive::HtmlzFiles& files) {
  std::vector<bool> seen(plan.members.size());
  for (const MemberReference& reference : plan.references) {
    const bool read = !seen[reference.member] && !reference.cover;
    seen[reference.member] = true;
    if (!read) continue;
    auto content = files.read_file(plan.members[reference.member].name);
    if (!content) return std::move(content.error());
  }
  return std::nullopt;
}

}  // namespace

Result<RewritePlan> plan_index_rewrite(std::string_view index_html, archive::HtmlzFiles& files,
                                       const Cover& cover, bool with_contents,
                                       const contents::NavigationPlan* navigation,
                                       bool keep_book_scripts) {
  RewritePlan plan;
  const HeadWriter no_head;
  IndexRules rules(EmbeddedMembers::counting(files, plan), cover,
                   {.head = no_head,
                    .with_contents = with_contents,
                    .navigation = navigation,
                    .keep_book_scripts = keep_book_scripts});
  DiscardingSink nowhere;
  Status counted = html::rewrite(index_html, rules.rules(), nowhere);
  if (!counted) {
    // The plan holds what the second pass would embed before this place
    // (the failing element's own member too: it is read before its type is
    // looked at); only the failure path reads it.
    if (auto read = first_read_error(plan, files)) return fail(std::move(*read));
    return fail(std::move(counted.error()));
  }
  plan.contents = rules.take_contents();
  plan.scripts = rules.scripts();
  return plan;
}

Status write_index_html(std::string_view index_html, archive::HtmlzFiles& files, const Cover& cover,
                        const RewritePlan& plan, const DocumentHead& head,
                        budget::MemberBudget& budget, ByteSink& out,
                        const budget::PrefetchSettings& prefetch) {
  const std::string nav =
      plan.contents ? contents::nav_markup(*plan.contents, head.language.language) : std::string();
  IndexRules rules(EmbeddedMembers::writing(files, plan, cover.cover_bytes, budget, prefetch),
                   cover,
                   {.head = head.writer,
                    .language = head.language,
                    .contents = nav,
                    .with_contents = plan.contents.has_value(),
                    .headings = plan.contents ? &*plan.contents : nullptr,
                    .keep_book_scripts = plan.scripts.kept});
  return html::rewrite(index_html, rules.rules(), out);
}

}  // namespace tavrel::rewrite
