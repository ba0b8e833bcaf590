// Which of the two passes over index.html a rule serves. The rules of both
// are the same objects, built by one function, and make the same structural
// edits (what they remove, what they put after an element, whose text they
// follow), so that the rewriter walks the document alike in both; they
// differ only in what they carry: the first pass counts, the second reads,
// encodes and writes.
#pragma once

namespace tavrel::html {

enum class RuleMode {
  Count,  // the first pass: the bookkeeping and the plan, into nowhere
  Write,  // the second: the document, as the plan says
};

}  // namespace tavrel::html
