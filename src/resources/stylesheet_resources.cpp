#include "resources/stylesheet_resources.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "archive/member_url.h"
#include "base/ascii.h"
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

bool is_data_url(std::string_view url) { return ascii_lower(url.substr(0, 5)) == "data:"; }

}  // namespace

StylesheetResources StylesheetResources::plan(std::string_view stylesheet,
                                              archive::HtmlzFiles& files,
                                              input::InputBook& input_book,
                                              budget::MemberBudget& budget,
                                              ResourceSettings settings) {
  StylesheetResources plan;
  plan.files_ = &files;
  plan.input_book_ = &input_book;
  plan.encryption_ = settings.encryption;
  plan.kept_ = std::make_unique<budget::KeptMembers>(budget);
  // Every source of every @font-face src, in the stylesheet's order, and
  // whether it is to be taken out.
  const std::vector<css::FontSourceList> lists = css::font_source_lists(stylesheet);
  std::vector<css::TextRange> sources;
  for (const css::FontSourceList& list : lists)
    sources.insert(sources.end(), list.sources.begin(), list.sources.end());
  std::vector<bool> dropped(sources.size(), false);
  const auto source_at = [&](std::size_t at) -> std::optional<std::size_t> {
    auto after =
        std::upper_bound(sources.begin(), sources.end(), at,
                         [](std::size_t a, const css::TextRange& r) { return a < r.begin; });
    if (after == sources.begin() || at >= std::prev(after)->end) return std::nullopt;
    return static_cast<std::size_t>(std::prev(after) - sources.begin());
  };
  // By member name: its resource, or nothing when its url()s stay as written.
  std::unordered_map<std::string, std::optional<std::uint32_t>> decided;
  // By resource: its latest reference, into references_ (kNone before its
  // first).
  constexpr std::size_t kNone = SIZE_MAX;
  std::vector<std::size_t> latest;
  for (const css::UrlReference& url : css::find_url_references(stylesheet)) {
    const std::optional<std::size_t> source = source_at(url.begin);
    archive::MemberUrl target = archive::resolve_member_url(url.value);
    if (source && !settings.fonts) {
      // The font is not embedded, and so asks for nothing; the member it
      // names counts as used all the same.
      if (is_data_url(url.value)) continue;
      dropped[*source] = true;
      if (target.kind == archive::MemberUrl::Kind::Member && files.contains(target.name))
        (void)files.note_reference(target.name);
      continue;
    }
    if (target.kind == archive::MemberUrl::Kind::NotMember) {
      // A font of another place would be asked for (and refused).
      if (source && !is_data_url(url.value)) dropped[*source] = true;
      continue;
    }
    if (target.kind == archive::MemberUrl::Kind::NoMember) {
      files.record_missing(url.value);
      if (source) dropped[*source] = true;
      continue;
    }
    auto found = decided.find(target.name);
    if (found == decided.end()) {
      std::optional<std::string_view> mime_type = datauri::stylesheet_mime_type_for(target.name);
      if (!settings.fonts && mime_type && !mime_type->starts_with("image/")) mime_type.reset();
      found =
          decided.emplace(target.name, plan.add_resource(target.name, mime_type, files, input_book))
              .first;
      if (found->second) latest.push_back(kNone);
    }
    if (!found->second) {
      if (source) dropped[*source] = true;
      continue;
    }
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
  plan.drop_sources(stylesheet, lists, dropped);
  return plan;
}

void StylesheetResources::drop_sources(std::string_view stylesheet,
                                       const std::vector<css::FontSourceList>& lists,
                                       const std::vector<bool>& dropped) {
  std::size_t k = 0;
  for (const css::FontSourceList& list : lists) {
    const std::size_t first = k;
    const std::size_t n = list.sources.size();
    k += n;
    const auto gone = [&](std::size_t i) { return static_cast<bool>(dropped[first + i]); };
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) kept += gone(i) ? 0 : 1;
    if (kept == n) continue;
    if (kept == 0) {
      // The declaration goes with its line when it stands on one.
      css::TextRange declaration = list.declaration;
      while (declaration.begin > 0 && (stylesheet[declaration.begin - 1] == ' ' ||
                                       stylesheet[declaration.begin - 1] == '\t'))
        --declaration.begin;
      if (declaration.begin > 0 && stylesheet[declaration.begin - 1] == '\n') --declaration.begin;
      if (declaration.begin > 0 && stylesheet[declaration.begin - 1] == '\r') --declaration.begin;
      removed_.push_back(declaration);
      continue;
    }
    // Each run of sources taken out goes with the comma before it, or, at
    // the front of the list, with the comma after it.
    for (std::size_t i = 0; i < n;) {
      if (!gone(i)) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j + 1 < n && gone(j + 1)) ++j;
      if (i > 0) {
        removed_.push_back({list.sources[i - 1].end, list.sources[j].end});
      } else {
        removed_.push_back({list.sources[0].begin, list.sources[j + 1].begin});
      }
      i = j + 1;
    }
  }
}

std::optional<std::string> StylesheetResources::read_from_book(const std::string& name) {
  std::optional<std::string> bytes = input_book_->read(name);
  if (bytes && encryption_ != nullptr) encryption_->reveal(name, *bytes);
  return bytes;
}

std::optional<std::uint32_t> StylesheetResources::add_resource(
    const std::string& name, std::optional<std::string_view> mime_type, archive::HtmlzFiles& files,
    input::InputBook& input_book) {
  // An archive holds far fewer than 2^32 members: each has a header of its
  // own.
  const auto next = static_cast<std::uint32_t>(resources_.size());
  if (mime_type && files.contains(name)) {
    (void)files.note_reference(name);
    // Read when the head is written, which may come after the document's
    // readers have begun to discard the members they are done with.
    files.read_later(name);
    resources_.push_back({name, *mime_type, Source::Htmlz});
    return next;
  }
  if (mime_type) {
    if (const auto why = encryption_ != nullptr ? encryption_->unusable(name) : std::nullopt;
        why && input_book.contains(name)) {
      left_out_.push_back(name + ": " + *why);
      return std::nullopt;
    }
    if (std::optional<std::string> bytes = read_from_book(name)) {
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
    std::optional<std::string> bytes = read_from_book(r.name);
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
  std::size_t removed = 0;  // into removed_
  // The text up to `end`, without what is taken out of it. NOTE: a piece
  // taken out follows a source, a ":", a ";", a "{", white space or a
  // comment, and what follows it begins with white space, a comment, a ",",
  // a ";", a "}" or a source after one of those: no "</style" is made of
  // the two sides (the fuzz target checks it).
  const auto copy_to = [&](std::size_t end) {
    for (; removed < removed_.size() && removed_[removed].begin < end; ++removed) {
      output::write_style_text(out, stylesheet.substr(copied, removed_[removed].begin - copied));
      copied = removed_[removed].end;
    }
    output::write_style_text(out, stylesheet.substr(copied, end - copied));
    copied = end;
  };
  for (std::size_t i = 0; i < references_.size(); ++i) {
    const Reference& reference = references_[i];
    copy_to(reference.begin);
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
  copy_to(stylesheet.size());
  return {};
}

}  // namespace tavrel::resources
