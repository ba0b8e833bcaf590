#include "pipeline/calibre.h"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>
#include <thread>
#include <utility>

#include "base/utf8.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/temp_dir.h"

namespace tavrel::pipeline {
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
  std::string text = path.string();
  if (text.starts_with('-')) text.insert(0, "./");
  return text;
}

}  // namespace

Result<std::filesystem::path> make_temporary_htmlz_path() {
  auto dir = platform::temp_directory();
  if (!dir) return fail(std::move(dir.error()));
  // Seeded once per thread, so that names made in one run never repeat.
  thread_local NameGenerator generator;
  std::string name = "tavrel-";
  for (int i = 0; i < 12; ++i) name += generator.symbol();
  name += ".htmlz";
  return *dir / name;
}

Result<CalibreOutput> run_ebook_convert(const std::string& ebook_convert,
                                        const std::filesystem::path& ebook_path,
                                        const std::filesystem::path& htmlz_path) {
  platform::ProcessSpec child;
  child.program = ebook_convert;
  child.arguments = {as_argument(ebook_path), as_argument(htmlz_path),  "-vv",
                     "--margin-top=0",        "--margin-bottom=0",      "--margin-left=0",
                     "--margin-right=0",      "--minimum-line-height=0"};
  for (const auto& [name, any_bytes] : kPassedVariables) {
    auto value = platform::get_env(name);
    if (value && (any_bytes || is_valid_utf8(*value)))
      child.environment.emplace_back(name, std::move(*value));
  }

  auto output = platform::run_process(child);
  if (!output) return fail(std::move(output.error()), std::string(kRunFailed));
  if (output->end == platform::ProcessOutput::End::Signalled) {
    return fail(fmt::format("ebook-convert was killed by signal {} ({}):\n\n{}",
                            platform::signal_name(output->code), output->code,
                            decode_utf8_lossy(output->stderr_bytes)));
  }
  if (output->code != 0) {
    return fail(fmt::format("ebook-convert failed with exit status {}:\n\n{}", output->code,
                            decode_utf8_lossy(output->stderr_bytes)));
  }
  return CalibreOutput{std::move(output->stdout_bytes), std::move(output->stderr_bytes)};
}

}  // namespace tavrel::pipeline
