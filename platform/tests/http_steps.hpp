#pragma once
// Runs tables of HTTP requests against a test service: each step names a method, a path
// whose {name} placeholders are filled from ids captured by earlier steps, a body, the
// status it must get and a JSON pattern the reply must match.
#include <map>
#include <string>

#include "platform_test_support.hpp"

namespace tarsel::platform::testing {

inline httplib::Result send(const Platform& platform, const std::string& method, const std::string& path,
                            const std::string& body, const std::string& token) {
    auto client = platform.client();
    const auto headers = token.empty() ? httplib::Headers{} : bearer(token);
    if (method == "GET") return client.Get(path.c_str(), headers);
    if (method == "POST") return client.Post(path.c_str(), headers, body, "application/json");
    if (method == "PATCH") return client.Patch(path.c_str(), headers, body, "application/json");
    if (method == "PUT") return client.Put(path.c_str(), headers, body, "application/json");
    if (method == "DELETE") return client.Delete(path.c_str(), headers, body, "application/json");
    throw std::invalid_argument("unknown method " + method);
}

// "*" matches any non-empty text; objects match when every expected member matches (the
// reply may hold more); arrays match element by element and in length.
inline bool matches(const json& expected, const json& actual) {
    if (expected.is_string() && expected == "*") return actual.is_string() && !actual.get<std::string>().empty();
    if (expected.is_object()) {
        if (!actual.is_object()) return false;
        for (const auto& [name, value] : expected.items()) {
            if (!actual.contains(name) || !matches(value, actual[name])) return false;
        }
        return true;
    }
    if (expected.is_array()) {
        if (!actual.is_array() || actual.size() != expected.size()) return false;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (!matches(expected[i], actual[i])) return false;
        }
        return true;
    }
    return expected == actual;
}

inline std::string fill(std::string text, const std::map<std::string, std::string>& ids) {
    for (const auto& [name, value] : ids) {
        const std::string placeholder = "{" + name + "}";
        for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder)) {
            text.replace(at, placeholder.size(), value);
        }
    }
    return text;
}

struct Step {
    const char* method;
    const char* path;
    const char* body;
    int status;
    const char* reply;      // JSON pattern ("" to skip)
    const char* capture = "";  // when set, the reply's `id` is kept under this name
};

inline void run_steps(const Platform& platform, const std::string& token, const std::vector<Step>& steps,
                      std::map<std::string, std::string>& ids) {
    for (const auto& step : steps) {
        const auto path = fill(step.path, ids);
        SCOPED_TRACE(std::string(step.method) + " " + path + " " + step.body);
        const auto result = send(platform, step.method, path, fill(step.body, ids), token);
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, step.status) << result->body;
        const json reply = json::parse(result->body, nullptr, false);
        if (*step.reply) {
            EXPECT_TRUE(matches(json::parse(fill(step.reply, ids)), reply)) << result->body;
        }
        if (*step.capture) ids[step.capture] = reply.value("id", "");
    }
}

}  // namespace tarsel::platform::testing
