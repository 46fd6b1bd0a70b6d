/*
 * Tests find_asset, which maps a request path to an entry of a table of Brotli-compressed assets,
 * and decompress_asset, which gives the raw bytes or nullopt. A two-entry table built from fixed
 * compressed bytes supports all three tests. The lookup test checks that only exact paths match,
 * plus "/" and "" for the index. The decompression tests check a good round trip and that damaged
 * data or a wrong raw size gives nothing.
 */
#include "shell/asset_protocol.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace tarsel::shell {
namespace {

// Brotli output of the two texts below (quality 11), made once with libbrotlienc.
constexpr std::string_view kHtmlText = "<!doctype html><title>Tarsel</title><p>hello</p>";
constexpr std::uint8_t kHtmlBrotli[] = {
    0x1b, 0x2f, 0x00, 0xf8, 0x8d, 0xd4, 0x61, 0xcd, 0x9d, 0x07, 0x72, 0x1b, 0xdb, 0x47, 0x3c, 0xcb,
    0x71, 0x1c, 0x41, 0x43, 0x28, 0x2a, 0x5e, 0x60, 0x03, 0x8e, 0x34, 0x30, 0x09, 0x24, 0xe3, 0xe9,
    0x7e, 0x00, 0x03, 0x15, 0x92, 0xf1, 0xb4, 0x91, 0xef, 0x2b, 0x00, 0x2c, 0xbb, 0xcc, 0x06};
constexpr std::string_view kJsText = "console.log(\"tarsel\");\n";
constexpr std::uint8_t kJsBrotli[] = {0x0b, 0x0b, 0x80, 0x63, 0x6f, 0x6e, 0x73, 0x6f, 0x6c,
                                      0x65, 0x2e, 0x6c, 0x6f, 0x67, 0x28, 0x22, 0x74, 0x61,
                                      0x72, 0x73, 0x65, 0x6c, 0x22, 0x29, 0x3b, 0x0a, 0x03};

// Each Asset holds path, content type, compressed data, compressed size and raw size; the raw size
// comes from the source text, so the decompressed length can be checked against it.
const std::array<Asset, 2> kTable{{
    {"/index.html", "text/html", kHtmlBrotli, sizeof kHtmlBrotli, kHtmlText.size()},
    {"/assets/index.js", "text/javascript", kJsBrotli, sizeof kJsBrotli, kJsText.size()},
}};

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(AssetLookup, FindsOnlyExactPaths) {
    struct Case {
        std::string_view path;
        const Asset* expected;
    };
    // Only "/" and the empty path stand for /index.html. Nothing is normalized: dot segments,
    // percent escapes of either case, letter case, doubled or trailing slashes, a missing leading
    // slash, queries, an embedded NUL and backslashes all miss.
    const Case cases[] = {
        {"/", &kTable[0]},
        {"", &kTable[0]},
        {"/index.html", &kTable[0]},
        {"/assets/index.js", &kTable[1]},
        {"/assets/../index.html", nullptr},
        {"/./index.html", nullptr},
        {"/%2e%2e/index.html", nullptr},
        {"/assets%2Findex.js", nullptr},
        {"/assets%2findex.js", nullptr},
        {"//index.html", nullptr},
        {"/index.html/", nullptr},
        {"index.html", nullptr},
        {"/INDEX.HTML", nullptr},
        {"/Index.html", nullptr},
        {"/Assets/index.js", nullptr},
        {"/assets/", nullptr},
        {"/assets", nullptr},
        {"/index.htm", nullptr},
        {"/index.html?x=1", nullptr},
        {std::string_view("/index.html\0", 12), nullptr},
        {"\\index.html", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path));
        EXPECT_EQ(find_asset(kTable, c.path), c.expected);
    }
    // An empty table finds nothing, even for the index path.
    EXPECT_EQ(find_asset({}, "/"), nullptr);
}

TEST(AssetLookup, DecompressesToTheRawBytes) {
    EXPECT_EQ(text_of(decompress_asset(kTable[0]).value()), kHtmlText);
    EXPECT_EQ(text_of(decompress_asset(kTable[1]).value()), kJsText);
}

TEST(AssetLookup, DamagedDataOrAWrongSizeGivesNothing) {
    // The table bytes are constexpr, so damage is made on a copy; only its first byte changes.
    std::array<std::uint8_t, sizeof kHtmlBrotli> flipped{};
    std::copy(std::begin(kHtmlBrotli), std::end(kHtmlBrotli), flipped.begin());
    flipped[0] ^= 0xff;  // the stream header
    const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    const Asset good = kTable[0];
    struct Case {
        const char* what;
        Asset asset;
    };
    // Each case keeps the good path and content type and changes one of data, size or raw_size.
    // raw_size must equal the decompressed length exactly: one byte fewer, one more, or zero all
    // give nullopt.
    const Case cases[] = {
        {"truncated", {good.path, good.content_type, good.data, good.size - 1, good.raw_size}},
        {"cut in half", {good.path, good.content_type, good.data, good.size / 2, good.raw_size}},
        {"no data", {good.path, good.content_type, good.data, 0, good.raw_size}},
        {"flipped header",
         {good.path, good.content_type, flipped.data(), flipped.size(), good.raw_size}},
        {"garbage", {good.path, good.content_type, garbage, sizeof garbage, good.raw_size}},
        {"raw size too small",
         {good.path, good.content_type, good.data, good.size, good.raw_size - 1}},
        {"raw size too large",
         {good.path, good.content_type, good.data, good.size, good.raw_size + 1}},
        {"raw size zero", {good.path, good.content_type, good.data, good.size, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decompress_asset(c.asset), std::nullopt);
    }
}

}  // namespace
}  // namespace tarsel::shell
