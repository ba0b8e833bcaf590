// The book stylesheet's own resources embedded, so that the page asks for
// nothing beside it: every url(...) that names an archive member of a
// picture (a list bullet, a background, a drop cap) becomes a `data:` URI,
// and with --inline-stylesheet-resources every one that names a font too.
// A font source that is not embedded is taken out of its @font-face's src
// list (its local() names and embedded sources stay), so that its url()
// requests nothing. Calibre's HTMLZ leaves out the fonts a book embeds but
// keeps their url() as the path the font had in the original book, so a URL
// that names no HTMLZ member is looked for in the input book too, when that
// is a ZIP archive (EPUB, KEPUB): its obfuscated fonts revealed, its
// encrypted members left out.
//
// Like the document, the stylesheet streams: a plan made before the head is
// built settles what the header lists (the members used, the names missing,
// the members left out), and the writing, when the head goes into the
// output, reads each member at its first url() and keeps its bytes for the
// later ones within the budget, its URI encoded into the output at each. The
// stylesheet is never held with its resources in it.
//
//   InputBook book = InputBook::of(std::move(input_file));
//   MemberBudget budget;
//   StylesheetResources resources =
//       StylesheetResources::plan(stylesheet, files, book, budget, {.fonts = true});
//   ... build the head from files.unreferenced(), files.missing(), resources.left_out() ...
//   auto written = resources.write(stylesheet, sink);  // the <style> element's text
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/htmlz_files.h"
#include "base/byte_sink.h"
#include "base/error.h"
#include "budget/kept_members.h"
#include "budget/member_budget.h"
#include "css/font_sources.h"
#include "input/input_book.h"
#include "input/member_encryption.h"
#include "platform/files.h"

namespace tavrel::resources {

// Which resources are embedded.
struct ResourceSettings {
  // Fonts too (--inline-stylesheet-resources); else pictures alone.
  bool fonts = false;
  // What the input book encrypts or obfuscates; none: nothing.
  const input::MemberEncryption* encryption = nullptr;
};

class StylesheetResources {
 public:
  // No resources: the stylesheet is written as it is.
  StylesheetResources() = default;

  // The url()s of `stylesheet` that name a member (see resolve_member_url)
  // of a picture (image/...) or, with `settings.fonts`, of any type that
  // can be embedded, each to be written as url("data:...#fragment"), the
  // fragment (if any) percent-encoded where a CSS string or a URL needs it.
  // A member of the HTMLZ counts as referenced in `files`; a name the HTMLZ
  // lacks is taken from `input_book` (read now, so that a member that cannot
  // be read is not planned, and kept within `budget` for the writing), and
  // left out when the book encrypts it; a name found in neither, or one of a
  // type that cannot be embedded and not in the HTMLZ, stays as written and
  // is recorded as missing (a URL that climbs above the root: as written).
  // A member of the HTMLZ of a type that cannot be embedded stays
  // unreferenced. data:, absolute and fragment-only URLs are left alone.
  // A source of an @font-face src that is not embedded so is taken out:
  // without `settings.fonts` every url() source but a data: one (a member of
  // the HTMLZ it names counts as referenced, and nothing is looked for
  // further), with it every one that names nothing that can be embedded.
  // Keeps references to `files`, `input_book`, `budget` and the encryption,
  // which must outlive it.
  static StylesheetResources plan(std::string_view stylesheet, archive::HtmlzFiles& files,
                                  input::InputBook& input_book, budget::MemberBudget& budget,
                                  ResourceSettings settings = {});

  // The members of the input book that the stylesheet names and that could
  // not be used, each "{name}: {why}" (see MemberEncryption::unusable), in
  // the stylesheet's order.
  const std::vector<std::string>& left_out() const { return left_out_; }

  StylesheetResources(StylesheetResources&&) = default;
  StylesheetResources& operator=(StylesheetResources&&) = default;

  // Writes `stylesheet` (the one planned) into `out` as it may stand in a
  // <style> element (see write_style_text), each planned url() with its
  // member's data: URI. Fails when a member cannot be read, with the
  // archive's error. Once it has written all, nothing of the budget is held.
  [[nodiscard]] Status write(std::string_view stylesheet, ByteSink& out);

 private:
  enum class Source : std::uint8_t { Htmlz, InputBook };
  struct Resource {
    std::string name;
    std::string_view mime_type;
    Source source;
  };
  // One url() replaced, by its place in the stylesheet.
  struct Reference {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t fragment_begin = 0;  // into fragments_
    std::size_t fragment_size = 0;
    std::uint32_t resource = 0;  // into resources_
    bool used_again = false;     // a later reference names the same resource
  };

  // The resource for the member `name` of the MIME type `mime_type`, or
  // nothing when its url()s stay as written; does the bookkeeping of `plan`.
  std::optional<std::uint32_t> add_resource(const std::string& name,
                                            std::optional<std::string_view> mime_type,
                                            archive::HtmlzFiles& files,
                                            input::InputBook& input_book);
  // The member `name` of the input book, as the book means it (revealed);
  // nothing when it is absent or cannot be read.
  std::optional<std::string> read_from_book(const std::string& name);
  [[nodiscard]] Result<budget::KeptMembers::Bytes> read(std::uint32_t resource);
  // Takes out of their lists (those of `stylesheet`) the font sources
  // marked in `dropped`, by their order in `lists`.
  void drop_sources(std::string_view stylesheet, const std::vector<css::FontSourceList>& lists,
                    const std::vector<bool>& dropped);

  archive::HtmlzFiles* files_ = nullptr;
  input::InputBook* input_book_ = nullptr;
  const input::MemberEncryption* encryption_ = nullptr;
  std::vector<Resource> resources_;
  std::vector<Reference> references_;
  // The text taken out, in order: font sources with their commas, or whole
  // src declarations.
  std::vector<css::TextRange> removed_;
  std::string fragments_;  // as written into the output
  std::unique_ptr<budget::KeptMembers> kept_;
  std::vector<std::string> left_out_;
};

}  // namespace tavrel::resources
