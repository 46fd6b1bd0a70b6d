/*
 * Tests the update feed, which reads one manifest per platform from the data folder's updates
 * directory and answers /api/updates/<os>/<arch>/<version>. The first test maps each path to a
 * status: 200 with the manifest for older clients, 204 for a current or newer client or a platform
 * with no manifest, 500 for a manifest with no signature, and 400 for malformed segments. The
 * second test takes the signature from a .minisig file beside a /download url and serves it base64
 * encoded. The third test calls parse_version directly.
 */
#include <sodium.h>

#include <fstream>

#include "http_steps.hpp"
#include "update_feed.hpp"

namespace tarsel::platform::testing {
namespace {

TEST(UpdateFeed, ServesTheSignedManifestOnlyToOlderVersions) {
    Platform platform;
    const auto updates = platform.config.data / "updates";
    std::filesystem::create_directories(updates);
    // This manifest has an extra member that the expected manifest below leaves out, so a 200 body
    // must hold only the known members.
    std::ofstream(updates / "linux-x86_64.json")
        << R"({"version":"1.2.0","url":"https://example.com/t.tar.gz","signature":"dW50cnVzdGVk","notes":"Fixes","pub_date":"2026-12-01T00:00:00Z","extra":1})";
    // Has no signature and no download url to take one from, so the darwin case expects 500.
    std::ofstream(updates / "darwin-x86_64.json") << R"({"version":"1.2.0","url":"https://example.com/t.tar.gz"})";
    const json manifest = {{"version", "1.2.0"}, {"url", "https://example.com/t.tar.gz"}, {"signature", "dW50cnVzdGVk"},
                           {"notes", "Fixes"}, {"pub_date", "2026-12-01T00:00:00Z"}};
    // Worked cases: 1.1 is read as 1.1.0, which is below 1.2.0, so it gets 200. 1.2 equals 1.2.0
    // and gets 204. 1.10.0 is newer when compared by number, so 204. 1.2.0-beta.1 compares as
    // 1.2.0 because the suffix is dropped, so 204. A leading v as in v0.3.3 is accepted.
    const struct {
        const char* path;
        int status;
    } cases[] = {
        {"/api/updates/linux/x86_64/1.1.9", 200},
        {"/api/updates/linux/x86_64/v0.3.3", 200},
        {"/api/updates/linux/x86_64/1.1", 200},
        {"/api/updates/linux/x86_64/1.2.0", 204},
        {"/api/updates/linux/x86_64/1.2", 204},
        {"/api/updates/linux/x86_64/1.2.0-beta.1", 204},
        {"/api/updates/linux/x86_64/1.10.0", 204},
        {"/api/updates/windows/x86_64/1.0.0", 204},
        {"/api/updates/darwin/x86_64/1.0.0", 500},  // published without a signature: never served
        {"/api/updates/linux/x86_64/latest", 400},
        {"/api/updates/linux/x86_64/1..2", 400},
        {"/api/updates/linux/x86_64/-1.0.0", 400},
        {"/api/updates/.hidden/x86_64/1.0.0", 400},
        {"/api/updates/linux/%2E%2E/1.0.0", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto result = platform.client().Get(c.path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status) << result->body;
        // A 204 has no body, so only 200 answers are compared with the manifest.
        if (c.status == 200) {
            EXPECT_EQ(body_of(result), manifest);
        }
        // Every refusal, 400 or 500, carries its reason as a string error member.
        if (c.status >= 400) {
            EXPECT_TRUE(body_of(result)["error"].is_string());
        }
    }
}

TEST(UpdateFeed, TakesTheSignaturePublishedBesideTheDownload) {
    Platform platform;
    const auto updates = platform.config.data / "updates", downloads = platform.config.data / "downloads";
    std::filesystem::create_directories(updates);
    std::filesystem::create_directories(downloads);
    const std::string minisig = "untrusted comment: signature\nRUQ=\ntrusted comment: t\nAA==\n";
    std::ofstream(downloads / "t-1.2.0.tar.gz.minisig") << minisig;
    std::ofstream(updates / "linux-x86_64.json") << R"({"version":"1.2.0","url":"/download/t-1.2.0.tar.gz"})";
    std::ofstream(updates / "linux-aarch64.json") << R"({"version":"1.2.0","url":"/download/none.tar.gz"})";
    // A url under /download that climbs back out with .. gets 500, the same as a missing
    // signature.
    std::ofstream(updates / "linux-i686.json") << R"({"version":"1.2.0","url":"/download/../t-1.2.0.tar.gz"})";

    const auto served = platform.client().Get("/api/updates/linux/x86_64/1.0.0");
    ASSERT_TRUE(served);
    ASSERT_EQ(served->status, 200) << served->body;
    const std::string signature = body_of(served)["signature"];
    // Base64 never decodes to more bytes than its text has, so signature.size() is room enough;
    // length receives the real count.
    std::string decoded(signature.size(), '\0');
    std::size_t length = 0;
    ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), signature.data(),
                                signature.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    // The served signature is the whole .minisig file, its comment lines included.
    EXPECT_EQ(decoded.substr(0, length), minisig);
    // Without a published signature, or with a url that leaves the download folder, there is
    // nothing signed to serve.
    for (const char* path : {"/api/updates/linux/aarch64/1.0.0", "/api/updates/linux/i686/1.0.0"}) {
        const auto result = platform.client().Get(path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 500) << path;
    }
}

TEST(UpdateFeed, VersionsCompareByNumberNotByText) {
    const struct {
        const char* text;
        // nullopt means the text is refused. Parts are padded to three, so v10.0 gives 10, 0, 0. A
        // fourth part is kept, while nine parts and a number too large for long are refused.
        std::optional<std::vector<long>> parts;
    } cases[] = {
        {"1.2.3", std::vector<long>{1, 2, 3}},
        {"v10.0", std::vector<long>{10, 0, 0}},
        {"2.0.0-rc.1+abc", std::vector<long>{2, 0, 0}},
        {"1.2.3.4", std::vector<long>{1, 2, 3, 4}},
        {"", std::nullopt},
        {"1.", std::nullopt},
        {".1", std::nullopt},
        {"1.x", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"1.2.3.4.5.6.7.8.9", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.parts) << c.text;
    // As text, 1.10.0 would sort before 1.9.0; compared part by part, 9 < 10 puts it after.
    EXPECT_LT(*parse_version("1.9.0"), *parse_version("1.10.0"));
}

}  // namespace
}  // namespace tarsel::platform::testing
