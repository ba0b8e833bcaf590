// Throughput of the image embedding: the data URI of one large member, as an
// image-heavy book makes it for every picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "datauri/base64.h"
#include "datauri/data_uri.h"

namespace {

std::string pseudo_random_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint64_t state = 0x9e3779b97f4a7c15u;
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = static_cast<char>(state >> 56);
  }
  return bytes;
}

void BM_DataUri(benchmark::State& state) {
  const std::string member = pseudo_random_bytes(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string uri = tavrel::datauri::data_uri("image/jpeg", member);
    benchmark::DoNotOptimize(uri.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DataUri)->Arg(50 << 20)->Arg(64 << 10)->Unit(benchmark::kMillisecond);

// The encoding alone, into a buffer that is already there, by each encoder
// that the processor runs (0 scalar, 1 AVX2).
void BM_Base64EncodeInto(benchmark::State& state) {
  const auto encoder = static_cast<tavrel::datauri::Base64Encoder>(state.range(1));
  if (!tavrel::datauri::base64_encoder_available(encoder)) {
    state.SkipWithError("this processor cannot run the encoder");
    return;
  }
  const std::string member = pseudo_random_bytes(static_cast<std::size_t>(state.range(0)));
  std::string out(tavrel::datauri::base64_encoded_size(member.size()), '\0');
  for (auto _ : state) {
    tavrel::datauri::base64_encode_into(member, out.data(), encoder);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Base64EncodeInto)
    ->ArgsProduct({{50 << 20, 48 << 10}, {0, 1}})
    ->ArgNames({"bytes", "encoder"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
