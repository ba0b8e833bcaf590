#include "calibre/calibre.h"

#include <fmt/format.h>

#include <array>
#include <exception>
#include <string_view>
#include <utility>

#include "base/log.h"
#include "base/utf8.h"
#include "calibre/calibre_progress.h"
#include "calibre/known_failures.h"
#include "calibre/warm_calibre.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "platform/process.h"

namespace tavrel::calibre {
namespace {

// The variable whose "debug" shows a failed run's whole standard error.
constexpr std::string_view kLogVariable = "TAVREL_LOG";

constexpr std::string_view kRunFailed =
    "failed to run Calibre ebook-convert: is a directory with ebook-convert in your PATH? "
    "(see also \"--ebook-convert\" in tavrel --help)";

// The variables the child may see, in the order it receives them. TMPDIR is
// the POSIX name of what TEMP and TMP say elsewhere. Calibre's own variables
// never pass, so a user's Calibre configuration cannot change the conversion.
// Directories pass as the system holds them: a name need not be UTF-8, and a
// PATH dropped for one such entry would run some other ebook-convert.
struct PassedVariable {
  const char* name;
  bool any_bytes;
};
constexpr std::array<PassedVariable, 6> kPassedVariables = {{{"SystemDrive", false},
                                                             {"SystemRoot", false},
                                                             {"TEMP", true},
                                                             {"TMP", true},
                                                             {"PATH", true},
                                                             {"TMPDIR", true}}};

// A path as the child's argument: one that starts with "-" (only a relative
// one can) would read as an option, so it gets "./" in front.
std::string as_argument(const std::filesystem::path& path) {
  std::string text = platform::path_to_bytes(path);
  if (text.starts_with('-')) text.insert(0, "./");
  return text;
}

// The input's extension and whether it is empty, which a known failure's
// cause may name.
InputFacts facts_of(const std::filesystem::path& ebook_path,
                    std::optional<std::uint64_t> input_size) {
  std::string extension = platform::path_to_bytes(ebook_path.extension());
  if (extension.starts_with('.')) extension.erase(0, 1);
  if (!input_size) {
    if (auto file = platform::InputFile::open(ebook_path)) {
      if (auto size = file->size()) input_size = *size;
    }
  }
  return {.extension = std::move(extension), .empty = input_size == 0u};
}

// The run of ebook-convert: in this thread's warm Calibre where it serves,
// else as a process of its own.
Result<platform::ProcessOutput> run_child(const platform::ProcessRequest& child) {
  if (WarmCalibreSlot* warm = WarmCalibreSlot::current()) {
    auto output = warm->run(child);
    if (!output) return fail(std::move(output.error()));
    if (*output) return std::move(**output);
  }
  return platform::run_process(child);
}

}  // namespace

Result<CalibreOutput> run_ebook_convert(const std::string& ebook_convert,
                                        const std::filesystem::path& ebook_path,
                                        const std::filesystem::path& htmlz_path,
                                        const std::function<void(std::string_view)>& on_progress,
                                        std::optional<std::uint64_t> input_size,
                                        const std::filesystem::path& temporary_dir) {
  platform::ProcessRequest child;
  child.program = ebook_convert;
  child.arguments = {as_argument(platform::path_for_child(ebook_path)),
                     as_argument(htmlz_path),
                     "-vv",
                     "--margin-top=0",
                     "--margin-bottom=0",
                     "--margin-left=0",
                     "--margin-right=0",
                     "--minimum-line-height=0"};
  for (const auto& [name, any_bytes] : kPassedVariables) {
    // Python asks TMPDIR before TEMP and TMP, on every system.
    if (!temporary_dir.empty() && std::string_view(name) == "TMPDIR") {
      child.environment.emplace_back(name, platform::path_to_bytes(temporary_dir));
      continue;
    }
    auto value = platform::get_env(name);
    if (!value || (!any_bytes && !is_valid_utf8(*value))) continue;
    // An empty TMPDIR means no directory to us, so it means none to Calibre.
    if (std::string_view(name) == "TMPDIR" && value->empty()) continue;
    child.environment.emplace_back(name, std::move(*value));
  }

  CalibreProgress progress;
  if (on_progress) {
    child.on_stdout = [&](std::string_view piece) {
      // A progress line lost to a failed allocation is no reason to stop.
      try {
        if (auto line = progress.take(piece)) on_progress(*line);
      } catch (const std::exception&) {
      }
    };
  }

  auto output = run_child(child);
  if (!output) return fail(std::move(output.error()), std::string(kRunFailed));
  if (output->end == platform::ProcessOutput::End::Signalled) {
    return fail(fmt::format("ebook-convert was killed by signal {} ({}):\n\n{}",
                            platform::signal_name(output->code), output->code,
                            decode_utf8_lossy(output->stderr_bytes)));
  }
  if (output->code != 0) {
    std::string whole = fmt::format("ebook-convert failed with exit status {}:\n\n{}", output->code,
                                    decode_utf8_lossy(output->stderr_bytes));
    auto known = known_failure(output->stderr_bytes, facts_of(ebook_path, input_size));
    if (!known) return fail(std::move(whole));
    // The traceback's last line says it; the rest is for whoever debugs.
    if (log_enabled(LogLevel::Debug)) return fail(Error(std::move(whole)), std::move(known->cause));
    return fail(Error(fmt::format("ebook-convert failed with exit status {}: {}\n(all of its "
                                  "standard error is shown with {}=debug)",
                                  output->code, known->last_line, kLogVariable)),
                std::move(known->cause));
  }
  return CalibreOutput{std::move(output->stdout_bytes), std::move(output->stderr_bytes)};
}

bool cannot_run(const Error& error) {
  for (const Error* e = &error; e != nullptr; e = e->cause())
    if (e->message() == kRunFailed) return true;
  return false;
}

}  // namespace tavrel::calibre
