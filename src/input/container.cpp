#include "input/container.h"

#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "xml/xml_tree.h"

namespace tavrel::input {
namespace {

constexpr std::string_view kContainer = "META-INF/container.xml";
constexpr std::string_view kPackageMediaType = "application/oebps-package+xml";

// The full-paths of the container's rootfiles of the package media type, in
// order. Calibre reads the container leniently: namespaces are not checked.
std::vector<std::string> package_rootfiles(std::string_view container) {
  std::vector<std::string> paths;
  auto document = xml::XmlDocument::parse(container, xml::Strictness::kWellFormed);
  if (!document) return paths;
  const xml::XmlElement root = document->root();
  for (xml::XmlElement e = root; e; e = e.next_in(root)) {
    if (e.local_name() != "rootfile") continue;
    if (e.attribute_or_default("media-type") != kPackageMediaType) continue;
    std::string path = e.attribute_or_default("full-path").value_or(std::string());
    if (!path.empty()) paths.push_back(std::move(path));
  }
  return paths;
}

// A package document Calibre would find by looking through the book's
// files: not one of a Mac's resource forks, nor a hidden file.
bool is_loose_package(std::string_view name) {
  if (!ascii_lower(name).ends_with(".opf")) return false;
  if (name.find("__MACOSX") != std::string_view::npos) return false;
  const std::size_t slash = name.rfind('/');
  return name[slash == std::string_view::npos ? 0 : slash + 1] != '.';
}

}  // namespace

Result<std::optional<std::string>> package_path(InputBook& book) {
  auto container = book.read_at_most(kContainer, kMaxDescriptionSize);
  if (!container) return fail(std::move(container.error()));
  if (*container) {
    const std::vector<std::string> paths = package_rootfiles(**container);
    for (const std::string& path : paths)
      if (book.contains(path)) return std::optional<std::string>(path);
    if (!paths.empty()) return std::optional<std::string>(paths.front());
  }
  for (const std::string& name : book.names())
    if (is_loose_package(name)) return std::optional<std::string>(name);
  return std::optional<std::string>();
}

}  // namespace tavrel::input
