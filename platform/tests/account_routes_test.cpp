#include <fstream>
#include <sstream>

#include "http_steps.hpp"

namespace tarsel::platform::testing {
namespace {

std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(AccountRoutes, CreditsNameTheAccount) {
    Platform platform;
    std::map<std::string, std::string> ids;
    run_steps(platform, platform.alice.key,
              {{"GET", "/api/me/credits", "", 200, R"({"credits":10,"plan":"self-hosted","email":"alice@example.com"})"}}, ids);
    run_steps(platform, platform.bob.key,
              {{"GET", "/api/me/credits", "", 200, R"({"credits":0,"plan":"self-hosted","email":"bob@example.com"})"}}, ids);
}

TEST(AccountRoutes, ProviderKeysAreSavedPerUserShownOnlyMaskedAndSealedAtRest) {
    Platform platform;
    const std::string anthropic_key = "sk-ant-api03-SECRETSECRETSECRET-wxyz";
    const std::string groq_key = "gsk_SECRETSECRETSECRET1234";
    std::map<std::string, std::string> ids{{"anthropic", anthropic_key}, {"groq", groq_key}};
    // clang-format off
    run_steps(platform, platform.alice.key, {
        {"GET",    "/api/byok", "", 200, R"({"keys":[]})"},
        {"POST",   "/api/byok", R"({"provider":"anthropic","key":"  {anthropic}\n"})", 200, R"({"provider":"anthropic","masked":"sk-…wxyz"})"},
        {"POST",   "/api/byok", R"({"provider":"groq","key":"{groq}"})", 200, R"({"masked":"gsk…1234"})"},
        {"POST",   "/api/byok", R"({"provider":"openai","key":"short"})", 200, R"({"masked":"••••"})"},
        {"GET",    "/api/byok", "", 200, R"({"keys":[{"provider":"anthropic","masked":"sk-…wxyz"},{"provider":"groq","masked":"gsk…1234"},{"provider":"openai","masked":"••••"}]})"},
        {"DELETE", "/api/byok?provider=openai", "", 200, R"({"ok":true})"},
        {"GET",    "/api/byok", "", 200, R"({"keys":[{"provider":"anthropic"},{"provider":"groq"}]})"},
        {"POST",   "/api/byok", R"({"provider":"osric","key":"abcdefgh"})", 400, R"({"error":"`provider` must be one of anthropic, openai, google, groq, openrouter."})"},
        {"POST",   "/api/byok", R"({"provider":"Groq","key":"abcdefgh"})", 400, R"({"error":"`provider` must be one of anthropic, openai, google, groq, openrouter."})"},
        {"POST",   "/api/byok", R"({"provider":"groq","key":"abc\r\nX-Injected: 1"})", 400, R"({"error":"`key` may hold only printable characters without spaces."})"},
        {"POST",   "/api/byok", R"({"provider":"groq","key":"   "})", 400, R"({"error":"`key` must not be empty."})"},
        {"POST",   "/api/byok", R"({"provider":"groq"})", 400, R"({"error":"`key` is missing."})"},
        {"DELETE", "/api/byok", "", 400, R"({"error":"The query parameter `provider` is missing."})"},
        {"DELETE", "/api/byok?provider=..%2Fgroq", "", 400, ""},
    }, ids);
    // Bob sees none of Alice's keys and cannot delete them.
    run_steps(platform, platform.bob.key, {
        {"GET",    "/api/byok", "", 200, R"({"keys":[]})"},
        {"DELETE", "/api/byok?provider=groq", "", 200, R"({"ok":true,"deleted":false})"},
    }, ids);
    // clang-format on
    EXPECT_EQ(platform.service->store().provider_key(platform.alice.id, "groq"), groq_key);
    EXPECT_EQ(platform.service->store().provider_key(platform.alice.id, "anthropic"), anthropic_key);

    platform.service.reset();  // flush the database files
    for (const char* file : {"platform.db", "platform.db-wal"}) {
        const auto bytes = file_bytes(platform.config.data / file);
        EXPECT_EQ(bytes.find("SECRETSECRET"), std::string::npos) << file;
        EXPECT_EQ(bytes.find(platform.alice.key), std::string::npos) << file;
    }
    const auto key_file = platform.config.data / "server.key";
    EXPECT_EQ(std::filesystem::status(key_file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(AccountRoutes, AServerKeyOthersCanReadIsRefusedAtStart) {
    TempDir dir;
    { Store store(dir.path()); }
    std::filesystem::permissions(dir.path() / "server.key", std::filesystem::perms::group_read,
                                 std::filesystem::perm_options::add);
    try {
        Store store(dir.path());
        FAIL() << "opened a data folder whose server key others can read";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("readable by other users"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace tarsel::platform::testing
