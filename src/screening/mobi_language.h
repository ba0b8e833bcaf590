// What a MOBI or AZW3 book says of its language and the way its text runs:
// the EXTH records of the MOBI header in its first PalmDB record (524, the
// language; 525, the primary writing mode). The driver reads them from the
// input book before the HTMLZ is rewritten, since Calibre's metadata.opf
// says "en" for every book.
//
//   InputFileSource source(file, size);
//   input::DocumentLanguage language = mobi_language(source);
#pragma once

#include "input/document_language.h"
#include "screening/palmdb.h"

namespace tavrel::screening {

// The record's first this many bytes hold the headers; no EXTH header
// reaches further.
inline constexpr std::size_t kMaxMobiHeaderRecordSize = std::size_t{1} << 20;

// The language when EXTH 524 holds a well-formed language tag; the
// direction Rtl when that language is written right to left, and for a book
// without one, as EXTH 525 says ("horizontal-rl": Rtl; "horizontal-lr" and
// the vertical modes: Ltr). The page progression (EXTH 527) is not the
// text's direction and counts for nothing. What is absent, malformed or
// unreadable stays unknown.
input::DocumentLanguage mobi_language(ByteSource& input);

}  // namespace tavrel::screening
