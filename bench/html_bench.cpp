// Throughput of the HTML rewriter on a generated 20 MB book-like document:
// with rules that match nothing (pass-through), and with the book's own kind
// of rules (img[src] set_attribute, body prepend). Also hostile markup whose
// cost must grow linearly with its length (see the reported complexity).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "html/rewriter.h"

namespace {

using tavrel::Status;
using tavrel::html::Element;
using tavrel::html::Rule;

const std::string& book() {
  static const std::string text = [] {
    std::string s =
        "<html><head><title>Book</title><link href=\"style.css\" rel=\"stylesheet\" "
        "type=\"text/css\"/></head>\n<body class=\"calibre\">\n";
    for (int i = 0; s.size() < 20'000'000; ++i) {
      s += "<h2 class=\"chapter\" id=\"c" + std::to_string(i) + "\">Chapter " + std::to_string(i) +
           "</h2>\n";
      for (int k = 0; k < 8; ++k) {
        s += "<p class=\"calibre1\">It was a <i>bright</i> cold day in April, and the clocks "
             "were striking thirteen &amp; more. <span class=\"x\">Winston Smith</span>, his "
             "chin nuzzled into his breast.</p>\n";
      }
      s += "<div class=\"img\"><img src=\"images/" + std::to_string(i) +
           ".jpg\" alt=\"\" class=\"calibre2\"/></div>\n";
    }
    s += "</body></html>\n";
    return s;
  }();
  return text;
}

void run(benchmark::State& state, const std::vector<Rule>& rules) {
  const std::string& input = book();
  std::string out;
  for (auto _ : state) {
    out.clear();
    out.reserve(input.size() * 4);
    Status status = tavrel::html::rewrite(input, rules, out);
    if (!status) state.SkipWithError(status.error().message().c_str());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_PassThrough(benchmark::State& state) {
  std::vector<Rule> rules = {{"video[src]", [](Element&) -> Status { return {}; }}};
  run(state, rules);
}
BENCHMARK(BM_PassThrough)->Unit(benchmark::kMillisecond);

void BM_BookRules(benchmark::State& state) {
  std::vector<Rule> rules = {
      {"body",
       [](Element& e) -> Status {
         if (e.can_have_content()) e.prepend("<a id=\"tavrel-skip-cover\"></a>");
         return {};
       }},
      {"img[src]",
       [](Element& e) -> Status {
         e.set_attribute("src", "data:image/jpeg;base64,AAAA");
         e.before("<!--\n-->");
         e.after("<!--\n-->");
         return {};
       }},
  };
  run(state, rules);
}
BENCHMARK(BM_BookRules)->Unit(benchmark::kMillisecond);

// <svg><foreignObject>, n open divs, then n end tags that name no open
// element: each must be settled without a walk over the divs.
void BM_UnmatchedEndTagsInForeignObject(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::string input = "<body><svg><foreignObject>";
  for (std::size_t i = 0; i < n; ++i) input += "<div>";
  for (std::size_t i = 0; i < n; ++i) input += "</zz>";
  input += "<img src=a.png>";
  std::vector<Rule> rules = {{"img[src]", [](Element&) -> Status { return {}; }}};
  std::string out;
  for (auto _ : state) {
    out.clear();
    Status status = tavrel::html::rewrite(input, rules, out);
    if (!status) state.SkipWithError(status.error().message().c_str());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UnmatchedEndTagsInForeignObject)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 18)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
