/*
 * Hashes inputs of chosen lengths and compares hex_text of each digest with the known value. The
 * lengths lie around the points where padding spills into a further block, and a million bytes run
 * through many blocks.
 */
#include "base/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

TEST(Sha256, GivesTheStandardsDigests) {
  struct Case {
    std::string name, input, want;
  };
  // One marker byte and eight bytes of length follow the message, so 55 + 9 = 64 just fills a
  // block. At 56 bytes a second block is needed, and at 64 the padding takes a block of its own.
  const Case cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks of padding (56 bytes)",
       "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"four blocks (112 bytes)",
       "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmn"
       "opqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {"a million a's", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"one block exactly (64 bytes)", std::string(64, 'x'),
       "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
      {"55 bytes, the most one block takes", std::string(55, 'x'),
       "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex_text(sha256(c.input)), c.want);
  }
}

}  // namespace
}  // namespace tavrel
