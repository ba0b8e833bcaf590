// What an EPUB's META-INF/encryption.xml says of its members: the fonts it
// obfuscates, with the key that undoes it, and the members it encrypts,
// which no reader without the book's rights can read. Calibre undoes the
// obfuscation for what it converts but leaves the fonts out of its HTMLZ, so
// a font taken from the input book (--inline-stylesheet-resources) is
// revealed here first; a member under real encryption (DRM) is left out.
//
// The two obfuscations XOR a font's first bytes with a key the package's
// identifier gives: the IDPF one (http://www.idpf.org/2008/embedding) the
// SHA-1 of the unique identifier with its white space removed, over 1040
// bytes; Adobe's older one (http://ns.adobe.com/pdf/enc#RC) the 16 bytes of
// the book's UUID, over 1024.
//
//   const MemberEncryption encryption = MemberEncryption::read(book, package);
//   if (auto why = encryption.unusable(name)) leave_out(name, *why);
//   else encryption.reveal(name, bytes);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "input/epub_package.h"
#include "input/input_book.h"

namespace tavrel::input {

inline constexpr std::string_view kIdpfObfuscation = "http://www.idpf.org/2008/embedding";
inline constexpr std::string_view kAdobeObfuscation = "http://ns.adobe.com/pdf/enc#RC";

class MemberEncryption {
 public:
  // Nothing encrypted: every member is used as it is stored.
  MemberEncryption() = default;

  // What the encryption.xml of `book` says, with the keys of the identifiers
  // of `package`; none for a book without one that can be read (larger
  // than kMaxDescriptionSize, or no XML).
  static MemberEncryption read(InputBook& book, const EpubPackage& package);

  // Why the member `name` cannot be used: "encrypted", or "obfuscated, but
  // the book has no identifier that undoes it"; nothing for a member that
  // can be (revealed, when it is obfuscated).
  std::optional<std::string> unusable(std::string_view name) const;
  // The member `name`'s `bytes` as the book means them: its obfuscation, if
  // any, undone.
  void reveal(std::string_view name, std::string& bytes) const;

 private:
  struct Protection {
    std::vector<std::uint8_t> key;  // empty: unusable
    std::size_t length = 0;         // of the obfuscated start
    bool encrypted = false;
  };
  std::unordered_map<std::string, Protection> members_;
};

}  // namespace tavrel::input
