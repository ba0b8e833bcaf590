// An EPUB's META-INF/container.xml that names one package document.
#pragma once

#include <string>
#include <string_view>

namespace tavrel::testing {

inline std::string container_xml(std::string_view package_path) {
  return "<?xml version=\"1.0\"?><container version=\"1.0\" "
         "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
         "<rootfile full-path=\"" +
         std::string(package_path) +
         "\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>";
}

}  // namespace tavrel::testing
