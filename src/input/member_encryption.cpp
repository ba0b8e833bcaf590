#include "input/member_encryption.h"

#include <algorithm>

#include "archive/member_url.h"
#include "base/ascii.h"
#include "base/sha1.h"
#include "xml/xml_tree.h"

namespace tavrel::input {
namespace {

constexpr std::size_t kIdpfLength = 1040;
constexpr std::size_t kAdobeLength = 1024;

// The first element inside `root` (itself left out) whose local name is
// `name`, in any namespace, as readers find the parts of an EncryptedData.
xml::XmlElement first_inside(const xml::XmlElement& root, std::string_view name) {
  for (xml::XmlElement e = root.first_child(); e; e = e.next_in(root))
    if (e.local_name() == name) return e;
  return {};
}

// The IDPF key: the SHA-1 of the unique identifier without its white space.
std::vector<std::uint8_t> idpf_key(const EpubPackage& package) {
  const auto unique = std::find_if(package.identifiers.begin(), package.identifiers.end(),
                                   [](const BookIdentifier& id) { return id.unique; });
  if (unique == package.identifiers.end()) return {};
  std::string text;
  for (const char c : unique->text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') text += c;
  if (text.empty()) return {};
  const Sha1Digest digest = sha1(text);
  return {digest.begin(), digest.end()};
}

// The 16 bytes of the UUID in `text` after its last ":" ("urn:uuid:..."),
// its 32 hex digits with or without hyphens and braces.
std::vector<std::uint8_t> uuid_bytes(std::string_view text) {
  if (const auto colon = text.rfind(':'); colon != std::string_view::npos)
    text.remove_prefix(colon + 1);
  std::string digits;
  for (const char c : text) {
    if (c == '-' || c == '{' || c == '}' || is_html_space(c)) continue;
    if (hex_digit_value(c) < 0) return {};
    digits += c;
  }
  if (digits.size() != 32) return {};
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < 32; i += 2)
    out.push_back(static_cast<std::uint8_t>(hex_digit_value(digits[i]) * 16 +
                                            hex_digit_value(digits[i + 1])));
  return out;
}

// Adobe's key: the book's UUID, the unique identifier's when that is one,
// else the first identifier's that is one ("urn:uuid:", or the scheme UUID).
std::vector<std::uint8_t> adobe_key(const EpubPackage& package) {
  const auto is_uuid = [](const BookIdentifier& id) {
    std::string_view text = id.text;
    while (!text.empty() && is_html_space(text.front())) text.remove_prefix(1);
    return equals_ignoring_case(id.scheme.value_or(""), "uuid") ||
           ascii_lower(text.substr(0, 9)) == "urn:uuid:";
  };
  for (const bool unique : {true, false}) {
    for (const BookIdentifier& id : package.identifiers) {
      if (unique && !id.unique) continue;
      if (!is_uuid(id)) continue;
      if (auto key = uuid_bytes(id.text); !key.empty()) return key;
    }
  }
  return {};
}

}  // namespace

MemberEncryption MemberEncryption::read(InputBook& book, const EpubPackage& package) {
  MemberEncryption out;
  const auto document = read_book_xml(book, "META-INF/encryption.xml");
  if (!document) return out;
  const xml::XmlElement root = document->root();
  for (xml::XmlElement data = root; data; data = data.next_in(root)) {
    if (data.local_name() != "EncryptedData") continue;
    const xml::XmlElement method = first_inside(data, "EncryptionMethod");
    const xml::XmlElement reference = first_inside(data, "CipherReference");
    if (!reference) continue;
    // The URI counts from the root of the container, as a member name.
    const archive::MemberUrl target =
        archive::resolve_member_url(reference.attribute("URI").value_or(""));
    if (target.kind != archive::MemberUrl::Kind::Member) continue;
    const std::string algorithm = method ? method.attribute("Algorithm").value_or("") : "";
    Protection protection;
    if (algorithm == kIdpfObfuscation) {
      protection.key = idpf_key(package);
      protection.length = kIdpfLength;
    } else if (algorithm == kAdobeObfuscation) {
      protection.key = adobe_key(package);
      protection.length = kAdobeLength;
    } else {
      protection.encrypted = true;
    }
    out.members_.try_emplace(target.name, std::move(protection));
  }
  return out;
}

std::optional<std::string> MemberEncryption::unusable(std::string_view name) const {
  const auto found = members_.find(std::string(name));
  if (found == members_.end()) return std::nullopt;
  if (found->second.encrypted) return "encrypted";
  if (found->second.key.empty()) return "obfuscated, but the book has no identifier that undoes it";
  return std::nullopt;
}

void MemberEncryption::reveal(std::string_view name, std::string& bytes) const {
  const auto found = members_.find(std::string(name));
  if (found == members_.end() || found->second.key.empty()) return;
  const Protection& p = found->second;
  const std::size_t end = std::min(bytes.size(), p.length);
  for (std::size_t i = 0; i < end; ++i)
    bytes[i] = static_cast<char>(static_cast<std::uint8_t>(bytes[i]) ^ p.key[i % p.key.size()]);
}

}  // namespace tavrel::input
