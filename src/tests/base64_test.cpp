/*
 * Tests encode_base64 and decode_base64 against standard padded vectors, round trips over spread
 * byte values at several lengths, and decoding that skips characters outside the alphabet.
 */
#include "shell/base64.hpp"

#include <gtest/gtest.h>

namespace tarsel::shell {
namespace {

ByteVector bytes_of(std::string_view text) { return ByteVector(text.begin(), text.end()); }

TEST(Base64, KnownVectorsBothWays) {
    const struct {
        std::string_view raw, encoded;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        EXPECT_EQ(encode_base64(bytes_of(c.raw)), c.encoded) << c.raw;
        EXPECT_EQ(decode_base64(c.encoded), bytes_of(c.raw)) << c.encoded;
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    for (std::size_t size : {1u, 2u, 3u, 255u, 256u, 4097u}) {
        ByteVector data(size);
        for (std::size_t i = 0; i < size; ++i)
            data[i] = static_cast<std::uint8_t>((i * 131 + 7) & 0xff);
        EXPECT_EQ(decode_base64(encode_base64(data)), data) << size;
    }
}

TEST(Base64, ForeignCharactersNeverCrashAndAreSkipped) {
    // The newline, 0xff and 0x01 are dropped and the rest still decodes to foobar; padding alone
    // gives no bytes.
    EXPECT_EQ(decode_base64("Zm9v\n\xff\x01YmFy"), bytes_of("foobar"));
    EXPECT_EQ(decode_base64("===="), ByteVector{});
}

}  // namespace
}  // namespace tarsel::shell
