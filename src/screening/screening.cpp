#include "screening/screening.h"

#include <fmt/format.h>

#include <string_view>

#include "base/path_quote.h"
#include "output/document_start.h"
#include "screening/palmdb.h"

namespace tavrel::screening {
namespace {

constexpr std::string_view kPdfMagic = "%PDF";
constexpr std::size_t kTypeCreatorOffset = 60;
constexpr std::string_view kMobiTypeCreator = "BOOKMOBI";
// The first record of the PDF that an AZW4 Print Replica book carries.
constexpr std::string_view kPrintReplicaMagic = "%MOP";

bool starts_with_at(std::span<const char> block, std::size_t offset, std::string_view what) {
  return std::string_view(block.data(), block.size()).substr(offset, what.size()) == what;
}

// Whether some record of the MOBI file begins with the Print Replica magic.
// Every failure here counts as "no": the file then goes to Calibre, which
// judges it for itself.
bool mobi_holds_pdf(ByteSource& input) noexcept {
  try {
    auto db = parse_palmdb(input);
    if (!db) return false;
    for (const PalmDbRecord& record : db->records) {
      auto head = read_record(input, record, kPrintReplicaMagic.size());
      if (!head) return false;
      if (*head == kPrintReplicaMagic) return true;
    }
  } catch (...) {
    // NOTE: deliberately silent; an unreadable MOBI is not this check's concern.
  }
  return false;
}

}  // namespace

bool is_mobi(std::span<const char, kFirstBlockSize> first_block) {
  return starts_with_at(first_block, kTypeCreatorOffset, kMobiTypeCreator);
}

Status screen_input(std::span<const char, kFirstBlockSize> first_block, ByteSource& input,
                    const std::filesystem::path& ebook_path) {
  if (output::is_output_start(std::string_view(first_block.data(), first_block.size()))) {
    return fail(fmt::format("input file {} was produced by tavrel, refusing to convert it",
                            quoted(ebook_path)));
  }
  if (starts_with_at(first_block, 0, kPdfMagic)) {
    return fail(fmt::format("input file {} is a PDF, refusing to create a poor HTML conversion",
                            quoted(ebook_path)));
  }
  if (is_mobi(first_block) && mobi_holds_pdf(input)) {
    return fail(fmt::format(
        "input file {} is a MOBI with a PDF inside, possibly an AZW4 Print Replica, refusing to "
        "create a poor HTML conversion",
        quoted(ebook_path)));
  }
  return {};
}

}  // namespace tavrel::screening
