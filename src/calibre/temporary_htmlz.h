// The HTMLZ that ebook-convert writes for one conversion, from its name to
// its removal. It lives in a folder of its own in the system's temporary
// directory, created exclusively and open to this user alone, so that no
// other user of a shared /tmp can plant a file or a link at its name before
// Calibre writes it. The driver owns one for the whole run:
//
//   auto htmlz = TemporaryHtmlz::create(keep);   // the folder exists, the file not yet
//   run_ebook_convert(program, book, htmlz->path());
//   ... read the archive ...
//   if (Status removed = htmlz->remove(); !removed) return removed;   // after the rewrite
//
// An interruption removes both (unless kept). Any other end of the run
// removes what is left, whether the run failed or not; a kept file is said
// on standard error when the owner goes.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/interrupt.h"

namespace tavrel::calibre {

class TemporaryHtmlz {
 public:
  // The folder "tavrel-" + six random letters or digits in the temporary
  // directory, and in it the name "book.htmlz". With `keep`, neither is ever
  // removed.
  [[nodiscard]] static Result<TemporaryHtmlz> create(bool keep);

  TemporaryHtmlz(TemporaryHtmlz&&) noexcept;
  TemporaryHtmlz& operator=(TemporaryHtmlz&&) = delete;
  TemporaryHtmlz(const TemporaryHtmlz&) = delete;
  TemporaryHtmlz& operator=(const TemporaryHtmlz&) = delete;
  // Removes the file and the folder, as far as they are left, ignoring
  // failures; a kept file is said: "note: kept the temporary HTMLZ file at
  // {path}". The folder of a file still open elsewhere in the program goes
  // here, once the archive is closed (Windows keeps a deleted but open file's
  // name until then).
  ~TemporaryHtmlz();

  const std::filesystem::path& path() const { return file_; }
  // Whether the file stays once the run ends: a kept one is the user's to
  // read, and nothing of it may be discarded.
  bool kept() const { return keep_; }

  // A further file of the conversion, `name` in the same private folder (the
  // repaired copy of a book): it goes with the folder, and on an
  // interruption, unless the HTMLZ is kept. Its guard is taken here, before
  // the file exists.
  std::filesystem::path companion(std::string_view name);
  // A further folder of the conversion, `name` in the private folder, made
  // now: Calibre's own temporary directory, or the book under the name
  // Calibre reads. It goes with all it holds, and on an interruption, unless
  // the HTMLZ is kept.
  [[nodiscard]] Result<std::filesystem::path> companion_folder(std::string_view name);

  // Removes the file now, unless it is kept: "failed to remove temporary
  // HTMLZ file at {path}" over the system's error.
  [[nodiscard]] Status remove();

 private:
  TemporaryHtmlz(std::filesystem::path folder,
                 std::unique_ptr<platform::RemoveOnInterrupt> folder_guard, bool keep);

  std::filesystem::path folder_;
  std::filesystem::path file_;
  bool keep_ = false;
  bool owned_ = true;  // false once moved from
  std::unique_ptr<platform::RemoveOnInterrupt> folder_guard_;
  std::unique_ptr<platform::RemoveOnInterrupt> file_guard_;
  std::vector<std::filesystem::path> companions_;
  std::vector<std::unique_ptr<platform::RemoveOnInterrupt>> companion_guards_;
  std::vector<std::filesystem::path> companion_folders_;
};

}  // namespace tavrel::calibre
