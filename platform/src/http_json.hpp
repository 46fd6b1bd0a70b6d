#pragma once
// JSON in and out of HTTP: reading a request body as an object with typed members, and the
// one error reply shape every failure uses: {"error": "<sentence>"} (plus "code" where a
// client tells failures apart by it).
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

namespace tarsel::platform {

using Json = nlohmann::json;

// The largest JSON body an endpoint accepts (the model proxy's conversations included).
inline constexpr std::size_t kMaxJsonBody = std::size_t{4} << 20;
// Nesting deeper than this is refused before anything walks the document recursively.
inline constexpr int kMaxJsonDepth = 64;

// Thrown by handlers; the router turns it into the error reply.
struct HttpError : std::runtime_error {
    HttpError(int status, const std::string& message, std::string code = {})
        : std::runtime_error(message), status(status), code(std::move(code)) {}
    int status;
    std::string code;
};

void reply_json(httplib::Response& res, int status, const Json& body);

// Appends `text` as a JSON string literal (UTF-8 kept as is, control characters escaped),
// for replies large enough that building a Json tree first would cost more than the query.
void append_json_string(std::string& out, std::string_view text);
void reply_error(httplib::Response& res, int status, const std::string& message,
                 const std::string& code = {});

// The body as a JSON object, or HttpError 400/413 with a sentence naming the problem.
Json parse_json_object(const std::string& body, std::size_t max_size = kMaxJsonBody);

// Typed members. `max_chars` counts bytes; `non_blank` refuses "" and whitespace only.
std::string required_string(const Json& body, const char* name, std::size_t max_chars,
                            bool non_blank = false);
std::optional<std::string> optional_string(const Json& body, const char* name,
                                           std::size_t max_chars, bool non_blank = false);

}  // namespace tarsel::platform
