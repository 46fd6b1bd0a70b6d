/*
 * Implements ArgReader's typed getters over one call's JSON argument object. Each getter finds the
 * member through find or value, checks its JSON type and, where it applies, a range or NUL
 * characters. On any mismatch it calls fail, which throws an ArgError naming the command and the
 * argument. bytes also draws on the call's side buffers and marks each one taken as it is moved
 * out. type_name, expected and excerpt supply the wording of these messages.
 */
#include "shell/args.hpp"

#include <algorithm>
#include <limits>

namespace tarsel::shell {
namespace {

// The three number kinds all read as "a number". The default case covers the remaining value
// types, such as binary.
const char* type_name(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::string:
            return "text";
        case Json::value_t::array:
            return "a list";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "a number";
        default:
            return "an unknown value";
    }
}

// For example, expected("text", 5) gives "expected text, got a number".
std::string expected(const char* what, const Json& got) {
    return std::string("expected ") + what + ", got " + type_name(got);
}

// The start of a value's JSON text for a message, never cut inside a UTF-8 sequence (the
// message reaches the page as UTF-8 text).
std::string excerpt(const Json& value) {
    // The replace handler keeps invalid UTF-8 inside a string from making dump throw, and
    // non-ASCII text is kept as is rather than escaped.
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::size_t end = std::min<std::size_t>(text.size(), 32);
    // Cuts at 32 bytes at most. While the first byte left out is a continuation byte (10xxxxxx),
    // the cut moves back. For example, a two-byte character starting at byte 31 leaves 31 bytes.
    while (end < text.size() && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

// Names and system texts end at the first NUL: "keep\u0000.other" would reach the
// system as "keep". Such text is refused rather than cut.
bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

constexpr const char* kNulProblem =
    "contains a NUL character (\\u0000), which no name or path may hold";

}  // namespace

// For example: "invalid args `label` for command `plugin:webview|create_webview_window`: expected
// 1 to 64 characters".
ArgError::ArgError(const std::string& command, const std::string& arg, const std::string& problem)
    : CommandError("invalid args `" + arg + "` for command `" + command + "`: " + problem) {}

// `args` is kept by reference, so the Json must outlive the reader. One taken flag is made for
// each buffer.
ArgReader::ArgReader(std::string command, const Json& args, std::vector<ByteVector> buffers)
    : command_(std::move(command)),
      args_(args),
      buffers_(std::move(buffers)),
      buffer_taken_(buffers_.size(), false) {}

void ArgReader::fail(const char* name, const std::string& problem) const {
    throw ArgError(command_, name, problem);
}

const Json* ArgReader::find(const char* name) const {
    // When the arguments are not an object, every key reads as absent, so required getters report
    // "missing required key".
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(name);
    return it == args_.end() ? nullptr : &*it;
}

const Json& ArgReader::value(const char* name) const {
    const Json* v = find(name);
    if (!v) fail(name, "missing required key");
    return *v;
}

const Json* ArgReader::optional_value(const char* name) const {
    const Json* v = find(name);
    // A member that is present but null counts as absent for all the optional getters.
    return (v && !v->is_null()) ? v : nullptr;
}

std::string ArgReader::string(const char* name) const {
    // Same type check as content, plus the NUL refusal that content leaves out.
    std::string text = content(name);
    if (has_nul(text)) fail(name, std::string("the text ") + kNulProblem);
    return text;
}

std::string ArgReader::content(const char* name) const {
    const Json& v = value(name);
    if (!v.is_string()) fail(name, expected("text", v));
    return v.get<std::string>();
}

std::optional<std::string> ArgReader::optional_string(const char* name) const {
    const Json* v = optional_value(name);
    if (!v) return std::nullopt;
    if (!v->is_string()) fail(name, expected("text or null", *v));
    std::string text = v->get<std::string>();
    if (has_nul(text)) fail(name, std::string("the text ") + kNulProblem);
    return text;
}

std::vector<std::string> ArgReader::string_list(const char* name) const {
    const Json& v = value(name);
    if (!v.is_array()) fail(name, expected("a list of text", v));
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const Json& item : v) {
        // Stops at the first bad item, so items after it are not checked.
        if (!item.is_string()) fail(name, expected("a list of text", v) + " item");
        out.push_back(item.get<std::string>());
        if (has_nul(out.back()))
            fail(name, "item " + std::to_string(out.size() - 1) + " " + kNulProblem);
    }
    return out;
}

std::optional<std::vector<std::pair<std::string, std::string>>> ArgReader::optional_string_map(
    const char* name) const {
    const Json* v = optional_value(name);
    if (!v) return std::nullopt;
    if (!v->is_object()) fail(name, expected("a map of text to text or null", *v));
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(v->size());
    // Pairs come out in the object's member order, since Json is ordered_json. A null value is
    // refused here like any other non-text value.
    for (auto it = v->begin(); it != v->end(); ++it) {
        if (!it.value().is_string())
            fail(name,
                 "the value of `" + it.key() + "` is " + type_name(it.value()) + ", expected text");
        out.emplace_back(it.key(), it.value().get<std::string>());
        if (has_nul(out.back().first)) fail(name, std::string("a key ") + kNulProblem);
        if (has_nul(out.back().second))
            fail(name, "the value of `" + it.key() + "` " + kNulProblem);
    }
    return out;
}

// Accepts unsigned, signed and whole floating-point numbers, then checks the inclusive range [min,
// max]. For example, 3.0 gives 3, 3.5 fails and 2^63 sent as unsigned fails as out of range.
std::optional<std::int64_t> ArgReader::optional_integer(const char* name, std::int64_t min,
                                                        std::int64_t max) const {
    const Json* v = optional_value(name);
    if (!v) return std::nullopt;
    std::int64_t n = 0;
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail(name, "the number is out of range");
        n = static_cast<std::int64_t>(u);
    } else if (v->is_number_integer()) {
        n = v->get<std::int64_t>();
    } else if (v->is_number_float()) {
        double d = v->get<double>();
        // Whole numbers written as 3.0 are still integers; anything else is not.
        if (!(d >= -9.2e18 && d <= 9.2e18) ||
            d != static_cast<double>(static_cast<std::int64_t>(d)))
            fail(name, "expected a whole number, got " + v->dump());
        n = static_cast<std::int64_t>(d);
    } else {
        fail(name, expected("a whole number", *v));
    }
    if (n < min || n > max)
        fail(name, "the number " + std::to_string(n) + " is outside " + std::to_string(min) + ".." +
                       std::to_string(max));
    return n;
}

std::int64_t ArgReader::integer(const char* name, std::int64_t min, std::int64_t max) const {
    // Called first so that an absent key reports "missing required key". A key that is present but
    // null reports "expected a whole number, got null".
    value(name);
    auto n = optional_integer(name, min, max);
    if (!n) fail(name, "expected a whole number, got null");
    return *n;
}

std::uint32_t ArgReader::u32(const char* name) const {
    // The range check already holds the value within 0..4294967295, so the cast keeps it
    // unchanged.
    return static_cast<std::uint32_t>(integer(name, 0, std::numeric_limits<std::uint32_t>::max()));
}

std::uint16_t ArgReader::u16(const char* name) const {
    return static_cast<std::uint16_t>(integer(name, 0, std::numeric_limits<std::uint16_t>::max()));
}

double ArgReader::number(const char* name) const {
    const Json& v = value(name);
    if (!v.is_number()) fail(name, expected("a number", v));
    // Any numeric kind is read as a double. Integers beyond 2^53 may lose precision.
    return v.get<double>();
}

bool ArgReader::boolean(const char* name) const {
    const Json& v = value(name);
    if (!v.is_boolean()) fail(name, expected("a boolean", v));
    return v.get<bool>();
}

std::optional<bool> ArgReader::optional_boolean(const char* name) const {
    const Json* v = optional_value(name);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) fail(name, expected("a boolean or null", *v));
    return v->get<bool>();
}

// Not const, because a referenced buffer is moved out of the reader. Only an object with the
// single member "$bytes" holding an unsigned index below the buffer count is a reference. A second
// use of the same index fails, and any other object fails as "got an object".
ByteVector ArgReader::bytes(const char* name) {
    const Json& v = value(name);
    if (v.is_object()) {
        auto ref = v.find("$bytes");
        if (v.size() == 1 && ref != v.end() && ref->is_number_unsigned() &&
            ref->get<std::uint64_t>() < buffers_.size()) {
            const auto index = ref->get<std::size_t>();
            if (buffer_taken_[index])
                fail(name, "the byte buffer is already used by another argument");
            buffer_taken_[index] = true;
            return std::move(buffers_[index]);
        }
        fail(name, "expected bytes, got an object");
    }
    if (!v.is_array()) fail(name, expected("bytes", v));
    ByteVector out;
    out.reserve(v.size());
    for (const Json& item : v) {
        // Non-negative integers parse as unsigned, so a negative item such as -1 fails here as
        // well. For example, [1, 256] fails with "got a number 256".
        if (!item.is_number_unsigned() || item.get<std::uint64_t>() > 255)
            fail(name, "expected bytes (numbers 0 to 255), got " + std::string(type_name(item)) +
                           " " + excerpt(item));
        out.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
    }
    return out;
}

}  // namespace tarsel::shell
