/*
 * Reads request bodies into JSON objects with size and nesting limits, pulls typed string members
 * out of them with 400 errors that name the member, and writes replies. Every check throws
 * HttpError carrying a status and a sentence; reply_error builds the {"error", "code"} body and
 * reply_json sets the status and serialises it.
 */
#include "http_json.hpp"

#include <algorithm>

namespace tarsel::platform {
namespace {

struct TooDeep {};

// An empty string counts as blank, since all_of over nothing is true.
bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

// The default branch covers the integer, unsigned and floating kinds, all called "a number".
const char* type_words(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::string: return "text";
        case Json::value_t::array: return "a list";
        case Json::value_t::object: return "an object";
        default: return "a number";
    }
}

}  // namespace

void reply_json(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    // The replace handler puts U+FFFD in place of invalid UTF-8 instead of throwing while the
    // reply is built.
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += hex[(c >> 4) & 15];
                    out += hex[c & 15];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void reply_error(httplib::Response& res, int status, const std::string& message,
                 const std::string& code) {
    Json body{{"error", message}};
    if (!code.empty()) body["code"] = code;
    reply_json(res, status, body);
}

Json parse_json_object(const std::string& body, std::size_t max_size) {
    if (body.size() > max_size) {
        // The size is checked before parsing; the message shows max_size in whole MiB, "4" for the
        // default.
        throw HttpError(413, "The request body is larger than " + std::to_string(max_size >> 20) + " MiB.");
    }
    Json parsed;
    try {
        // The callback sees the depth of every parse event and throws TooDeep past kMaxJsonDepth,
        // which leaves the parse and is caught apart from Json::exception.
        parsed = Json::parse(body, [](int depth, Json::parse_event_t, Json&) {
            if (depth > kMaxJsonDepth) throw TooDeep{};
            return true;
        });
    } catch (const TooDeep&) {
        throw HttpError(400, "The request body nests deeper than " + std::to_string(kMaxJsonDepth) + " levels.");
    } catch (const Json::exception&) {
        throw HttpError(400, "The request body is not valid JSON.");
    }
    if (!parsed.is_object()) throw HttpError(400, "The request body must be a JSON object.");
    return parsed;
}

std::optional<std::string> optional_string(const Json& body, const char* name,
                                           std::size_t max_chars, bool non_blank) {
    // A missing member gives nullopt, but a member that is present as null is refused as "not
    // null".
    const auto it = body.find(name);
    if (it == body.end()) return std::nullopt;
    if (!it->is_string()) {
        throw HttpError(400, std::string("`") + name + "` must be text, not " + type_words(*it) + ".");
    }
    auto text = it->get<std::string>();
    // The length limit counts bytes, not characters.
    if (text.size() > max_chars) {
        throw HttpError(400, std::string("`") + name + "` is longer than " + std::to_string(max_chars) + " characters.");
    }
    if (non_blank && blank(text)) throw HttpError(400, std::string("`") + name + "` must not be empty.");
    return text;
}

std::string required_string(const Json& body, const char* name, std::size_t max_chars, bool non_blank) {
    auto text = optional_string(body, name, max_chars, non_blank);
    if (!text) throw HttpError(400, std::string("`") + name + "` is missing.");
    return *text;
}

}  // namespace tarsel::platform
