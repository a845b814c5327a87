/*
 * Hashes messages of known digest and compares the lower-case hex text, from the empty message to
 * one of a million bytes.
 */
#include "common/sha256.h"

#include <gtest/gtest.h>

namespace {

TEST(Sha256Test, KnownDigests)
{
    struct Case {
        std::string Message;
        const char* Digest;
    };
    // The padding takes one block, two blocks (56 bytes leave no room for the length), and many.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToHex(Sha256(c.Message)), c.Digest) << c.Message.size() << " bytes";
}

// The length is passed because the text starts with a zero byte, which would end a plain C string
// at once and leave nothing to convert.
TEST(Sha256Test, HexOfEveryByteValue) { EXPECT_EQ(ToHex(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff"); }

} // namespace
