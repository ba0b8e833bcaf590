// A warm Calibre for a run of several books: Calibre's conversion code loaded
// once, by calibre-debug running a script of ours (warm_calibre.py), each
// thread of work served by a copy of that process, and each book converted in
// a fresh copy of the thread's, which runs Calibre's own ebook-convert script
// as a separate ebook-convert would, with the same arguments, environment,
// working directory and streams. Calibre's start-up, half a second and more,
// is then paid once per batch instead of once per book. Where it cannot serve (no calibre-debug
// beside the ebook-convert in use, an ebook-convert that is not Calibre's own launch script, a
// server that does not come up, Windows), run_ebook_convert runs ebook-convert itself, and nothing
// else changes.
//
//   calibre::WarmCalibre warm;                  // one for the batch
//   const calibre::WarmCalibreSlot slot(warm);  // on each of its threads of work
//   ... run_ebook_convert(...) on this thread converts in it ...
#pragma once

#include <mutex>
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

// The warm Calibre of one batch, shared by its threads of work: the first
// server, started for the first book that asks, of which each thread gets a
// copy (a fork) to serve its books, so that Calibre loads once per batch.
class WarmCalibre {
 public:
  WarmCalibre() = default;
  WarmCalibre(const WarmCalibre&) = delete;
  WarmCalibre& operator=(const WarmCalibre&) = delete;
  ~WarmCalibre();

  // A server for one thread's runs of `child`'s ebook-convert; nothing where
  // the warm Calibre cannot serve (then or ever after).
  [[nodiscard]] std::optional<platform::ForkServer> server_for(
      const platform::ProcessRequest& child);

 private:
  // Starts the first server for `child`'s ebook-convert, or gives up.
  void start_for(const platform::ProcessRequest& child);

  std::mutex mutex_;
  std::optional<platform::ForkServer> first_;
  std::string program_;  // the ebook-convert that the servers stand for
  bool given_up_ = false;
};

// While it lives, run_ebook_convert on this thread converts in a server of
// `warm`, which the slot takes for the first book it is asked to serve and
// ends with itself.
class WarmCalibreSlot {
 public:
  explicit WarmCalibreSlot(WarmCalibre& warm);
  WarmCalibreSlot(const WarmCalibreSlot&) = delete;
  WarmCalibreSlot& operator=(const WarmCalibreSlot&) = delete;
  ~WarmCalibreSlot();

  // The slot of this thread, if any.
  static WarmCalibreSlot* current();

  // `child` (a run of ebook-convert) run in a copy of the warm Calibre;
  // nothing where the warm Calibre cannot serve it, so that the caller runs
  // it itself. Once the slot's server has failed, it asks it nothing more.
  [[nodiscard]] Result<std::optional<platform::ProcessOutput>> run(
      const platform::ProcessRequest& child);

 private:
  WarmCalibre& warm_;
  std::optional<platform::ForkServer> server_;
  std::string program_;
  bool given_up_ = false;
  WarmCalibreSlot* outer_ = nullptr;
};

}  // namespace tavrel::calibre
