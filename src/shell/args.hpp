#pragma once
// Decoding of a command's JSON arguments. Every mistake is reported with the same
// sentence shape, naming the command and the argument, before the command runs.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/command_error.hpp"

namespace tarsel::shell {

using Json = nlohmann::ordered_json;  // keeps member order, both ways
using ByteVector = std::vector<std::uint8_t>;

// Raised for a missing or mistyped argument; its text is the rejection the page sees.
class ArgError : public CommandError {
public:
    ArgError(const std::string& command, const std::string& arg, const std::string& problem);
};

// Reads the members of one call's argument object. Byte arguments may arrive either as a
// JSON array of numbers 0..255 or as a reference into the call's side channel of binary
// buffers (`{"$bytes": index}`), which the page uses for Uint8Array members.
class ArgReader {
public:
    ArgReader(std::string command, const Json& args, std::vector<ByteVector> buffers = {});

    const std::string& command() const { return command_; }

    // Text arguments name things (paths, keys, labels): a NUL inside one is refused. Only
    // `content` (what is written into a file) may hold any character.
    std::string string(const char* name) const;
    std::string content(const char* name) const;
    std::optional<std::string> optional_string(const char* name) const;  // absent or null
    std::vector<std::string> string_list(const char* name) const;
    // Keeps the object's member order: JSON objects are decoded in document order.
    std::optional<std::vector<std::pair<std::string, std::string>>> optional_string_map(
        const char* name) const;
    std::int64_t integer(const char* name, std::int64_t min, std::int64_t max) const;
    std::optional<std::int64_t> optional_integer(const char* name, std::int64_t min,
                                                 std::int64_t max) const;
    std::uint32_t u32(const char* name) const;
    std::uint16_t u16(const char* name) const;
    double number(const char* name) const;
    bool boolean(const char* name) const;
    std::optional<bool> optional_boolean(const char* name) const;
    ByteVector bytes(const char* name);
    const Json& value(const char* name) const;  // any JSON value, required
    const Json* optional_value(const char* name) const;

    [[noreturn]] void fail(const char* name, const std::string& problem) const;

private:
    const Json* find(const char* name) const;
    std::string command_;
    const Json& args_;
    std::vector<ByteVector> buffers_;
    std::vector<bool> buffer_taken_;  // each buffer is moved out to exactly one argument
};

}  // namespace tarsel::shell
