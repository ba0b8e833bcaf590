/*
 * Decides whether a batch can use one preloaded Calibre, starts it, and runs books in copies of
 * it. A slot's run asks the shared WarmCalibre for a server at its first book; server_for starts
 * the first server if there is none yet and returns a copy. start_for goes ahead only if the
 * launch scripts of ebook-convert and calibre-debug match. An empty optional handed back along
 * this path tells the caller to run the book itself.
 */
#include "calibre/warm_calibre.h"

#include <array>
#include <span>
#include <utility>

#include "base/log.h"
#include "calibre/warm_calibre_script.h"
#include "platform/files.h"
#include "platform/path_text.h"

namespace tavrel::calibre {
namespace {

// The line of each launch script that names what it runs.
constexpr std::string_view kConversionEntry = "\nfrom calibre.ebooks.conversion.cli import main\n";
// Both constants begin and end with a line feed, so they match whole lines only.
constexpr std::string_view kDebugEntry = "\nfrom calibre.debug import main\n";
// Calibre's launch scripts are well below this.
constexpr std::size_t kMostScript = 64 * 1024;

thread_local WarmCalibreSlot* t_slot = nullptr;

// The whole of a small file, or nothing.
std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  auto file = platform::InputFile::open(path);
  if (!file) return std::nullopt;
  // One byte over the limit, so that a longer file shows itself: 65536 bytes read are accepted,
  // 65537 are not.
  std::string text(kMostScript + 1, '\0');
  auto n = file->read_at(0, std::span(text));
  if (!n || *n > kMostScript) return std::nullopt;
  text.resize(*n);
  return text;
}

void say_not_used(std::string_view why) {
  log_event(LogLevel::Debug, "warm Calibre not used", {{"reason", debug_string(why)}});
}

}  // namespace

bool are_calibre_launchers(std::string_view ebook_convert, std::string_view calibre_debug) {
  if (!ebook_convert.starts_with("#!")) return false;
  const std::size_t entry = ebook_convert.find(kConversionEntry);
  // Exactly one such line is allowed. The second search starts one character on, not past the
  // match, because two such lines in a row share the line feed between them.
  if (entry == std::string_view::npos ||
      ebook_convert.find(kConversionEntry, entry + 1) != std::string_view::npos)
    return false;
  std::string expected(ebook_convert.substr(0, entry));
  expected += kDebugEntry;
  expected += ebook_convert.substr(entry + kConversionEntry.size());
  return expected == calibre_debug;
}

WarmCalibre::~WarmCalibre() = default;

void WarmCalibre::start_for(const platform::ProcessRequest& child) {
  // Set first, so that each early return below leaves it set; only a started server clears it.
  given_up_ = true;
  auto ebook_convert = platform::program_file(child);
  if (!ebook_convert) return say_not_used("ebook-convert not found");
  const std::filesystem::path calibre_debug = ebook_convert->parent_path() / "calibre-debug";
  const auto convert_text = read_small_file(*ebook_convert);
  const auto debug_text = read_small_file(calibre_debug);
  if (!convert_text || !debug_text || !are_calibre_launchers(*convert_text, *debug_text))
    return say_not_used("no calibre-debug beside ebook-convert of the same installation");

  platform::ProcessRequest server;
  server.program = platform::path_to_bytes(calibre_debug);
  // Calibre's debug mode changes what a conversion logs.
  server.arguments = {"--run-without-debug", "-c", std::string(kWarmCalibreScript)};
  server.environment = child.environment;
  auto started = platform::ForkServer::start(server);
  if (!started) return say_not_used(started.error().message());
  first_.emplace(std::move(*started));
  program_ = child.program;
  given_up_ = false;
}

std::optional<platform::ForkServer> WarmCalibre::server_for(const platform::ProcessRequest& child) {
  // Held while the first server starts, so that other threads wait for it instead of starting
  // their own.
  const std::lock_guard lock(mutex_);
  if (!first_ && !given_up_) start_for(child);
  if (given_up_ || child.program != program_) return std::nullopt;
  auto copy = first_->copy();
  if (!copy) {
    say_not_used(copy.error().message());
    return std::nullopt;
  }
  return std::move(*copy);
}

// Slots on one thread nest: each remembers the one before it and its destructor puts that back, so
// they must end in reverse order, on the thread that made them.
WarmCalibreSlot::WarmCalibreSlot(WarmCalibre& warm)
    : warm_(warm), outer_(std::exchange(t_slot, this)) {}

WarmCalibreSlot::~WarmCalibreSlot() { t_slot = outer_; }

WarmCalibreSlot* WarmCalibreSlot::current() { return t_slot; }

Result<std::optional<platform::ProcessOutput>> WarmCalibreSlot::run(
    const platform::ProcessRequest& child) {
  if (!server_ && !given_up_) {
    server_ = warm_.server_for(child);
    given_up_ = !server_;
    program_ = child.program;
  }
  if (given_up_ || child.program != program_) return std::optional<platform::ProcessOutput>();
  auto output = server_->run(child);
  // Success without an output means that the conversion was not started, so the caller can still
  // run it. An error is returned as it is and leaves the server in place.
  if (output && !*output) {
    say_not_used("the warm Calibre could not start the conversion");
    given_up_ = true;
    server_.reset();
  }
  return output;
}

}  // namespace tavrel::calibre
