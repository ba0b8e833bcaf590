#include "resources/stylesheet_resources.h"

#include <fmt/format.h>

#include <cstdint>
#include <unordered_map>
#include <utility>

#include "archive/member_url.h"
#include "base/internal_error.h"
#include "css/urls.h"
#include "datauri/data_uri.h"
#include "output/sanitise.h"
#include "platform/files.h"

namespace tavrel::resources {
namespace {

// `fragment` as it may stand inside a double-quoted CSS string: the bytes a
// URL parser percent-encodes in a fragment anyway, and the quote and the
// backslash, which a CSS string would read as its own, percent-encoded. No
// "<" is left, so no "</style" can be either.
void append_fragment(std::string& out, std::string_view fragment) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  for (const char c : fragment) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f || c == '"' || c == '<' || c == '>' || c == '`' || c == '\\') {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xf];
    } else {
      out += c;
    }
  }
}

}  // namespace

StylesheetResources StylesheetResources::plan(std::string_view stylesheet,
                                              archive::HtmlzFiles& files,
                                              input::InputBook& input_book,
                                              budget::MemberBudget& budget) {
  StylesheetResources plan;
  plan.files_ = &files;
  plan.input_book_ = &input_book;
  plan.kept_ = std::make_unique<budget::KeptMembers>(budget);
  // By member name: its resource, or nothing when its url()s stay as written.
  std::unordered_map<std::string, std::optional<std::uint32_t>> decided;
  // By resource: its latest reference, into references_ (kNone before its
  // first).
  constexpr std::size_t kNone = SIZE_MAX;
  std::vector<std::size_t> latest;
  for (const css::UrlReference& url : css::find_url_references(stylesheet)) {
    archive::MemberUrl target = archive::resolve_member_url(url.value);
    if (target.kind == archive::MemberUrl::Kind::NotMember) continue;
    if (target.kind == archive::MemberUrl::Kind::NoMember) {
      files.record_missing(url.value);
      continue;
    }
    auto found = decided.find(target.name);
    if (found == decided.end()) {
      found = decided.emplace(target.name, plan.add_resource(target.name, files, input_book)).first;
      if (found->second) latest.push_back(kNone);
    }
    if (!found->second) continue;
    const std::uint32_t resource = *found->second;
    const std::size_t index = plan.references_.size();
    if (latest[resource] != kNone) plan.references_[latest[resource]].used_again = true;
    latest[resource] = index;
    const std::size_t fragment_begin = plan.fragments_.size();
    append_fragment(plan.fragments_, target.fragment);
    plan.references_.push_back({.begin = url.begin,
                                .end = url.end,
                                .fragment_begin = fragment_begin,
                                .fragment_size = plan.fragments_.size() - fragment_begin,
                                .resource = resource});
  }
  return plan;
}

std::optional<std::uint32_t> StylesheetResources::add_resource(const std::string& name,
                                                               archive::HtmlzFiles& files,
                                                               input::InputBook& input_book) {
  // An archive holds far fewer than 2^32 members: each has a header of its
  // own.
  const auto next = static_cast<std::uint32_t>(resources_.size());
  const std::optional<std::string_view> mime_type = datauri::stylesheet_mime_type_for(name);
  if (mime_type && files.contains(name)) {
    (void)files.note_reference(name);
    resources_.push_back({name, *mime_type, Source::Htmlz});
    return next;
  }
  if (mime_type) {
    if (std::optional<std::string> bytes = input_book.read(name)) {
      resources_.push_back({name, *mime_type, Source::InputBook});
      kept_->keep(next, std::make_shared<const std::string>(std::move(*bytes)), false);
      return next;
    }
  }
  if (!files.contains(name)) files.record_missing(name);
  return std::nullopt;
}

Result<budget::KeptMembers::Bytes> StylesheetResources::read(std::uint32_t resource) {
  const Resource& r = resources_[resource];
  if (r.source == Source::InputBook) {
    std::optional<std::string> bytes = input_book_->read(r.name);
    if (!bytes) {
      return fail(fmt::format("failed to read {} from the input book again", r.name));
    }
    return std::make_shared<const std::string>(std::move(*bytes));
  }
  auto content = files_->read_file(r.name);
  if (!content) return fail(std::move(content.error()));
  if (!*content) internal_error(fmt::format("the HTMLZ member {} has gone", r.name));
  return std::make_shared<const std::string>(std::move(**content));
}

Status StylesheetResources::write(std::string_view stylesheet, ByteSink& out) {
  std::size_t copied = 0;
  for (std::size_t i = 0; i < references_.size(); ++i) {
    const Reference& reference = references_[i];
    output::write_style_text(out, stylesheet.substr(copied, reference.begin - copied));
    copied = reference.end;
    budget::KeptMembers::Bytes bytes = kept_->take(reference.resource);
    if (!bytes) {
      auto read_now = read(reference.resource);
      if (!read_now) return fail(std::move(read_now.error()));
      bytes = std::move(*read_now);
    }
    // Neither the URI nor the fragment holds a "<": no "</style" to escape.
    out.write("url(\"");
    datauri::write_data_uri(resources_[reference.resource].mime_type, *bytes, out);
    out.write(
        std::string_view(fragments_).substr(reference.fragment_begin, reference.fragment_size));
    out.write("\")");
    if (reference.used_again) {
      const bool follows =
          i + 1 < references_.size() && references_[i + 1].resource == reference.resource;
      kept_->keep(reference.resource, std::move(bytes), follows);
    }
  }
  // Each resource's last reference has let its bytes go.
  output::write_style_text(out, stylesheet.substr(copied));
  return {};
}

}  // namespace tavrel::resources
