// Font stack collection plus stylesheet rewrite, the two stylesheet passes of
// one conversion, on generated stylesheets of the shapes that matter: a large
// ordinary one, a large one without any block, and one of very many tiny blocks.
#include <benchmark/benchmark.h>

#include <string>

#include "css/blocks.h"
#include "css/font_stacks.h"
#include "css/rules.h"

namespace {

using namespace tavrel;

// Calibre-like blocks (four-space indent, no ";" after the last declaration)
// until the text reaches `size` bytes.
std::string realistic_stylesheet(std::size_t size) {
  static constexpr std::string_view kStacks[] = {"\"Charis SIL\", serif", "Georgia, serif",
                                                 "\"Courier New\", monospace", "MyFont"};
  std::string out = "@font-face {\n    font-family: \"Charis SIL\";\n    src: url(a.ttf)\n    }\n";
  for (int i = 0; out.size() < size; ++i) {
    const std::string n = std::to_string(i);
    out += ".calibre" + n + " {\n    display: block;\n    font-family: ";
    out += kStacks[i % 4];
    out +=
        ";\n    font-size: 1.125em;\n    line-height: 1.2;\n    margin-bottom: 0.2em;\n"
        "    margin-top: 0;\n    text-align: justify;\n    text-indent: 1.5em\n    }\n";
    out += ".para" + n +
           " {\n    margin-bottom: 0.1em;\n    margin-top: 2px;\n"
           "    color: #333; background: none;\n    text-align: left\n    }\n";
    if (i % 10 == 0)
      out += ".sup" + n + " {\n    vertical-align: super;\n    font-size: 0.75em\n    }\n";
  }
  return out;
}

std::string stylesheet_without_blocks(std::size_t size) {
  std::string out;
  while (out.size() < size) out += "    font-size: 1em; /* no block here */ line-height: 1.2;\n";
  return out;
}

std::string tiny_blocks(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += ".c" + std::to_string(i) + "{x:y}\n";
  return out;
}

void run(benchmark::State& state, const std::string& stylesheet) {
  const css::FontStackReplacementModes modes{css::FontStackReplacementMode::IfOne,
                                             css::FontStackReplacementMode::IfOne};
  for (auto _ : state) {
    css::FontStacks stacks = css::collect_font_stacks(stylesheet);
    std::string result = css::rewrite_stylesheet(stylesheet, modes, stacks);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stylesheet.size()));
}

void BM_RealisticStylesheet2MB(benchmark::State& state) {
  static const std::string kText = realistic_stylesheet(2 << 20);
  run(state, kText);
}
BENCHMARK(BM_RealisticStylesheet2MB)->Unit(benchmark::kMillisecond);

void BM_NoBlocks5MB(benchmark::State& state) {
  static const std::string kText = stylesheet_without_blocks(5 << 20);
  run(state, kText);
}
BENCHMARK(BM_NoBlocks5MB)->Unit(benchmark::kMillisecond);

// The same text with one rule at its end: the search crosses all of it, and
// the whole text before the rule becomes that rule's selectors.
void BM_OneBlockAtTheEnd5MB(benchmark::State& state) {
  static const std::string kText = stylesheet_without_blocks(5 << 20) + ".a {\n    x: y\n}\n";
  run(state, kText);
}
BENCHMARK(BM_OneBlockAtTheEnd5MB)->Unit(benchmark::kMillisecond);

void BM_TinyBlocks100k(benchmark::State& state) {
  static const std::string kText = tiny_blocks(100000);
  run(state, kText);
}
BENCHMARK(BM_TinyBlocks100k)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The block cut alone, the part that both passes share.
void BM_SplitBlocksRealistic2MB(benchmark::State& state) {
  static const std::string kText = realistic_stylesheet(2 << 20);
  for (auto _ : state) benchmark::DoNotOptimize(tavrel::css::split_blocks(kText));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kText.size()));
}
BENCHMARK(BM_SplitBlocksRealistic2MB)->Unit(benchmark::kMillisecond);

}  // namespace
