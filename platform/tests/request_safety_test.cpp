/*
 * Checks, over one shared Platform, that the HTTP layer refuses bad credentials on every account
 * endpoint and answers CORS preflights only for API paths. It also checks that malformed bodies,
 * wrong methods, unknown paths and oversize bodies become JSON errors while the service keeps
 * running. Each test loops over a table of cases under SCOPED_TRACE, so a failure names the
 * request that broke.
 */
#include "http_steps.hpp"

namespace tarsel::platform::testing {
namespace {

// The whole suite shares one Platform, built before the first test and deleted after the last, so
// tests see each other's rows.
class RequestSafety : public ::testing::Test {
protected:
    static void SetUpTestSuite() { platform_ = new Platform(); }
    static void TearDownTestSuite() { delete platform_; }
    static Platform* platform_;
};
Platform* RequestSafety::platform_ = nullptr;

// Every endpoint that needs an account, with a body it would accept.
const std::vector<std::pair<const char*, const char*>> kAccountEndpoints = {
    {"GET", "/api/projects"},           {"POST", "/api/projects"},
    {"DELETE", "/api/projects/x"},      {"GET", "/api/projects/x/tasks"},
    {"POST", "/api/projects/x/tasks"},  {"PATCH", "/api/tasks/x"},
    {"DELETE", "/api/tasks/x"},         {"GET", "/api/projects/x/agents"},
    {"POST", "/api/projects/x/agents"}, {"PATCH", "/api/agents/x"},
    {"DELETE", "/api/agents/x"},        {"GET", "/api/byok"},
    {"POST", "/api/byok"},              {"DELETE", "/api/byok?provider=groq"},
    {"GET", "/api/me/credits"},         {"POST", "/api/proxy"},
    {"POST", "/api/proxy/transcribe"},
};

TEST_F(RequestSafety, EveryAccountEndpointRefusesAMissingUnknownRevokedOrBrowserToken) {
    auto& store = platform_->service->store();
    // This key is issued and revoked at once, to show that revocation takes effect on the running
    // service.
    const auto revoked = store.issue_token(platform_->alice.id, TokenKind::api, "old");
    ASSERT_TRUE(store.revoke_token(revoked.id, platform_->alice.id));
    // A web token belongs to the same account but must not work as an API bearer.
    const auto browser = store.issue_token(platform_->alice.id, TokenKind::web, "browser");
    const struct {
        const char* what;
        httplib::Headers headers;
    } credentials[] = {
        {"no header", {}},
        {"empty bearer", {{"Authorization", "Bearer "}}},
        {"other scheme", {{"Authorization", "Basic " + platform_->alice.key}}},
        {"lower-case scheme", {{"Authorization", "bearer " + platform_->alice.key}}},
        {"unknown token", bearer("tarsel_k_" + std::string(64, '0'))},
        {"key with a suffix", bearer(platform_->alice.key + "x")},
        {"key cut short", bearer(platform_->alice.key.substr(0, 40))},
        {"revoked key", bearer(revoked.token)},
        {"browser cookie token", bearer(browser.token)},
        {"huge token", bearer(std::string(4000, 'k'))},
    };
    // Ids such as x name nothing, yet every case must still get 401, so no lookup can answer
    // first.
    for (const auto& [method, path] : kAccountEndpoints) {
        for (const auto& [what, headers] : credentials) {
            SCOPED_TRACE(std::string(method) + " " + path + " with " + what);
            auto client = platform_->client();
            // The table holds only GET, DELETE, PATCH and POST; anything else would fall through
            // to POST with an empty object body.
            const auto result = std::string(method) == "GET" ? client.Get(path, headers)
                                : std::string(method) == "DELETE" ? client.Delete(path, headers)
                                : std::string(method) == "PATCH" ? client.Patch(path, headers, "{}", "application/json")
                                                                 : client.Post(path, headers, "{}", "application/json");
            ASSERT_TRUE(result);
            // The answer must be 401 even for a real but revoked or browser token, and for the
            // scheme written in lower case.
            EXPECT_EQ(result->status, 401);
            // The refusal still carries a JSON error message.
            EXPECT_TRUE(body_of(result)["error"].is_string());
        }
    }
}

TEST_F(RequestSafety, TheAppsPageMayCallTheApiFromItsOwnOriginButTheBrowserPagesStayClosed) {
    // This preflight comes as if from the app's own origin and asks for PATCH with two headers.
    const httplib::Headers preflight = {{"Origin", "tarsel://localhost"},
                                        {"Access-Control-Request-Method", "PATCH"},
                                        {"Access-Control-Request-Headers", "authorization, content-type"}};
    // API routes answer 204 with a wildcard origin and their methods in alphabetical order.
    // Browser pages answer 405 with no CORS headers, which read back as empty strings.
    const struct {
        const char* path;
        int status;
        const char* allow_origin;
        const char* allow_methods;
    } cases[] = {
        {"/api/tasks/x", 204, "*", "DELETE, PATCH"},
        {"/api/proxy", 204, "*", "POST"},
        {"/api/projects", 204, "*", "GET, POST"},
        {"/settings/keys", 405, "", ""},
        {"/login", 405, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto result = platform_->client().Options(c.path, preflight);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->get_header_value("Access-Control-Allow-Origin"), c.allow_origin);
        EXPECT_EQ(result->get_header_value("Access-Control-Allow-Methods"), c.allow_methods);
    }
    // The real request carries the CORS headers too, not only the preflight, and it exposes the
    // credits cost header to scripts.
    const auto listed = platform_->client().Get("/api/projects", bearer(platform_->alice.key));
    EXPECT_EQ(listed->get_header_value("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(listed->get_header_value("Access-Control-Expose-Headers"), "X-Tarsel-Credits-Cost");
}

TEST_F(RequestSafety, MalformedBodiesWrongMethodsAndUnknownPathsGetAJsonErrorAndTheServiceKeepsServing) {
    const std::string key = platform_->alice.key;
    // 100000 opening brackets and then their closers make valid JSON, but the body must still be
    // refused for depth.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    // Seventy levels inside the proxy payload, plus the outer object, exceed 64, so the limit
    // counts the whole body and not just its top.
    const std::string deep_payload = R"({"provider":"osric","model":"osric","payload":)" + std::string(70, '[') + std::string(70, ']') + "}";
    // A 5 MiB name pushes the body past 4 MiB, giving 413 instead of a length error on name.
    const std::string huge_json = R"({"name":")" + std::string(5u << 20, 'x') + R"("})";
    // The cases cover bytes that are not valid UTF-8, single quotes, non-object roots, depth and
    // size. They also cover wrong methods, which get 405 naming the allowed methods, and paths
    // that match no route pattern, which get 404.
    const struct {
        const char* method;
        const char* path;
        std::string body;
        int status;
        const char* error;
    } cases[] = {
        {"POST", "/api/projects", "", 400, "The request body is not valid JSON."},
        {"POST", "/api/projects", "{\"name\":", 400, "The request body is not valid JSON."},
        {"POST", "/api/projects", "{'name':'single'}", 400, "The request body is not valid JSON."},
        {"POST", "/api/projects", "{\"name\":\"\xff\xfe\"}", 400, "The request body is not valid JSON."},
        {"POST", "/api/projects", "[\"name\"]", 400, "The request body must be a JSON object."},
        {"POST", "/api/projects", "\"Atlas\"", 400, "The request body must be a JSON object."},
        {"POST", "/api/projects", "null", 400, "The request body must be a JSON object."},
        {"POST", "/api/projects", deep, 400, "The request body nests deeper than 64 levels."},
        {"POST", "/api/proxy", deep_payload, 400, "The request body nests deeper than 64 levels."},
        {"POST", "/api/projects", huge_json, 413, "The request body is larger than 4 MiB."},
        {"PUT", "/api/projects", "{}", 405, "PUT is not allowed here; use GET, POST."},
        {"DELETE", "/api/projects", "", 405, "DELETE is not allowed here; use GET, POST."},
        {"GET", "/api/tasks/x", "", 405, "GET is not allowed here; use DELETE, PATCH."},
        {"POST", "/api/me/credits", "{}", 405, "POST is not allowed here; use GET."},
        {"GET", "/api/proxy", "", 405, "GET is not allowed here; use POST."},
        {"GET", "/api/nothing-here", "", 404, "Not found."},
        {"GET", "/api/projects/a/b/c/d", "", 404, "Not found."},
    };
    for (const auto& c : cases) {
        // Only the first 60 bytes of the body go into the trace, because some bodies are megabytes
        // long.
        SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body.substr(0, 60));
        const auto result = send(*platform_, c.method, c.path, c.body, key);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        // Only the first 200 bytes of the reply are printed when the error text differs.
        EXPECT_EQ(body_of(result)["error"], c.error) << result->body.substr(0, 200);
    }
    // A body past the server's hard limit is cut off before it is read whole.
    const auto giant = send(*platform_, "POST", "/api/projects", std::string(27u << 20, ' '), key);
    ASSERT_TRUE(giant);
    EXPECT_EQ(giant->status, 413);
    // A normal request must still succeed after all the refusals above.
    EXPECT_EQ(send(*platform_, "GET", "/api/projects", "", key)->status, 200);
}

}  // namespace
}  // namespace tarsel::platform::testing
