/*
 * Gets the cover in three steps, each needing the one before: the OPF text is parsed, its tree
 * searched for the cover reference, and the href found there read from the archive as a member
 * name.
 */
#include "rewrite/cover.h"

#include <fmt/format.h>

#include <utility>

namespace tavrel::rewrite {

namespace {

constexpr std::string_view kParseFailed = "failed to parse metadata.opf in HTMLZ as XML";

}  // namespace

Result<PackageDocument> parse_package_document(std::string_view metadata_opf) {
  auto document = xml::XmlDocument::parse(metadata_opf);
  if (!document) return fail(std::move(document.error()), std::string(kParseFailed));
  return PackageDocument(std::move(*document));
}

std::optional<std::string> find_cover_href(const PackageDocument& document) {
  const xml::XmlElement root = document.tree().root();
  for (xml::XmlElement e = root; e; e = e.next_in(root)) {
    // A missing type is an empty optional, which differs from "cover", so that element is skipped.
    if (e.local_name() != "reference" || e.attribute("type") != "cover") continue;
    // The first cover reference decides, with or without its href.
    return e.attribute("href");
  }
  return std::nullopt;
}

Result<Cover> load_cover(std::string_view metadata_opf, archive::HtmlzFiles& files) {
  auto document = parse_package_document(metadata_opf);
  if (!document) return fail(std::move(document.error()));
  std::optional<std::string> cover_href = find_cover_href(*document);
  // Naming no cover is a success with both fields empty.
  if (!cover_href) return Cover{};

  auto content = files.read_file(*cover_href);
  if (!content) return fail(std::move(content.error()));
  // The outer Result carries an archive error; the inner optional is empty when the member is
  // absent.
  if (!content->has_value()) return fail(fmt::format("{} not found in HTMLZ", *cover_href));
  return Cover{std::move(cover_href), std::move(**content)};
}

}  // namespace tavrel::rewrite
