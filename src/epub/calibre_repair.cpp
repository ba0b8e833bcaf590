/*
 * Mends an EPUB held in memory in two ways: members that cannot be found by the names the package
 * document uses are stored under those names, and images standing directly in the spine are
 * wrapped in XHTML pages. needs_repair only reads, and stops at the first sign of either; repair
 * works on a copy of the archive. Both go from the container to the package document, then through
 * its manifest and spine. In repair each of these members is looked up, and renamed if need be,
 * before it is read, because the package document may itself be misnamed.
 */
#include "epub/calibre_repair.h"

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

#include "base/ascii.h"
#include "base/markup_escape.h"
#include "book/member_url.h"
#include "epub/package_xml.h"
#include "zip/archive_copy.h"

namespace tavrel::epub {
namespace {

constexpr std::string_view kContainer = "META-INF/container.xml";
constexpr std::string_view kXhtmlType = "application/xhtml+xml";

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_page_image(std::string_view media_type) {
  return ascii_lower(media_type).starts_with("image/");
}

// The folder part of a member name, "OEBPS/" of "OEBPS/content.opf", as the
// start of a URL: its own "%", "#" and "?" escaped.
std::string folder_as_url(std::string_view member) {
  // Without a slash the loop runs over an empty text and the folder is empty. A folder "50%/"
  // becomes "50%25/", so that resolving the joined URL gives back the literal "%".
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
  // The href is appended as it stands, being a URL already; only the folder, a plain member name,
  // needs escaping. Whatever does not resolve to a member gives nothing, and the callers pass over
  // it.
  const book::MemberUrl url = book::resolve_member_url(folder_as_url(opf) + std::string(href));
  if (url.kind != book::MemberUrl::Kind::Member) return std::nullopt;
  return url.name;
}

std::string nfc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  // If ICU cannot normalize, the text is compared as it is, so a failure here costs at most a
  // match.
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
// reads names, and as the names were most likely written.
class MemberNames {
 public:
  // Indexes every name three ways at once; the decoded legacy names wait until a lookup needs
  // them. The vector is kept by reference and must outlive this object.
  explicit MemberNames(const std::vector<zip::StoredName>& names) : names_(names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      strict_.emplace(names[i].strict, i);
      lenient_.emplace(names[i].name, i);
      normal_.emplace(nfc(names[i].name), i);
    }
  }

  bool calibre_finds(const std::string& name) const { return strict_.contains(name); }
  std::optional<std::size_t> strict(const std::string& name) const { return find(strict_, name); }

  // The member that `name` most likely means, when Calibre finds none by it.
  // Fails when a legacy encoding cannot be read.
  Result<std::optional<std::size_t>> meant(const std::string& name) const {
    // From the surest match to the least sure: the same text, then the same text after
    // normalization, so that "e" followed by U+0301 matches a precomposed U+00E9, and last a
    // decoding from a legacy encoding.
    if (auto i = find(lenient_, name)) return i;
    if (auto i = find(normal_, nfc(name))) return i;
    // Each name decoded once, in each legacy encoding: the first name that
    // any of them turns into `name`.
    if (!legacy_) {
      std::unordered_map<std::string, std::size_t> legacy;
      for (std::size_t i = 0; i < names_.size(); ++i) {
        if (is_ascii(names_[i].raw)) continue;
        for (const char* encoding : kLegacyEncodings) {
          auto text = decode_name(names_[i].raw, encoding);
          if (!text) return fail(std::move(text.error()));
          // Bytes that are not valid in an encoding add nothing. When two members decode to the
          // same text, try_emplace keeps the one with the lower index.
          if (*text) legacy.try_emplace(std::move(**text), i);
        }
      }
      // Stored only once every name is decoded, so a failure above leaves it unset and a later
      // call starts over instead of using a partial map.
      legacy_ = std::move(legacy);
    }
    const auto it = legacy_->find(name);
    if (it == legacy_->end()) return std::optional<std::size_t>();
    return std::optional<std::size_t>(it->second);
  }

  // Tests both readings of the stored names, so that a new page clashes with neither.
  bool taken(const std::string& name) const {
    return strict_.contains(name) || lenient_.contains(name);
  }

 private:
  static std::optional<std::size_t> find(const std::multimap<std::string, std::size_t>& map,
                                         const std::string& name) {
    auto it = map.find(name);
    if (it == map.end()) return std::nullopt;
    return it->second;
  }

  const std::vector<zip::StoredName>& names_;
  std::multimap<std::string, std::size_t> strict_, lenient_, normal_;
  // Empty until the first call of `meant` that gets past the other indexes; mutable because that
  // call is const.
  mutable std::optional<std::unordered_map<std::string, std::size_t>> legacy_;
};

// A page that shows the image at `src` whole: as wide as the column, no
// taller than the window.
std::string image_page(std::string_view src, std::size_t number) {
  // Doubled braces are literal braces to fmt, as the style rules need. `src` is escaped because it
  // lands inside a quoted attribute.
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Page {0}</title>\n"
      "<style type=\"text/css\">div.tavrel-page {{ text-align: center; margin: 0; }} "
      "div.tavrel-page img {{ max-width: 100%; max-height: 100vh; }}</style></head>\n"
      "<body><div class=\"tavrel-page\"><img src=\"{1}\" alt=\"Page {0}\"/></div></body></html>\n",
      number, escape_markup(src));
}

// The member a package document's spine page reads as; nothing for a spine
// entry whose item is not there.
const ManifestItem* item_of(const std::vector<ManifestItem>& manifest, const std::string& idref) {
  // The first item wins when an id occurs twice.
  for (const ManifestItem& item : manifest)
    if (item.id == idref) return &item;
  return nullptr;
}

}  // namespace

Result<std::optional<std::string>> decode_name(std::string_view raw, const char* encoding) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(encoding, &status),
                                                               &ucnv_close);
  if (U_FAILURE(status)) {
    return fail(fmt::format("cannot read file names in {}: ICU has no converter for it ({})",
                            encoding, u_errorName(status)));
  }
  // By default ICU puts a substitute character for bytes it cannot convert, and every encoding
  // would then seem to fit. Stopping turns such bytes into a failure status.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  std::u16string text(raw.size() + 1, u'\0');
  // ICU calls do nothing once `status` holds a failure, so the one check below also covers setting
  // the callback.
  const int32_t n = ucnv_toUChars(converter.get(), text.data(), static_cast<int32_t>(text.size()),
                                  raw.data(), static_cast<int32_t>(raw.size()), &status);
  // A name that does not fit the encoding is an ordinary outcome, an empty optional; only a
  // missing converter is an error.
  if (U_FAILURE(status) || n < 0) return std::optional<std::string>();
  std::string out;
  icu::UnicodeString(text.data(), n).toUTF8String(out);
  return std::optional<std::string>(std::move(out));
}

bool needs_repair(zip::ArchiveReader& archive) {
  // Each name's first member, for lookups by every item of the manifest.
  std::unordered_map<std::string_view, std::size_t> first_of;
  for (std::size_t i = 0; i < archive.names().size(); ++i)
    first_of.try_emplace(archive.names()[i], i);
  const auto index_of = [&](std::string_view name) -> std::optional<std::size_t> {
    auto it = first_of.find(name);
    if (it == first_of.end()) return std::nullopt;
    return it->second;
  };
  const auto container_index = index_of(kContainer);
  if (!container_index) return false;
  auto container = archive.read(*container_index);
  if (!container) return false;
  const auto opf = package_path(*container);
  if (!opf) return false;
  const auto opf_index = index_of(*opf);
  // A package document that Calibre cannot find by its name may be there
  // under the name meant.
  if (!opf_index) return !is_ascii(*opf);
  auto opf_text = archive.read(*opf_index);
  if (!opf_text) return false;
  auto package = PackageXml::parse(*opf_text);
  if (!package) return false;
  const std::vector<ManifestItem> manifest = package->manifest();
  // Tried before the names because a single image in the spine settles the answer.
  for (const std::string& idref : package->spine()) {
    const ManifestItem* item = item_of(manifest, idref);
    if (item != nullptr && is_page_image(item->media_type)) return true;
  }
  // Only a name that is not ASCII can be read otherwise than it was meant.
  for (const ManifestItem& item : manifest) {
    auto member = member_of(*opf, item.href);
    if (member && !is_ascii(*member) && !index_of(*member)) return true;
  }
  return false;
}

Result<std::optional<RepairedBook>> repair(std::string bytes) {
  // What cannot be read as an EPUB is for Calibre to report.
  auto copy = zip::ArchiveCopy::open(std::move(bytes));
  // An empty optional means that there is nothing to repair, here and at the other early exits;
  // errors are kept for a repair that was begun and could not be carried out.
  if (!copy) return std::optional<RepairedBook>();
  const MemberNames names(copy->names());
  RepairedBook repaired;
  // Each member stored anew under the name meant, by its old index.
  std::map<std::size_t, std::size_t> renamed;
  // A member Calibre would not find, stored under the name meant.
  const auto find_or_rename = [&](const std::string& name) -> Result<std::optional<std::size_t>> {
    // `names` was indexed before any rename, so a name already mended still misses here and is
    // caught by `renamed` below.
    if (auto i = names.strict(name)) return std::optional<std::size_t>(*i);
    auto meant = names.meant(name);
    if (!meant) return fail(std::move(meant.error()));
    const std::optional<std::size_t> i = *meant;
    if (!i) return std::optional<std::size_t>();
    // Several references may lead to one member. It is renamed once, and later lookups get its new
    // index.
    if (auto done = renamed.find(*i); done != renamed.end())
      return std::optional<std::size_t>(done->second);
    auto now = copy->rename(*i, name);
    if (!now) return fail(std::move(now.error()));
    renamed.emplace(*i, *now);
    repaired.repairs.push_back(
        fmt::format("the file name {} stored as UTF-8, so that Calibre reads it", name));
    return std::optional<std::size_t>(*now);
  };

  // Must come before the read, which needs the index the member has after a possible rename.
  auto container_index = find_or_rename(std::string(kContainer));
  if (!container_index) return fail(std::move(container_index.error()));
  if (!*container_index) return std::optional<RepairedBook>();
  auto container = copy->read(**container_index);
  if (!container) return std::optional<RepairedBook>();
  const auto opf = package_path(*container);
  if (!opf) return std::optional<RepairedBook>();
  auto opf_index = find_or_rename(*opf);
  if (!opf_index) return fail(std::move(opf_index.error()));
  if (!*opf_index) return std::optional<RepairedBook>();
  auto opf_text = copy->read(**opf_index);
  if (!opf_text) return std::optional<RepairedBook>();
  auto package = PackageXml::parse(*opf_text);
  if (!package) return std::optional<RepairedBook>();

  const std::vector<ManifestItem> manifest = package->manifest();
  for (const ManifestItem& item : manifest) {
    auto member = member_of(*opf, item.href);
    if (!member) continue;
    // Called for the rename alone, so the index is dropped. An item with no matching member is
    // left as it is; only a failed decoding or rename ends the repair.
    if (auto found = find_or_rename(*member); !found) return fail(std::move(found.error()));
  }

  // Each image or SVG page, wrapped.
  std::set<std::string> ids;
  // Every id of the manifest, used or not in the spine, since a new id must differ from them all.
  for (const ManifestItem& item : manifest) ids.insert(item.id);
  std::set<std::string> added;
  const std::vector<std::string> spine = package->spine();
  bool package_changed = false;
  // Works by position, so an image that stands twice in the spine gets a page for each place, with
  // its own number.
  for (std::size_t i = 0; i < spine.size(); ++i) {
    const ManifestItem* item = item_of(manifest, spine[i]);
    if (item == nullptr || !is_page_image(item->media_type)) continue;
    const auto member = member_of(*opf, item->href);
    if (!member) continue;
    // The page goes into the image's own folder, so the last part of the href is enough as its
    // `src`: "images/p1.jpg" splits into "images/" and "p1.jpg", and the page's href starts with
    // "images/".
    const std::size_t slash = item->href.rfind('/');
    const std::string href_folder =
        slash == std::string::npos ? std::string() : item->href.substr(0, slash + 1);
    const std::string src = item->href.substr(href_folder.size());
    std::string page_name, page_href, page_member;
    // Numbers the name until it is free: for the third spine entry "tavrel-page-3.xhtml", then
    // "tavrel-page-3-1.xhtml", "tavrel-page-3-2.xhtml" and so on. Pages added in this run are
    // checked apart, as `names` does not know them.
    for (int n = 0;; ++n) {
      page_name = fmt::format("tavrel-page-{}{}.xhtml", i + 1, n == 0 ? "" : fmt::format("-{}", n));
      page_href = href_folder + page_name;
      auto resolved = member_of(*opf, page_href);
      if (!resolved) break;
      page_member = *resolved;
      if (!names.taken(page_member) && !added.contains(page_member)) break;
    }
    // Made unique by appending hyphens: "tavrel-page-3", then "tavrel-page-3-".
    std::string id = fmt::format("tavrel-page-{}", i + 1);
    while (ids.contains(id)) id += "-";
    ids.insert(id);
    added.insert(page_member);
    if (auto done = copy->add(page_member, image_page(src, i + 1)); !done)
      return fail(std::move(done.error()));
    package->add_item({id, page_href, std::string(kXhtmlType)});
    package->set_spine_item(i, id);
    package_changed = true;
    repaired.repairs.push_back(fmt::format("page {}, the {} {}, wrapped in the page {}", i + 1,
                                           item->media_type, *member, page_member));
  }
  // Each rename and each wrapped page leaves a line in `repairs`, so an empty list means the copy
  // is unchanged and need not be written.
  if (repaired.repairs.empty()) return std::optional<RepairedBook>();
  // Renames alone leave the package document as it was, since members are renamed to fit it. Only
  // wrapped pages alter its manifest and spine, and it is replaced once, after the last of them,
  // at the index it has after any rename.
  if (package_changed) {
    if (Status done = copy->replace(**opf_index, package->text()); !done)
      return fail(std::move(done.error()));
  }
  auto written = copy->write();
  if (!written) return fail(std::move(written.error()));
  repaired.bytes = std::move(*written);
  return std::optional<RepairedBook>(std::move(repaired));
}

}  // namespace tavrel::epub
