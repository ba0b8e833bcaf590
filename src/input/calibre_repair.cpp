#include "input/calibre_repair.h"

#include <fmt/format.h>
#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "archive/member_url.h"
#include "base/ascii.h"
#include "base/markup_escape.h"
#include "input/container.h"
#include "input/package_xml.h"
#include "xml/xml_tree.h"
#include "zip/archive_writer.h"

namespace tavrel::input {
namespace {

constexpr std::string_view kXhtmlType = "application/xhtml+xml";
constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";

bool is_page_image(std::string_view media_type) {
  return ascii_lower(media_type).starts_with("image/");
}

// The folder part of a member name, "OEBPS/" of "OEBPS/content.opf", as the
// start of a URL: its own "%", "#" and "?" escaped.
std::string folder_as_url(std::string_view member) {
  const std::size_t slash = member.rfind('/');
  std::string url;
  for (const char c : member.substr(0, slash == std::string_view::npos ? 0 : slash + 1)) {
    if (c == '%' || c == '#' || c == '?') {
      url += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    } else {
      url += c;
    }
  }
  return url;
}

// The member that `href` of the package document at `opf` names.
std::optional<std::string> member_of(std::string_view opf, std::string_view href) {
  const archive::MemberUrl url =
      archive::resolve_member_url(folder_as_url(opf) + std::string(href));
  if (url.kind != archive::MemberUrl::Kind::Member) return std::nullopt;
  return url.name;
}

std::string nfc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  icu::UnicodeString normal =
      normalizer->normalize(icu::UnicodeString::fromUTF8(
                                icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))),
                            status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  normal.toUTF8String(out);
  return out;
}

// Where to find a member by the name the package document means: as Calibre
// reads names, and as the names were most likely written. The last member of
// a name is the one Calibre reads, as Python's zipfile does.
class MemberNames {
 public:
  explicit MemberNames(const zip::ZipArchive& archive) {
    names_.reserve(archive.names().size());
    for (std::size_t i = 0; i < archive.names().size(); ++i) {
      names_.push_back(archive.stored_name(i));
      strict_.insert_or_assign(names_.back().strict, i);
    }
  }

  std::optional<std::size_t> strict(const std::string& name) const { return find(strict_, name); }

  // The member that `name` most likely means, when Calibre finds none by it.
  // Fails when a legacy encoding cannot be read.
  Result<std::optional<std::size_t>> meant(const std::string& name) const {
    lenient_names();
    if (auto i = find(*lenient_, name)) return i;
    if (auto i = find(*normal_, nfc(name))) return i;
    // Each name decoded once, in each legacy encoding: the first name that
    // any of them turns into `name`.
    if (!legacy_) {
      Index legacy;
      for (std::size_t i = 0; i < names_.size(); ++i) {
        if (is_ascii(names_[i].raw)) continue;
        for (const char* encoding : kLegacyEncodings) {
          auto text = decode_name(names_[i].raw, encoding);
          if (!text) return fail(std::move(text.error()));
          if (*text) legacy.try_emplace(std::move(**text), i);
        }
      }
      legacy_ = std::move(legacy);
    }
    return find(*legacy_, name);
  }

  bool taken(const std::string& name) const {
    if (strict_.contains(name)) return true;
    lenient_names();
    return lenient_->contains(name);
  }

 private:
  using Index = std::unordered_map<std::string, std::size_t>;
  static std::optional<std::size_t> find(const Index& map, const std::string& name) {
    auto it = map.find(name);
    if (it == map.end()) return std::nullopt;
    return it->second;
  }

  // The other readings are made only for a book that needs them.
  void lenient_names() const {
    if (lenient_) return;
    lenient_.emplace();
    normal_.emplace();
    for (std::size_t i = 0; i < names_.size(); ++i) {
      lenient_->insert_or_assign(names_[i].name, i);
      normal_->insert_or_assign(nfc(names_[i].name), i);
    }
  }

  std::vector<zip::StoredName> names_;
  Index strict_;
  mutable std::optional<Index> lenient_, normal_, legacy_;
};

// A page that shows `picture`, the markup of an `element` (img or svg),
// whole: as wide as the column, no taller than the window.
std::string picture_page(std::string_view title, std::string_view element,
                         std::string_view picture) {
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>{0}</title>\n"
      "<style type=\"text/css\">div.tavrel-page {{ text-align: center; margin: 0; }} "
      "div.tavrel-page {1} {{ max-width: 100%; max-height: 100vh; }}</style></head>\n"
      "<body><div class=\"tavrel-page\">{2}</div></body></html>\n",
      escape_markup(title), element, picture);
}

// The page of the image at `src`.
std::string image_page(std::string_view src, std::size_t number) {
  const std::string title = fmt::format("Page {}", number);
  return picture_page(
      title, "img",
      fmt::format("<img src=\"{}\" alt=\"{}\"/>", escape_markup(src), escape_markup(title)));
}

bool is_svg(std::string_view media_type) { return ascii_lower(media_type) == "image/svg+xml"; }

// The page of the SVG document `svg`, which it holds itself: an SVG shown as
// an image loads none of the pictures it refers to, while Calibre (and the
// rewrite after it) embeds the pictures of an SVG in a page as any other
// page's. The SVG's own title, else "Page {number}", names the picture.
// Nothing when it is no SVG document that can be read.
std::optional<std::string> svg_page(std::string_view svg, std::size_t number) {
  auto document = xml::XmlDocument::parse(svg);
  if (!document) return std::nullopt;
  const xml::XmlElement root = document->root();
  if (root.local_name() != "svg" || root.namespace_uri() != kSvgNamespace) return std::nullopt;
  std::string title;
  if (const xml::XmlElement own = root.first_child_named(kSvgNamespace, "title"))
    title = collapse_xml_space(own.text());
  if (title.empty()) title = fmt::format("Page {}", number);
  document->set_attribute(root, "role", "img");
  document->set_attribute(root, "aria-label", title);
  const auto markup = root.markup(kMaxDescriptionSize);
  if (!markup) return std::nullopt;
  return picture_page(title, "svg", *markup);
}

// svg_page of the member `index` of `archive`, when it is there, claims no
// more than kMaxDescriptionSize and reads.
std::optional<std::string> read_svg_page(const zip::ZipArchive& archive,
                                         std::optional<std::size_t> index, std::size_t number) {
  if (!index || archive.claimed_size(*index) > kMaxDescriptionSize) return std::nullopt;
  auto svg = archive.read(*index);
  if (!svg) return std::nullopt;
  return svg_page(*svg, number);
}

// The manifest's items by id, the first of an id, as Calibre's package
// reader finds them.
class ItemsById {
 public:
  explicit ItemsById(const std::vector<ManifestItem>& manifest) {
    for (const ManifestItem& item : manifest) items_.try_emplace(item.id, &item);
  }
  // The item a spine page reads as; nothing for one whose item is not there.
  const ManifestItem* find(const std::string& idref) const {
    const auto it = items_.find(idref);
    return it == items_.end() ? nullptr : it->second;
  }

 private:
  std::unordered_map<std::string_view, const ManifestItem*> items_;
};

constexpr std::string_view kPackageContext =
    "failed to read the package document of the input book";

}  // namespace

Result<std::optional<std::string>> decode_name(std::string_view raw, const char* encoding) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(encoding, &status),
                                                               &ucnv_close);
  if (U_FAILURE(status)) {
    return fail(fmt::format("cannot read file names in {}: ICU has no converter for it ({})",
                            encoding, u_errorName(status)));
  }
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  std::u16string text(raw.size() + 1, u'\0');
  const int32_t n = ucnv_toUChars(converter.get(), text.data(), static_cast<int32_t>(text.size()),
                                  raw.data(), static_cast<int32_t>(raw.size()), &status);
  if (U_FAILURE(status) || n < 0) return std::optional<std::string>();
  std::string out;
  icu::UnicodeString(text.data(), n).toUTF8String(out);
  return std::optional<std::string>(std::move(out));
}

Result<std::optional<RepairPlan>> plan_repair(InputBook& book) {
  using Plan = std::optional<RepairPlan>;
  const zip::ZipArchive* archive = book.zip_archive();
  if (archive == nullptr) return Plan();
  auto opf = package_path(book);
  if (!opf) return fail(std::move(opf.error()), std::string(kPackageContext));
  if (!*opf) return Plan();

  const MemberNames names(*archive);
  RepairPlan plan;
  // A member Calibre would not find, to be stored under the name meant; its
  // index, as Calibre will find it in the copy.
  const auto find_or_rename = [&](const std::string& name) -> Result<std::optional<std::size_t>> {
    if (auto i = names.strict(name)) return i;
    auto i = names.meant(name);
    if (!i) return fail(std::move(i.error()), "failed to repair the book for Calibre");
    if (!*i) return std::optional<std::size_t>();
    if (plan.renamed.try_emplace(**i, name).second) {
      plan.repairs.push_back(
          fmt::format("the file name {} stored as UTF-8, so that Calibre reads it", name));
    }
    return i;
  };

  auto found_opf = find_or_rename(**opf);
  if (!found_opf) return fail(std::move(found_opf.error()));
  const std::optional<std::size_t> opf_index = *found_opf;
  if (!opf_index) return Plan();
  if (Status small = check_member_claim(archive->names()[*opf_index],
                                        archive->claimed_size(*opf_index), kMaxDescriptionSize);
      !small)
    return fail(std::move(small.error()), std::string(kPackageContext));
  auto opf_text = archive->read(*opf_index);
  if (!opf_text) return Plan();
  auto package = PackageXml::parse(*opf_text);
  if (!package) return Plan();

  const std::vector<ManifestItem> manifest = package->manifest();
  const ItemsById items(manifest);
  for (const ManifestItem& item : manifest) {
    if (auto member = member_of(**opf, item.href))
      if (auto found = find_or_rename(*member); !found) return fail(std::move(found.error()));
  }

  // Each image or SVG page, wrapped, under an id of its own.
  std::unordered_set<std::string_view> ids;
  std::unordered_set<std::string> new_ids;
  std::set<std::string> added;
  std::vector<std::string> spine = package->spine();
  bool spine_changed = false;
  for (std::size_t i = 0; i < spine.size(); ++i) {
    const ManifestItem* item = items.find(spine[i]);
    if (item == nullptr || !is_page_image(item->media_type)) continue;
    const auto member = member_of(**opf, item->href);
    if (!member) continue;
    const std::size_t slash = item->href.rfind('/');
    const std::string href_folder =
        slash == std::string::npos ? std::string() : item->href.substr(0, slash + 1);
    const std::string src = item->href.substr(href_folder.size());
    std::string page_name, page_href, page_member;
    for (int n = 0;; ++n) {
      page_name = fmt::format("tavrel-page-{}{}.xhtml", i + 1, n == 0 ? "" : fmt::format("-{}", n));
      page_href = href_folder + page_name;
      auto resolved = member_of(**opf, page_href);
      if (!resolved) break;
      page_member = *resolved;
      if (!names.taken(page_member) && !added.contains(page_member)) break;
    }
    if (ids.empty()) {
      for (const ManifestItem& m : manifest) ids.insert(m.id);
    }
    std::string id = fmt::format("tavrel-page-{}", i + 1);
    while (ids.contains(id) || new_ids.contains(id)) id += "-";
    new_ids.insert(id);
    added.insert(page_member);
    std::optional<std::string> page;
    if (is_svg(item->media_type)) {
      auto found = find_or_rename(*member);
      if (!found) return fail(std::move(found.error()));
      page = read_svg_page(*archive, *found, i + 1);
    }
    plan.repairs.push_back(fmt::format("page {}, the {} {}, {} the page {}", i + 1,
                                       item->media_type, *member,
                                       page ? "its markup put in" : "wrapped in", page_member));
    plan.added.emplace_back(page_member, page ? std::move(*page) : image_page(src, i + 1));
    package->add_item({id, page_href, std::string(kXhtmlType)});
    spine[i] = id;
    spine_changed = true;
  }
  if (plan.repairs.empty()) return Plan();
  if (spine_changed) {
    package->set_spine(spine);
    plan.package.emplace(*opf_index, package->text());
  }
  return Plan(std::move(plan));
}

Status write_repair(const RepairPlan& plan, const zip::ZipArchive& book,
                    platform::OutputFile& out) {
  zip::ArchiveWriter writer(out);
  for (std::size_t i = 0; i < book.names().size(); ++i) {
    const auto renamed = plan.renamed.find(i);
    Status written;
    if (plan.package && plan.package->first == i) {
      written = renamed != plan.renamed.end() ? writer.add(renamed->second, plan.package->second)
                                              : writer.replace(book, i, plan.package->second);
    } else if (renamed != plan.renamed.end()) {
      written = writer.copy(book, i, renamed->second);
    } else {
      written = writer.copy(book, i);
    }
    if (!written) return written;
  }
  for (const auto& [name, page] : plan.added)
    if (Status written = writer.add(name, page); !written) return written;
  return writer.finish();
}

}  // namespace tavrel::input
