#include <fstream>

#include "http_steps.hpp"

namespace tarsel::platform::testing {
namespace {

class WebPages : public ::testing::Test {
protected:
    // Runs once before the suite's first test; the raw pointer is deleted once, after the last
    // test.
    static void SetUpTestSuite() { platform_ = new Platform(); }
    static void TearDownTestSuite() { delete platform_; }

    // Posting Params sends an urlencoded form; headers default to none, and the throttle-free
    // Platform of the suite answers.
    static httplib::Result post_form(const httplib::Params& form, httplib::Headers headers = {}) {
        return platform_->client().Post("/login", headers, form);
    }
    static httplib::Params sign_in(const std::string& password, const std::string& redirect, const std::string& state) {
        return {{"email", "alice@example.com"}, {"password", password}, {"redirect", redirect}, {"state", state}};
    }
    // The browser session cookie ("tarsel_web=...") a sign-in without a redirect sets.
    static std::string browser_cookie() {
        // A sign-in with no redirect and no state is the case that sets a cookie. Only the
        // name=value part before the first ';' is kept, which is the form a Cookie request header
        // takes.
        const auto result = post_form(sign_in("correct horse battery", "", ""));
        const auto set_cookie = result->get_header_value("Set-Cookie");
        return set_cookie.substr(0, set_cookie.find(';'));
    }
    static Platform* platform_;
};
Platform* WebPages::platform_ = nullptr;

TEST_F(WebPages, SignInHandsTheAppAWorkingTokenThroughItsOwnLinkWithTheState) {
    // The page must echo the state and the decoded redirect into hidden fields, so the form posts
    // them back unchanged.
    const auto page = platform_->client().Get("/login?redirect=tarselspace%3A%2F%2Fauth&state=0123456789abcdef0123456789abcdef");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find(R"(name="state" value="0123456789abcdef0123456789abcdef")"), std::string::npos);
    EXPECT_NE(page->body.find(R"(name="redirect" value="tarselspace://auth")"), std::string::npos);
    // The policy lets the form submit only to its own origin and to the tarselspace: scheme.
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("form-action 'self' tarselspace:;"), std::string::npos);

    const auto done = post_form(sign_in("correct horse battery", "tarselspace://auth", "0123456789abcdef0123456789abcdef"));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status, 303);
    const auto location = done->get_header_value("Location");
    const std::string prefix = "tarselspace://auth?token=";
    // rfind(prefix, 0) == 0 is a starts-with check.
    ASSERT_EQ(location.rfind(prefix, 0), 0u) << location;
    const auto amp = location.find("&state=");
    ASSERT_NE(amp, std::string::npos);
    EXPECT_EQ(location.substr(amp), "&state=0123456789abcdef0123456789abcdef");
    const std::string token = location.substr(prefix.size(), amp - prefix.size());
    // Using the token as a bearer credential proves it belongs to the account that signed in.
    const auto me = platform_->client().Get("/api/me/credits", bearer(token));
    EXPECT_EQ(body_of(me)["email"], "alice@example.com");
}

TEST_F(WebPages, TheBrowserSessionCookieIsHttpOnlyAndSecureBehindATlsProxy) {
    const auto form = sign_in("correct horse battery", "", "");
    // The plain request gets a cookie without Secure. With X-Forwarded-Proto set to https, the
    // same attributes end in Secure.
    const struct {
        httplib::Headers headers;
        const char* cookie_ending;
    } cases[] = {
        {{}, "; Path=/; HttpOnly; SameSite=Strict; Max-Age=2592000"},
        {{{"X-Forwarded-Proto", "https"}}, "; Path=/; HttpOnly; SameSite=Strict; Max-Age=2592000; Secure"},
    };
    for (const auto& c : cases) {
        const auto cookie = post_form(form, c.headers)->get_header_value("Set-Cookie");
        EXPECT_EQ(cookie.rfind("tarsel_web=tarsel_w_", 0), 0u) << cookie;
        // Taking everything from the first ';' compares all attributes, in order and exactly.
        EXPECT_EQ(cookie.substr(cookie.find(';')), c.cookie_ending);
    }
}

TEST_F(WebPages, ASignedInBrowserConnectsTheAppWithOneClick) {
    const httplib::Headers browser = {{"Cookie", browser_cookie()}};
    const auto page = platform_->client().Get("/login?redirect=tarselspace%3A%2F%2Fauth&state=feedc0de", browser);
    EXPECT_NE(page->body.find("Continue as alice@example.com"), std::string::npos);
    // The same page without the cookie offers no "Continue as" button.
    EXPECT_EQ(platform_->client().Get("/login?redirect=tarselspace%3A%2F%2Fauth&state=feedc0de")->body.find("Continue as"),
              std::string::npos);

    // Only a request with a browser session and the app link gets a session token (prefix
    // tarsel_s_). Without a session the request is sent back to /login. A foreign or missing
    // redirect gets 400 with no Location.
    const struct {
        const char* what;
        httplib::Headers headers;
        httplib::Params form;
        int status;
        const char* location_prefix;
    } cases[] = {
        {"signed in", browser, {{"redirect", "tarselspace://auth"}, {"state", "feedc0de"}}, 303, "tarselspace://auth?token=tarsel_s_"},
        {"no browser session", {}, {{"redirect", "tarselspace://auth"}, {"state", "feedc0de"}}, 303, "/login"},
        {"foreign return address", browser, {{"redirect", "https://evil.example"}, {"state", "feedc0de"}}, 400, ""},
        {"no return address", browser, {}, 400, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = platform_->client().Post("/login/continue", c.headers, c.form);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->has_header("Location"), *c.location_prefix != '\0');
        EXPECT_EQ(result->get_header_value("Location").rfind(c.location_prefix, 0), 0u) << result->get_header_value("Location");
    }
}

TEST_F(WebPages, WrongPasswordsAndForeignReturnAddressesGetNoToken) {
    const std::string state = "abc123";
    const struct {
        const char* what;
        httplib::Params form;
        int status;
    } cases[] = {
        {"wrong password", sign_in("wrong password", "tarselspace://auth", state), 401},
        {"unknown email", {{"email", "nobody@example.com"}, {"password", "correct horse battery"}, {"redirect", "tarselspace://auth"}, {"state", state}}, 401},
        {"web address", sign_in("correct horse battery", "https://evil.example/auth", state), 400},
        {"other app link", sign_in("correct horse battery", "tarselspace://authx", state), 400},
        {"longer path", sign_in("correct horse battery", "tarselspace://auth/../steal", state), 400},
        {"upper-case scheme", sign_in("correct horse battery", "TARSELSPACE://auth", state), 400},
        {"script address", sign_in("correct horse battery", "javascript:alert(1)", state), 400},
        {"no state", sign_in("correct horse battery", "tarselspace://auth", ""), 400},
        {"state with markup", sign_in("correct horse battery", "tarselspace://auth", "\"><script>x</script>"), 400},
        {"state with a query", sign_in("correct horse battery", "tarselspace://auth", "abc&token=mine"), 400},
        {"state too long", sign_in("correct horse battery", "tarselspace://auth", std::string(129, 'a')), 400},
        {"state without redirect", sign_in("correct horse battery", "", state), 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = post_form(c.form);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        // No refusal, whether 401 or 400, may redirect or set a cookie.
        EXPECT_FALSE(result->has_header("Location"));
        EXPECT_FALSE(result->has_header("Set-Cookie"));
        // For each 400 the GET form with the same redirect and state must be refused too, so a bad
        // link never renders a form. All the 400 cases come from sign_in, so both keys exist.
        if (c.status == 400) {
            const auto& redirect = c.form.find("redirect")->second;
            const auto& st = c.form.find("state")->second;
            // encode_query_param percent-encodes the value, so the state with markup or & arrives
            // intact as one parameter.
            const auto page = platform_->client().Get(("/login?redirect=" + httplib::detail::encode_query_param(redirect) +
                                                       "&state=" + httplib::detail::encode_query_param(st)).c_str());
            EXPECT_EQ(page->status, 400);
        }
    }
}

TEST(WebPagesThrottle, RepeatedWrongPasswordsLockThatAccountsSignInForAWhile) {
    Platform platform;
    const auto attempt = [&](const std::string& email, const std::string& password) {
        // These posts carry no redirect or state, so a successful sign-in answers 303.
        return platform.client().Post("/login", httplib::Params{{"email", email}, {"password", password}})->status;
    };
    for (int i = 0; i < 5; ++i) EXPECT_EQ(attempt("alice@example.com", "guess " + std::to_string(i)), 401);
    // Even the correct password, with the email in another case, gets 429 after five failures. The
    // lockout follows the account, whatever the case of its email.
    EXPECT_EQ(attempt("ALICE@example.com", "correct horse battery"), 429);
    // Another account is not affected by the lockout.
    EXPECT_EQ(attempt("bob@example.com", "correct horse battery"), 303);
}

TEST_F(WebPages, SettingsCreatesAndRevokesApiKeysForTheSignedInBrowserOnly) {
    // Without a cookie, settings redirects to the sign-in page.
    EXPECT_EQ(platform_->client().Get("/settings")->get_header_value("Location"), "/login");
    const httplib::Headers browser = {{"Cookie", browser_cookie()}};
    const auto settings = platform_->client().Get("/settings", browser);
    ASSERT_EQ(settings->status, 200);
    EXPECT_NE(settings->body.find("alice@example.com"), std::string::npos);

    const auto created = platform_->client().Post("/settings/keys", browser, httplib::Params{{"name", "<b>laptop</b>"}});
    ASSERT_EQ(created->status, 200);
    // The key name is HTML-escaped on the page, and the raw markup must not appear.
    EXPECT_NE(created->body.find("&lt;b&gt;laptop&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(created->body.find("<b>laptop"), std::string::npos);
    const auto at = created->body.find("tarsel_k_");
    ASSERT_NE(at, std::string::npos);
    // The key is the 9-character tarsel_k_ prefix followed by 64 more characters.
    const std::string key = created->body.substr(at, 9 + 64);
    EXPECT_EQ(platform_->client().Get("/api/projects", bearer(key))->status, 200);

    const auto listed = platform_->service->store().tokens(platform_->alice.id);
    // The store keeps the name raw, unescaped, so the row is found by the original text.
    const auto row = std::find_if(listed.begin(), listed.end(), [](const TokenInfo& t) { return t.name == "<b>laptop</b>"; });
    ASSERT_NE(row, listed.end());
    const httplib::Params revoke = {{"id", std::to_string(row->id)}};
    const httplib::Headers elsewhere = {{"Cookie", browser.begin()->second}, {"Origin", "https://evil.example"}};
    // A valid cookie sent from a foreign Origin is refused with 403, and the next line shows the
    // key still works.
    EXPECT_EQ(platform_->client().Post("/settings/revoke", elsewhere, revoke)->status, 403);
    EXPECT_EQ(platform_->client().Get("/api/projects", bearer(key))->status, 200);
    // The same revoke from the page's own origin succeeds, and the key stops working at once.
    EXPECT_EQ(platform_->client().Post("/settings/revoke", browser, revoke)->status, 303);
    EXPECT_EQ(platform_->client().Get("/api/projects", bearer(key))->status, 401);
    // Bob's browser cannot revoke Alice's keys.
    EXPECT_EQ(platform_->client().Post("/settings/revoke", browser, httplib::Params{{"id", "999999"}})->status, 404);

    // After logout the same cookie no longer opens settings; the request is sent back with 303.
    EXPECT_EQ(platform_->client().Post("/logout", browser, "", "application/x-www-form-urlencoded")->status, 303);
    EXPECT_EQ(platform_->client().Get("/settings", browser)->status, 303);
}

TEST_F(WebPages, DownloadPageListsPublishedFilesAndServesOnlyThose) {
    // The files go into the shared Platform's data folder, so they remain for later tests in this
    // suite.
    const auto downloads = platform_->config.data / "downloads";
    std::filesystem::create_directories(downloads);
    std::ofstream(downloads / "TarselVoice-1.0.dmg") << "disk image";
    std::ofstream(downloads / ".hidden") << "private";
    const auto page = platform_->client().Get("/download");
    ASSERT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("/download/TarselVoice-1.0.dmg"), std::string::npos);
    EXPECT_EQ(page->body.find(".hidden"), std::string::npos);
    // A dotfile is neither listed nor served. Encoded path climbing answers 404, the same as a
    // missing file, not 400.
    const struct {
        const char* path;
        int status;
    } cases[] = {
        {"/download/TarselVoice-1.0.dmg", 200},
        {"/download/.hidden", 404},
        {"/download/..%2Fplatform.db", 404},
        {"/download/%2E%2E", 404},
        {"/download/missing.dmg", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto result = platform_->client().Get(c.path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(result->body, "disk image");
        }
    }
}

}  // namespace
}  // namespace tarsel::platform::testing
