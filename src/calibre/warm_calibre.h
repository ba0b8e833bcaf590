// A warm Calibre for a run of several books: Calibre's conversion code loaded
// once for each thread of work, by calibre-debug running a script of ours
// (warm_calibre.py), and each book converted in a fresh copy of that process
// which runs Calibre's own ebook-convert script as a separate ebook-convert
// would, with the same arguments, environment, working directory and streams.
// Calibre's start-up, half a second and more, is then paid once per thread
// instead of once per book. Where it cannot serve (no calibre-debug beside
// the ebook-convert in use, an ebook-convert that is not Calibre's own launch
// script, a server that does not come up, Windows), run_ebook_convert runs
// ebook-convert itself, and nothing else changes.
//
//   const calibre::WarmCalibreSlot warm;  // on each thread of work of a batch
//   ... run_ebook_convert(...) on this thread uses it ...
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/fork_server.h"
#include "platform/process.h"

namespace tavrel::calibre {

// Whether `ebook_convert` and `calibre_debug`, the texts of the two files,
// are Calibre's launch scripts of one installation: a script ("#!") that
// imports the conversion's entry, and the same text but for the line that
// imports calibre-debug's.
bool are_calibre_launchers(std::string_view ebook_convert, std::string_view calibre_debug);

// While it lives, run_ebook_convert on this thread converts in the warm
// Calibre of this slot, which it starts for the first book it is asked to
// serve and ends with the slot.
class WarmCalibreSlot {
 public:
  WarmCalibreSlot();
  WarmCalibreSlot(const WarmCalibreSlot&) = delete;
  WarmCalibreSlot& operator=(const WarmCalibreSlot&) = delete;
  ~WarmCalibreSlot();

  // The slot of this thread, if any.
  static WarmCalibreSlot* current();

  // `child` (a run of ebook-convert) run in a copy of the warm Calibre;
  // nothing where the warm Calibre cannot serve it, so that the caller runs
  // it itself. Once the warm Calibre has failed to start or to serve, the
  // slot asks it nothing more.
  [[nodiscard]] Result<std::optional<platform::ProcessOutput>> run(
      const platform::ProcessRequest& child);

 private:
  // Starts the server for `child`'s ebook-convert, or gives up.
  void start_for(const platform::ProcessRequest& child);

  std::optional<platform::ForkServer> server_;
  std::string program_;  // the ebook-convert that the server stands for
  bool given_up_ = false;
  WarmCalibreSlot* outer_ = nullptr;
};

}  // namespace tavrel::calibre
