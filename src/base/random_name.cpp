#include "base/random_name.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>
#include <thread>

namespace tavrel {
namespace {

constexpr std::string_view kNameAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// xoshiro256**: fast, small, and plenty for names nobody needs to guess.
class NameGenerator {
 public:
  NameGenerator() {
    std::uint64_t seed = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    seed ^= std::hash<std::thread::id>{}(std::this_thread::get_id()) * 0xd6e8feb86659fd93ULL;
    // The address of a local differs between processes under address-space
    // randomisation, which separates two runs started in the same tick.
    int local = 0;
    seed ^= reinterpret_cast<std::uintptr_t>(&local);
    for (auto& word : state_) word = splitmix64(seed);
  }

  std::uint64_t next() {
    const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
  }

  // One of the 62 symbols, uniformly: a byte of 248 or more (248 = 4 × 62)
  // is drawn again, so that the remainder carries no bias.
  char symbol() {
    for (;;) {
      std::uint64_t bits = next();
      for (int i = 0; i < 8; ++i, bits >>= 8) {
        const unsigned byte = static_cast<unsigned>(bits & 0xff);
        if (byte < 248) return kNameAlphabet[byte % kNameAlphabet.size()];
      }
    }
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::array<std::uint64_t, 4> state_;
};

}  // namespace

std::string random_name_symbols(std::size_t count) {
  // Seeded once per thread, so that names made in one run never repeat.
  thread_local NameGenerator generator;
  std::string symbols;
  symbols.reserve(count);
  for (std::size_t i = 0; i < count; ++i) symbols += generator.symbol();
  return symbols;
}

}  // namespace tavrel
