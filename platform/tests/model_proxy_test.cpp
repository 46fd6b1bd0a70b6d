#include "http_steps.hpp"
#include "scripted_upstream.hpp"

namespace tarsel::platform::testing {
namespace {

ProxyConfig proxy_to(const std::string& base) {
    ProxyConfig config;
    for (const char* name : {"anthropic", "openai", "google", "groq", "openrouter", "osric", "transcribe"}) {
        config.bases[name] = base;
    }
    config.house_keys["openai"] = "house-openai-key";
    config.credits_per_call = 2;
    return config;
}

std::string envelope(const std::string& provider, const std::string& model, const json& payload = json::object()) {
    return json{{"provider", provider}, {"model", model}, {"payload", payload}}.dump();
}

class ModelProxy : public ::testing::Test {
protected:
    ModelProxy() : platform_(proxy_to(upstream_.base())) {
        platform_.service->store().save_provider_key(platform_.alice.id, "anthropic", "sk-ant-alice-own-key-0001");
    }

    httplib::Result proxy(const std::string& key, const std::string& body) {
        return platform_.client().Post("/api/proxy", bearer(key), body, "application/json");
    }
    double credits(UserId id) { return platform_.service->store().user(id)->credits; }

    ScriptedUpstream upstream_;
    Platform platform_;
};

TEST_F(ModelProxy, ForwardsThePayloadWithTheRightKeyAndReportsWhatItCost) {
    const json payload = {{"max_tokens", 16000}, {"system", ""}, {"messages", {{{"role", "user"}, {"content", "hi"}}}}};
    const struct {
        const char* what;
        std::string provider, model;
        const char* path;
        const char* authorization;
        const char* api_key;
        const char* cost;
        double credits_after;
    } cases[] = {
        {"own anthropic key", "anthropic", "claude-sonnet-4-6", "/v1/messages", "", "sk-ant-alice-own-key-0001", "0", 10},
        {"house openai key", "openai", "gpt-4o", "/chat/completions", "Bearer house-openai-key", "", "2", 8},
        {"house model, no key", "osric", "osric", "/chat/completions", "", "", "0", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = proxy(platform_.alice.key, envelope(c.provider, c.model, payload));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200) << result->body;
        EXPECT_EQ(result->get_header_value("X-Tarsel-Credits-Cost"), c.cost);
        EXPECT_EQ(result->body, R"({"id":"msg_1","content":[{"type":"text","text":"Hello"}]})");
        EXPECT_EQ(upstream_.last_path, c.path);
        EXPECT_EQ(upstream_.last_authorization, c.authorization);
        EXPECT_EQ(upstream_.last_api_key, c.api_key);
        EXPECT_EQ(upstream_.last_version, c.provider == "anthropic" ? "2023-06-01" : "");
        json sent = payload;
        sent["model"] = c.model;
        EXPECT_EQ(upstream_.last_body, sent);
        EXPECT_EQ(credits(platform_.alice.id), c.credits_after);
    }
}

TEST_F(ModelProxy, StreamsServerSentEventsThroughUnchangedAsTheyArrive) {
    std::string received;
    std::string content_type, cost;
    int status = 0;
    httplib::Request req;
    req.method = "POST";
    req.path = "/api/proxy";
    req.headers = bearer(platform_.alice.key);
    req.headers.emplace("Accept-Encoding", "gzip, deflate");
    req.body = envelope("osric", "osric", {{"stream", true}, {"tarsel_tools", true}, {"messages", json::array()}});
    req.set_header("Content-Type", "application/json");
    req.response_handler = [&](const httplib::Response& res) {
        status = res.status;
        content_type = res.get_header_value("Content-Type");
        cost = res.get_header_value("X-Tarsel-Credits-Cost");
        return true;
    };
    req.content_receiver = [&](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
        received.append(data, size);
        if (received.size() >= kFirstEvent.size()) upstream_.release();
        return true;
    };
    auto client = platform_.client();
    const auto result = client.send(req);
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(status, 200);
    EXPECT_EQ(content_type, "text/event-stream");
    EXPECT_EQ(cost, "0");
    EXPECT_TRUE(upstream_.released_by_client) << "the first event only arrived with the rest";
    EXPECT_EQ(received, kFirstEvent + kLaterEvents);
}

TEST_F(ModelProxy, AStreamCutUpstreamIsCutForTheClientToo) {
    std::string received;
    httplib::Request req;
    req.method = "POST";
    req.path = "/api/proxy";
    req.headers = bearer(platform_.alice.key);
    req.body = envelope("openai", "cut-stream", {{"stream", true}, {"messages", json::array()}});
    req.set_header("Content-Type", "application/json");
    req.content_receiver = [&](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
        received.append(data, size);
        return true;
    };
    auto client = platform_.client();
    const auto result = client.send(req);
    EXPECT_FALSE(result) << "a cut stream arrived as a complete reply";
    EXPECT_EQ(received.rfind(kFirstEvent, 0), 0u) << received;
    EXPECT_NE(received.find("\n\ndata: {\"error\":{\"message\":\"openai broke off its reply: "), std::string::npos)
        << received;
    EXPECT_NE(received.find(",\"tarsel\":{\"refunded\":true}}\n\n"), std::string::npos) << received;
    EXPECT_EQ(credits(platform_.alice.id), 10) << "a broken reply is not paid for";
}

TEST_F(ModelProxy, FailuresGetAClearErrorAndGiveTheCreditsBack) {
    const struct {
        const char* what;
        std::string key;
        std::string body;
        int status;
        const char* error;
        const char* code;
    } cases[] = {
        {"own key refused upstream", platform_.alice.key, envelope("anthropic", "fail-401"), 400, "anthropic answered 401: invalid x-api-key", "upstream_error"},
        {"house key, upstream broken", platform_.alice.key, envelope("openai", "fail-500"), 502, "openai answered 500.", "upstream_error"},
        {"house model waking", platform_.alice.key, envelope("osric", "fail-503"), 503, "The house model answered 503: warming up", "upstream_error"},
        {"no key anywhere", platform_.alice.key, envelope("groq", "llama-3.3-70b-versatile"), 400, "No groq key is available: save your own key under Settings → BYOK Keys.", "no_key"},
        {"out of credits", platform_.bob.key, envelope("openai", "gpt-4o"), 402, "Out of credits. Enable BYOK in Settings to use your own key.", "out_of_credits"},
        {"unknown provider", platform_.alice.key, envelope("acme", "m"), 400, "`provider` must be one of osric, anthropic, openai, google, groq, openrouter.", ""},
        {"no model", platform_.alice.key, R"({"provider":"openai","payload":{}})", 400, "`model` is missing.", ""},
        {"payload not an object", platform_.alice.key, R"({"provider":"openai","model":"gpt-4o","payload":"hi"})", 400, "`payload` must be a JSON object.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = proxy(c.key, c.body);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status) << result->body;
        EXPECT_EQ(body_of(result)["error"], c.error);
        if (*c.code) {
            EXPECT_EQ(body_of(result)["code"], c.code);
        }
        EXPECT_FALSE(result->has_header("X-Tarsel-Credits-Cost"));
    }
    EXPECT_EQ(credits(platform_.alice.id), 10);
    EXPECT_EQ(credits(platform_.bob.id), 0);
}

TEST(ModelProxyConfig, WithoutAnUpstreamTheProxySaysSoInsteadOfAnswering) {
    ProxyConfig config;  // defaults: no house model, no transcription server
    config.bases["openai"] = "http://127.0.0.1:1";  // nothing listens on port 1
    config.house_keys["openai"] = "house-key";
    Platform platform(config);
    const struct {
        std::string body;
        int status;
        const char* error;
    } cases[] = {
        {envelope("osric", "osric"), 501, "The house model is not set up on this server."},
        {envelope("openai", "gpt-4o"), 502, "Could not reach openai: "},
    };
    for (const auto& c : cases) {
        const auto result = platform.client().Post("/api/proxy", bearer(platform.alice.key), c.body, "application/json");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(body_of(result)["error"].get<std::string>().rfind(c.error, 0), 0u) << result->body;
    }
    const httplib::MultipartFormDataItems form = {{"provider", "groq", "", ""}, {"model", "whisper-large-v3-turbo", "", ""},
                                                  {"file", "RIFF....WAVE", "audio.wav", "audio/wav"}};
    const auto transcribe = platform.client().Post("/api/proxy/transcribe", bearer(platform.alice.key), form);
    ASSERT_TRUE(transcribe);
    EXPECT_EQ(transcribe->status, 501);
    EXPECT_EQ(body_of(transcribe)["error"], "Cloud transcription is not set up on this server.");
    EXPECT_EQ(platform.service->store().user(platform.alice.id)->credits, 10);
}

TEST_F(ModelProxy, TranscriptionSendsTheRecordingWithTheUsersGroqKey) {
    const std::string wav = std::string("RIFF\x24\0\0\0WAVE", 12) + std::string(64, '\x01');
    platform_.service->store().save_provider_key(platform_.alice.id, "groq", "gsk_alice_groq_key_0001");
    const auto post = [&](const std::string& key, const httplib::MultipartFormDataItems& form) {
        return platform_.client().Post("/api/proxy/transcribe", bearer(key), form);
    };
    const httplib::MultipartFormDataItems good = {{"provider", "groq", "", ""}, {"model", "whisper-large-v3-turbo", "", ""},
                                                  {"file", wav, "audio.wav", "audio/wav"}, {"language", "de", "", ""}};
    const auto ok = post(platform_.alice.key, good);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200) << ok->body;
    EXPECT_EQ(body_of(ok), json({{"text", "hello world"}}));
    EXPECT_EQ(upstream_.last_authorization, "Bearer gsk_alice_groq_key_0001");
    EXPECT_EQ(upstream_.last_form["file"], wav);
    EXPECT_EQ(upstream_.last_filename, "audio.wav");
    EXPECT_EQ(upstream_.last_form["model"], "whisper-large-v3-turbo");
    EXPECT_EQ(upstream_.last_form["language"], "de");

    const struct {
        const char* what;
        std::string key;
        httplib::MultipartFormDataItems form;
        int status;
        const char* code;
    } refused[] = {
        {"no groq key", platform_.bob.key, good, 403, "transcription_not_allowed"},
        {"other provider", platform_.alice.key, {{"provider", "openai", "", ""}, {"model", "m", "", ""}, {"file", wav, "audio.wav", ""}}, 400, ""},
        {"no file", platform_.alice.key, {{"provider", "groq", "", ""}, {"model", "m", "", ""}}, 400, ""},
        {"no model", platform_.alice.key, {{"provider", "groq", "", ""}, {"file", wav, "audio.wav", ""}}, 400, ""},
        {"bad language", platform_.alice.key, {{"provider", "groq", "", ""}, {"model", "m", "", ""}, {"file", wav, "a.wav", ""}, {"language", "de\r\nX: y", "", ""}}, 400, ""},
    };
    const int calls_before = upstream_.calls;
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const auto result = post(c.key, c.form);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status) << result->body;
        EXPECT_TRUE(body_of(result)["error"].is_string());
        if (*c.code) {
            EXPECT_EQ(body_of(result)["code"], c.code);
        }
    }
    EXPECT_EQ(upstream_.calls, calls_before);
    const auto not_a_form = platform_.client().Post("/api/proxy/transcribe", bearer(platform_.alice.key), "{}", "application/json");
    EXPECT_EQ(not_a_form->status, 400);
}

}  // namespace
}  // namespace tarsel::platform::testing
