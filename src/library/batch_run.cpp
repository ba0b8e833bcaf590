#include "library/batch_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "base/error_report.h"
#include "base/path_quote.h"
#include "calibre/calibre.h"
#include "calibre/progress_line.h"
#include "calibre/warm_calibre.h"
#include "library/batch_progress.h"
#include "library/book_search.h"
#include "library/browser_open.h"
#include "library/failure_log.h"
#include "library/index_page.h"
#include "library/index_update.h"
#include "library/jobs.h"
#include "library/output_plan.h"
#include "library/summary.h"
#include "library/wildcards.h"
#include "output/output_file.h"
#include "output/output_path.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/interrupt.h"
#include "platform/machine.h"
#include "platform/path_text.h"

namespace tavrel::library {
namespace {

bool is_standard_output(const std::filesystem::path& path) {
  return platform::path_to_bytes(path) == output::kStandardOutputName;
}

// What a run's -o must be, or the usage error's message.
std::string check_output_folder(const std::optional<std::filesystem::path>& folder, bool index) {
  if (!folder) {
    return index ? "--index: the index page goes in the output folder; give one with -o FOLDER"
                 : "";
  }
  if (is_standard_output(*folder))
    return "-o -: standard output takes the document of one book; with several books or a "
           "folder, give -o a folder";
  if (names_a_folder(*folder)) return "";
  return fmt::format(
      "-o {}: with several books or a folder, -o names the folder for the outputs, which must "
      "exist, or end with / to be created",
      quoted(*folder));
}

Status create_output_folder(const std::filesystem::path& folder) {
  if (Status made = platform::create_folders(folder); !made) {
    return fail(std::move(made.error()),
                fmt::format("failed to create the output folder {}", quoted(folder)));
  }
  return {};
}

// The one conversion of a book, with an allocation that fails anywhere in
// it ending it as an error like any other.
Status convert(ConvertCommand command) {
  // Both handlers are empty and fall through to the return below. An exception that left a
  // thread's function would end the whole program, not just this book.
  try {
    return std::move(command).run();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return fail("out of memory");
}

// The books by the order they start in: the largest first, so that the last
// to start is a short one rather than the longest of all; books of one size
// in the order given.
std::vector<std::size_t> start_order(const std::vector<PlannedBook>& plan) {
  std::vector<std::uint64_t> sizes;
  sizes.reserve(plan.size());
  for (const PlannedBook& planned : plan) {
    auto status = platform::file_status(planned.book);
    sizes.push_back(status ? status->size : 0);
  }
  std::vector<std::size_t> order(plan.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
  return order;
}

// The books of a run, and what the search met besides them.
struct Plan {
  std::vector<PlannedBook> books;
  std::vector<FailedFolder> failed_folders;
  std::array<std::size_t, kPassedOverReasons> passed_over{};
  // Where the outputs go below one folder, and the failure log with them.
  std::optional<std::filesystem::path> output_folder;
  bool several = false;
};

// The run's books and what became of them, shared by the threads of work.
class Batch {
 public:
  Batch(const ConvertCommand& settings, const BatchSettings& batch, const Plan& plan)
      : settings_(settings),
        batch_(batch),
        plan_(plan),
        books_(plan.books),
        order_(start_order(books_)),
        failed_(books_.size(), false),
        converted_now_(books_.size(), false),
        reports_(books_.size()),
        progress_(plan.several && !settings.quiet, books_.size()) {}

  // Takes books until none is left, or Calibre cannot run; with a warm
  // Calibre of its own for them where there are several.
  void work() {
    std::optional<calibre::WarmCalibreSlot> warm;
    if (!batch_.no_warm_calibre && books_.size() > 1) warm.emplace(warm_calibre_);
    while (!calibre_missing_.load()) {
      const std::size_t next = next_.fetch_add(1);
      if (next >= order_.size()) return;
      convert_one(order_[next]);
    }
  }

  // Whether each book's output was written by this run.
  const std::vector<char>& converted() const { return converted_now_; }
  const std::vector<PlannedBook>& books() const { return books_; }

  BatchOutcome outcome() {
    progress_.erase();
    BatchOutcome outcome{.books = books_.size(),
                         .converted = converted_.load(),
                         .updated = updated_.load(),
                         .up_to_date = up_to_date_.load(),
                         .passed_over = plan_.passed_over,
                         .calibre_missing = calibre_missing_.load()};
    for (const FailedFolder& folder : plan_.failed_folders) outcome.failed.push_back(folder.folder);
    for (std::size_t i = 0; i < books_.size(); ++i)
      if (failed_[i]) outcome.failed.push_back(books_[i].book);
    return outcome;
  }

  // Every report of the run, in its order: the folders', then the books'.
  std::vector<std::string> reports() const {
    std::vector<std::string> all;
    for (const FailedFolder& folder : plan_.failed_folders)
      all.push_back(format_report(folder.report));
    if (!calibre_report_.empty()) all.push_back(calibre_report_);
    for (const std::string& report : reports_)
      if (!report.empty()) all.push_back(report);
    return all;
  }

  void write(std::string_view text) { progress_.write(text); }

  // What an interruption says from now on.
  void note_progress() {
    if (!plan_.several) return;
    platform::set_interruption_note(
        stopped_text(converted_.load() + updated_.load() + up_to_date_.load(), books_.size()));
  }

 private:
  void convert_one(std::size_t index) {
    const PlannedBook& planned = books_[index];
    // --skip-existing has no file to compare with standard output.
    const Freshness fresh = batch_.skip_existing && !is_standard_output(planned.output)
                                ? freshness(planned.book, planned.output)
                                : Freshness::Missing;
    if (fresh == Freshness::UpToDate) {
      up_to_date_.fetch_add(1);
      progress_.skipped();
      note_progress();
      return;
    }
    progress_.started(index, platform::path_to_bytes(planned.book.filename()));
    Status done = [&]() -> Status {
      // The folders below the output folder come into being as their books
      // are converted.
      if (plan_.output_folder && planned.output.has_parent_path()) {
        if (Status made = create_output_folder(planned.output.parent_path()); !made) return made;
      }
      ConvertCommand command = settings_;
      command.ebook_path = planned.book;
      command.output_path = planned.output;
      // An output older than its book is replaced, in one step, as with -f.
      if (fresh == Freshness::Older) command.force = true;
      if (!plan_.several) return convert(std::move(command));
      const calibre::ProgressRoute route(
          [&](std::string_view line) { progress_.show(index, line); });
      return convert(std::move(command));
    }();
    progress_.finished(index);
    if (done) {
      (fresh == Freshness::Older ? updated_ : converted_).fetch_add(1);
      converted_now_[index] = true;
      note_progress();
      return;
    }
    // Without Calibre no book converts: one message, and no book is begun.
    if (plan_.several && calibre::cannot_run(done.error())) {
      if (!calibre_missing_.exchange(true)) {
        calibre_report_ = format_report(done.error());
        progress_.write(calibre_report_);
      }
      return;
    }
    failed_[index] = true;
    const Error report(fmt::format("failed to convert input file {}", quoted(planned.book)),
                       std::move(done).error());
    reports_[index] = format_report(report);
    progress_.write(reports_[index]);
  }

  const ConvertCommand& settings_;
  const BatchSettings& batch_;
  const Plan& plan_;
  const std::vector<PlannedBook>& books_;
  const std::vector<std::size_t> order_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> converted_{0};
  std::atomic<std::size_t> updated_{0};
  std::atomic<std::size_t> up_to_date_{0};
  std::atomic<bool> calibre_missing_{false};
  std::string calibre_report_;  // written once, by the thread that set calibre_missing_
  // One entry per book, each written by the one thread that converts it.
  std::vector<char> failed_;
  std::vector<char> converted_now_;
  std::vector<std::string> reports_;
  BatchProgress progress_;
  // Ends after the threads' slots, each with its copy of it.
  calibre::WarmCalibre warm_calibre_;
};

// Runs `work` on `count` threads, the calling one among them; fewer when the
// system gives no more.
void run_on_threads(unsigned count, const std::function<void()>& work) {
  std::vector<std::thread> threads;
  // Starts at 1 because the calling thread is the first worker: a count of 4 starts 3 threads.
  for (unsigned i = 1; i < count; ++i) {
    try {
      // `work` can be captured by reference because the joins below keep this function from
      // returning before the threads are done.
      threads.emplace_back([&work] {
        const platform::HeldOnInterrupt held;
        work();
      });
    } catch (const std::system_error&) {
      // Fewer threads lose no books: those that did start keep drawing indexes until the plan is
      // used up.
      break;
    }
  }
  // Held until the others are done too: an interruption on one of them must
  // not find this thread going on to the summary and the program's end.
  const platform::HeldOnInterrupt held;
  work();
  for (std::thread& thread : threads) thread.join();
}

// The books of a batch and their outputs, planned before anything runs: 0,
// or the exit status of a run that ends here.
int plan_batch(const ConvertCommand& settings, const BatchSettings& batch,
               const UsageText& usage_text, Plan& plan) {
  if (const std::string wrong = check_output_folder(settings.output_path, batch.index);
      !wrong.empty()) {
    platform::write_stderr(usage_text(wrong));
    return 2;
  }
  Search found = find_books(batch.books);
  auto planned = plan_outputs(found.books, settings.output_path, settings.remove_ebook_ext);
  if (!planned) {
    platform::write_stderr(usage_text(planned.error().message()));
    return 2;
  }
  if (batch.index) {
    const std::filesystem::path page = (*settings.output_path / std::string(kIndexPageName));
    for (const PlannedBook& book : *planned) {
      if (book.output.lexically_normal() != page.lexically_normal()) continue;
      platform::write_stderr(usage_text(fmt::format(
          "{} would be written to {}, where --index writes the library's index page; convert it "
          "in a run of its own",
          quoted(book.book), quoted(book.output))));
      return 2;
    }
  }
  if (settings.output_path && ends_with_separator(*settings.output_path)) {
    if (Status made = create_output_folder(*settings.output_path); !made) {
      platform::write_stderr(format_report(made.error()));
      return 1;
    }
  }
  plan.books = std::move(*planned);
  plan.failed_folders = std::move(found.failed);
  plan.passed_over = found.passed_over;
  plan.output_folder = settings.output_path;
  plan.several = true;
  return 0;
}

// The one book of a run of one, and its output: into a folder when -o names
// one, which is created when it ends with a separator.
int plan_one_book(const ConvertCommand& settings, const std::filesystem::path& given, Plan& plan) {
  auto status = platform::file_status(given);
  const bool folder = status && status->kind == platform::FileKind::Directory;
  const std::filesystem::path book = folder ? without_final_separators(given) : given;
  const std::filesystem::path output =
      one_book_output(book, settings.output_path, settings.remove_ebook_ext);
  if (settings.output_path && !is_standard_output(*settings.output_path) &&
      ends_with_separator(*settings.output_path)) {
    if (Status made = create_output_folder(*settings.output_path); !made) {
      platform::write_stderr(format_report(Error(
          fmt::format("failed to convert input file {}", quoted(book)), std::move(made).error())));
      return 1;
    }
  }
  plan.books.push_back({book, output});
  return 0;
}

// The books given, with the wildcards of each expanded where the shell
// leaves that to the program.
std::vector<std::filesystem::path> books_given(const std::vector<std::filesystem::path>& given) {
  if (platform::kShellExpandsWildcards) return given;
  std::vector<std::filesystem::path> books;
  for (const std::filesystem::path& book : given) {
    std::vector<std::filesystem::path> expanded = expand_wildcards(book);
    books.insert(books.end(), expanded.begin(), expanded.end());
  }
  return books;
}

}  // namespace

bool is_batch(const BatchSettings& batch) {
  if (batch.books.size() != 1 || batch.index) return true;
  auto status = platform::file_status(batch.books.front());
  return status && status->kind == platform::FileKind::Directory &&
         !is_unpacked_epub(batch.books.front());
}

int run_books(const ConvertCommand& settings, const BatchSettings& given,
              const UsageText& usage_text) {
  BatchSettings batch = given;
  batch.books = books_given(given.books);
  Plan plan;
  const int ended = is_batch(batch) ? plan_batch(settings, batch, usage_text, plan)
                                    : plan_one_book(settings, batch.books.front(), plan);
  if (ended != 0) return ended;

  const unsigned jobs = static_cast<unsigned>(
      std::clamp<std::size_t>(plan.books.size(), 1, batch.jobs > 0 ? batch.jobs : default_jobs()));
  // Each book's readers get their share of the processors, none past them.
  ConvertCommand each = settings;
  each.reading_threads = std::min(settings.reading_threads, platform::processor_count() / jobs);
  Batch run(each, batch, plan);
  for (const FailedFolder& folder : plan.failed_folders) run.write(format_report(folder.report));
  run.note_progress();
  run_on_threads(jobs, [&run] { run.work(); });
  platform::set_interruption_note({});
  BatchOutcome outcome = run.outcome();
  // --open shows the book's output, one written now or before; with
  // several, the index page.
  const auto open = [&](const std::filesystem::path& page) {
    open_in_browser_or_note(page, [&run](std::string_view note) { run.write(note); });
  };
  if (!plan.several) {
    const std::filesystem::path& output = plan.books.front().output;
    if (batch.open && outcome.failed.empty() && !is_standard_output(output)) open(output);
    return exit_status(outcome);
  }

  if (batch.index) {
    if (Status indexed = update_index(*settings.output_path, run.books(), run.converted(),
                                      settings.color_scheme);
        !indexed) {
      run.write(format_report(
          Error("failed to write the library's index page", std::move(indexed).error())));
      outcome.index_failed = true;
    }
  }
  if (plan.output_folder) {
    auto log = update_failure_log(*plan.output_folder, run.reports());
    if (log) {
      outcome.failure_log = *log;
    } else {
      run.write(format_report(log.error()));
      outcome.log_failed = true;
    }
  }
  run.write(summary_text(outcome));
  if (batch.open && batch.index && !outcome.index_failed)
    open(*settings.output_path / std::string(kIndexPageName));
  return exit_status(outcome);
}

}  // namespace tavrel::library
