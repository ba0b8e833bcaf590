#include "library/batch_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "base/error_report.h"
#include "base/path_quote.h"
#include "calibre/progress_line.h"
#include "library/batch_progress.h"
#include "library/book_search.h"
#include "library/browser_open.h"
#include "library/index_page.h"
#include "library/index_update.h"
#include "library/jobs.h"
#include "library/output_plan.h"
#include "library/summary.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/interrupt.h"
#include "platform/machine.h"
#include "platform/path_text.h"

namespace tavrel::library {
namespace {

constexpr std::string_view kStandardOutput = "-";

bool ends_with_separator(const std::filesystem::path& path) {
  const auto& text = path.native();
  if (text.empty()) return false;
#ifdef _WIN32
  return text.back() == L'/' || text.back() == L'\\';
#else
  return text.back() == '/';
#endif
}

// What a run's -o must be, or the usage error's message.
std::string check_output_folder(const std::optional<std::filesystem::path>& folder, bool index) {
  if (!folder) {
    return index ? "--index: the index page goes in the output folder; give one with -o FOLDER"
                 : "";
  }
  if (platform::path_to_bytes(*folder) == kStandardOutput)
    return "-o -: standard output takes the document of one book; with several books or a "
           "folder, give -o a folder";
  if (ends_with_separator(*folder)) return "";
  auto status = platform::file_status(*folder);
  if (status && status->kind == platform::FileKind::Directory) return "";
  return fmt::format(
      "-o {}: with several books or a folder, -o names the folder for the outputs, which must "
      "exist, or end with / to be created",
      quoted(*folder));
}

// The one conversion of a book, with an allocation that fails anywhere in
// it ending it as an error like any other.
Status convert(ConvertCommand command) {
  try {
    return std::move(command).run();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return fail("out of memory");
}

// The run's books and what became of them, shared by the threads of work.
class Batch {
 public:
  Batch(const ConvertCommand& settings, const BatchSettings& batch, std::vector<PlannedBook> plan,
        bool output_folder)
      : settings_(settings),
        batch_(batch),
        plan_(std::move(plan)),
        output_folder_(output_folder),
        failed_(plan_.size(), false),
        converted_now_(plan_.size(), false),
        progress_(!settings.quiet, plan_.size()) {}

  // Takes books until none is left.
  void work() {
    for (;;) {
      const std::size_t index = next_.fetch_add(1);
      if (index >= plan_.size()) return;
      convert_one(index);
    }
  }

  // Whether each book was converted by this run.
  const std::vector<char>& converted() const { return converted_now_; }
  const std::vector<PlannedBook>& plan() const { return plan_; }

  BatchOutcome outcome() {
    progress_.erase();
    BatchOutcome outcome{.books = plan_.size(),
                         .converted = converted_.load(),
                         .up_to_date = up_to_date_.load(),
                         .failed = {}};
    for (std::size_t i = 0; i < plan_.size(); ++i)
      if (failed_[i]) outcome.failed.push_back(plan_[i].book);
    return outcome;
  }

  void write(std::string_view text) { progress_.write(text); }

 private:
  void convert_one(std::size_t index) {
    const PlannedBook& planned = plan_[index];
    if (batch_.skip_existing && up_to_date(planned.book, planned.output)) {
      up_to_date_.fetch_add(1);
      return;
    }
    const std::string name = platform::path_to_bytes(planned.book.filename());
    progress_.show(index, name);
    Status done = [&]() -> Status {
      // The folders below the output folder come into being as their books
      // are converted.
      if (output_folder_ && planned.output.has_parent_path()) {
        if (Status made = platform::create_folders(planned.output.parent_path()); !made) {
          return fail(std::move(made.error()), fmt::format("failed to create the output folder {}",
                                                           quoted(planned.output.parent_path())));
        }
      }
      ConvertCommand command = settings_;
      command.ebook_path = planned.book;
      command.output_path = planned.output;
      const calibre::ProgressRoute route(
          [&](std::string_view line) { progress_.show(index, name, line); });
      return convert(std::move(command));
    }();
    if (done) {
      converted_.fetch_add(1);
      converted_now_[index] = true;
      return;
    }
    failed_[index] = true;
    const Error report(fmt::format("failed to convert input file {}", quoted(planned.book)),
                       std::move(done).error());
    progress_.write(format_report(report));
  }

  const ConvertCommand& settings_;
  const BatchSettings& batch_;
  const std::vector<PlannedBook> plan_;
  const bool output_folder_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> converted_{0};
  std::atomic<std::size_t> up_to_date_{0};
  // One flag per book, each written by the one thread that converts it.
  std::vector<char> failed_;
  std::vector<char> converted_now_;
  BatchProgress progress_;
};

// Runs `work` on `count` threads, the calling one among them; fewer when the
// system gives no more.
void run_on_threads(unsigned count, const std::function<void()>& work) {
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < count; ++i) {
    try {
      threads.emplace_back([&work] {
        const platform::HeldOnInterrupt held;
        work();
      });
    } catch (const std::system_error&) {
      break;
    }
  }
  // Held until the others are done too: an interruption on one of them must
  // not find this thread going on to the summary and the program's end.
  const platform::HeldOnInterrupt held;
  work();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace

bool is_batch(const BatchSettings& batch) {
  if (batch.books.size() != 1 || batch.index) return true;
  auto status = platform::file_status(batch.books.front());
  return status && status->kind == platform::FileKind::Directory;
}

int run_batch(const ConvertCommand& settings, const BatchSettings& batch,
              const UsageText& usage_text) {
  if (const std::string wrong = check_output_folder(settings.output_path, batch.index);
      !wrong.empty()) {
    platform::write_stderr(usage_text(wrong));
    return 2;
  }
  auto found = find_books(batch.books);
  if (!found) {
    platform::write_stderr(format_report(found.error()));
    return 1;
  }
  auto plan = plan_outputs(*found, settings.output_path, settings.remove_ebook_ext);
  if (!plan) {
    platform::write_stderr(usage_text(plan.error().message()));
    return 2;
  }
  if (batch.index) {
    const std::filesystem::path page = (*settings.output_path / std::string(kIndexPageName));
    for (const PlannedBook& planned : *plan) {
      if (planned.output.lexically_normal() != page.lexically_normal()) continue;
      platform::write_stderr(usage_text(fmt::format(
          "{} would be written to {}, where --index writes the library's index page; convert it "
          "in a run of its own",
          quoted(planned.book), quoted(planned.output))));
      return 2;
    }
  }
  if (settings.output_path && ends_with_separator(*settings.output_path)) {
    if (Status made = platform::create_folders(*settings.output_path); !made) {
      platform::write_stderr(format_report(
          Error(fmt::format("failed to create the output folder {}", quoted(*settings.output_path)),
                std::move(made).error())));
      return 1;
    }
  }

  const unsigned jobs = static_cast<unsigned>(
      std::clamp<std::size_t>(found->size(), 1, batch.jobs > 0 ? batch.jobs : default_jobs()));
  // Each book's readers get their share of the processors, none past them.
  ConvertCommand each = settings;
  each.reading_threads = std::min(settings.reading_threads, platform::processor_count() / jobs);
  Batch run(each, batch, std::move(*plan), settings.output_path.has_value());
  run_on_threads(jobs, [&run] { run.work(); });
  BatchOutcome outcome = run.outcome();
  if (batch.index) {
    if (Status indexed =
            update_index(*settings.output_path, run.plan(), run.converted(), settings.color_scheme);
        !indexed) {
      run.write(format_report(
          Error("failed to write the library's index page", std::move(indexed).error())));
      outcome.index_failed = true;
    }
  }
  run.write(summary_text(outcome));
  if (batch.open && batch.index && !outcome.index_failed) {
    open_in_browser_or_note(*settings.output_path / std::string(kIndexPageName),
                            [&run](std::string_view note) { run.write(note); });
  }
  return exit_status(outcome);
}

}  // namespace tavrel::library
