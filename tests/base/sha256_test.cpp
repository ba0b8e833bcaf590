#include "base/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

TEST(Sha256, MatchesTheStandardsExamplesAtEveryPaddingBoundary) {
  struct Case {
    std::string_view name;
    std::string input;
    std::string_view want;
  };
  const Case cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc (FIPS 180-2 B.1)", "abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks (B.2)", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      // 55 bytes leave room for the length in the last block, 56 do not.
      {"55 bytes", std::string(55, 'a'),
       "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {"56 bytes", std::string(56, 'a'),
       "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {"64 bytes", std::string(64, 'a'),
       "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {"a million a (B.3)", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"a zero byte and bytes above 0x7f", std::string("\xff\x80\x00\xe9", 4),
       "f96581584c88857262b5df359bd5c169270f1d40d917214be871a0bbf57aff38"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex_text(sha256(c.input)), c.want);
  }
}

}  // namespace
}  // namespace tavrel
