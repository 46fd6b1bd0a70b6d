// Replays generated hostile inputs through the fuzz entry: no input may crash or hang the
// process, and every call gets exactly one outcome.
#include "fuzz/dispatch_fuzz.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace tarsel::fuzz {
namespace {

using namespace std::chrono_literals;

// Valid calls of every fuzz command; the mutation loop starts from these.
const std::vector<std::string> kSeeds = {
    "text\n{\"s\":\"a\",\"os\":null,\"l\":[\"x\",\"\"],\"m\":{\"k\":\"v\",\"j\":\"w\"}}",
    "numbers\n{\"i\":-5,\"oi\":3,\"u\":4294967295,\"h\":9,\"n\":1.5}",
    "bytes\n{\"b\":false,\"ob\":null,\"x\":[1,2,255]}",
    "bytes\n{\"b\":false,\"x\":{\"$bytes\":0}}",
    "plugin:event|emit\n{\"v\":{\"a\":[1,2.5,{\"b\":null}],\"c\":\"\\u00e9\"},\"ov\":1}",
};

// The outcome is a variant. Any alternative other than shell::CallError, such as a CommandResult,
// reads as "(no error)".
std::string error_text(const CallOutcome& outcome) {
    const auto* error = std::get_if<shell::CallError>(&outcome);
    return error ? error->message : "(no error)";
}

// After every test, TearDown checks the harness's own records: no call produced a second outcome,
// and refused_decoder_ran() reports false.
class DispatchFuzz : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(extra_outcomes(), 0) << "a call got more than one outcome";
        EXPECT_FALSE(refused_decoder_ran());
    }
};

TEST_F(DispatchFuzz, SeedsSucceed) {
    for (const std::string& seed : kSeeds) {
        SCOPED_TRACE(seed);
        auto outcome = dispatch_input(seed, 10s);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(error_text(*outcome), "(no error)");
    }
    // std::get throws if the outcome is not a CommandResult holding shell::Bytes, which fails the
    // test as well as a wrong value would.
    auto bytes = dispatch_input(kSeeds[3], 10s);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::get<shell::Bytes>(std::get<CommandResult>(*bytes)).data,
              (shell::ByteVector{1, 2, 3}));
}

TEST_F(DispatchFuzz, HostileInputsGetOneOutcomeEach) {
    // 10 << 20 is 10 MiB of 'a'.
    const std::string big(10 << 20, 'a');
    std::string bad_utf8 = big;
    // A 0xff byte is never valid in UTF-8, so putting one every 4096 bytes spreads errors through
    // the whole 10 MiB string.
    for (std::size_t i = 0; i < bad_utf8.size(); i += 4096) bad_utf8[i] = '\xff';
    std::string wide_object = "{\"v\":{";
    // Builds one object with 300000 members named "0" to "299999".
    for (int i = 0; i < 300000; ++i) wide_object += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
    wide_object += "}}";
    std::string many_bytes = "{\"b\":false,\"x\":[";
    // A JSON array of one million 255 values.
    for (int i = 0; i < 1000000; ++i) many_bytes += i ? ",255" : "255";
    many_bytes += "]}";

    struct Case {
        std::string what;
        std::string command;
        std::string args;
        const char* error;  // expected within the message; nullptr when the call may succeed
    };
    const Case cases[] = {
        {"malformed", "text", "{\"s\":", "invalid args for command `text`"},
        {"trailing garbage", "text", "{\"s\":\"a\",\"l\":[]} x", "invalid args for command `text`"},
        {"empty", "text", "", "invalid args for command `text`"},
        {"array args", "text", "[1,2]", "invalid args for command `text`"},
        {"text args", "text", "\"s\"", "invalid args for command `text`"},
        {"open brackets", "plugin:event|emit", std::string(100000, '['),
         "invalid args for command"},
        {"nested arrays", "plugin:event|emit",
         "{\"v\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
         "invalid args for command `plugin:event|emit`"},
        {"nested objects", "plugin:event|emit",
         [] {
             // Builds 100000 levels of {"v": around a 0, closed by the same number of braces.
             std::string s;
             for (int i = 0; i < 100000; ++i) s += "{\"v\":";
             return s + "0" + std::string(100000, '}');
         }(),
         "invalid args for command `plugin:event|emit`"},
        {"huge string", "text", "{\"s\":\"" + big + "\",\"l\":[]}", nullptr},
        {"huge key", "text", "{\"" + big + "\":1}", "missing required key"},
        {"huge invalid UTF-8", "text", "{\"s\":\"" + bad_utf8 + "\",\"l\":[]}",
         "invalid args for command `text`"},
        {"invalid UTF-8 outside strings", "text", "{\xff\xfe}", "invalid args for command `text`"},
        {"lone surrogate", "text", "{\"s\":\"\\ud800\",\"l\":[]}",
         "invalid args for command `text`"},
        {"NUL in args", "text", std::string("{\"s\":\"a\0b\",\"l\":[]}", 19),
         "invalid args for command `text`"},
        {"NUL after args", "text", std::string("{\"s\":\"a\",\"l\":[]}\0{", 18), nullptr},
        {"NUL in command", std::string("text\0x", 6), "{}", "not found"},
        {"1e400", "numbers", "{\"i\":1e400}", "invalid args for command `numbers`"},
        {"-1e400", "numbers", "{\"i\":0,\"u\":0,\"h\":0,\"n\":-1e400}",
         "invalid args for command `numbers`"},
        {"long integer", "numbers", "{\"i\":" + std::string(30, '9') + "}", "invalid args `i`"},
        {"endless integer", "numbers", "{\"i\":" + std::string(5000, '9') + "}",
         "invalid args for command `numbers`"},
        {"many members", "plugin:event|emit", wide_object, nullptr},
        {"a million bytes", "bytes", many_bytes, nullptr},
        {"unknown command", "rm_rf", "{}", "command rm_rf not found"},
        {"empty command", "", "{}", "command  not found"},
        {"refused plugin command", "plugin:fs|delete_everything", "{}",
         "plugin:fs|delete_everything not allowed"},
        {"upper-case plugin", "plugin:FS|read_dir", "{}", "plugin:FS|read_dir not allowed"},
        {"trailing space", "plugin:event|emit ", "{}", "not allowed"},
        {"granted but not registered", "plugin:fs|read_dir", "{}", "not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        // The harness input is the command name, a newline, then the argument text. The 30 s limit
        // is the harness's wait; the test separately requires each call to finish within 10 s.
        auto outcome = dispatch_input(c.command + "\n" + c.args, 30s);
        ASSERT_TRUE(outcome.has_value()) << "no outcome";
        // Measured from before the call, so parse, decode and dispatch all count against the 10 s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        if (c.error) {
            EXPECT_NE(error_text(*outcome).find(c.error), std::string::npos)
                << error_text(*outcome);
        }
    }
}

TEST_F(DispatchFuzz, MutatedCallsGetOneOutcomeEach) {
    // clang-format off
    // Spliced into the text by the byte-level rounds.
    static const char* const kTokens[] = {
        "null", "true", "1e400", "-1", "0.5", "18446744073709551616", "\"\\ud800\"",
        "\"\\u0000\"", "{\"$bytes\":0}", "[]", "{}", "[[[[", "]]}}", "\"x\"", ",", ":", "\\", "\n",
    };
    // Put in place of a member by the value-level rounds, which keep the text well formed.
    const Json kValues[] = {
        nullptr, true, 0, -1, 255, 256, 1.5, 3.0, 1e300, -9223372036854775807 - 1,
        18446744073709551615u, 4294967296, 65536, "", "x", "\xc3\xa9", Json::array(),
        Json::object(), {1, "a"}, {"a", "b"}, {{"$bytes", 0}}, {{"$bytes", 7}}, {{"k", 1}},
        {{"k", "v"}, {"k", "w"}}, Json::parse("[[[[[[[[1]]]]]]]]"),
    };
    // clang-format on
    std::mt19937 random(20240611);
    // Draws from [0, n-1] with the fixed-seed engine, so every run replays the same mutations. For
    // n == 0 it returns 0, because n - 1 would wrap around to the largest size_t.
    auto below = [&](std::size_t n) {
        return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(random) : 0;
    };
    // Counts every round, of either kind, that succeeded or failed only inside an argument
    // decoder.
    int decoded = 0;  // reached a decoder: succeeded, or refused by ArgReader
    // Even rounds edit parsed values and keep the JSON well formed; odd rounds edit raw bytes and
    // may break anything, including the command name or the newline.
    for (int round = 0; round < 4000; ++round) {
        std::string input = kSeeds[below(kSeeds.size())];
        if (round % 2 == 0) {
            // Every seed contains a newline, so cut is the start of the argument JSON.
            const std::size_t cut = input.find('\n') + 1;
            Json args = Json::parse(input.substr(cut));
            for (std::size_t edits = 1 + below(3); edits > 0; --edits) {
                // An empty object has no key to pick, so "s" is used; erasing it is harmless and
                // assigning it adds it.
                const std::string member =
                    args.empty()
                        ? "s"
                        : std::next(args.begin(), static_cast<long>(below(args.size()))).key();
                // Cases 2 and 3 both replace a member, so replacement is twice as likely as
                // erasing a member or adding one named x0 to x2.
                switch (below(4)) {
                    case 0:
                        args.erase(member);
                        break;
                    case 1:
                        args["x" + std::to_string(below(3))] = kValues[below(std::size(kValues))];
                        break;
                    default:
                        args[member] = kValues[below(std::size(kValues))];
                        break;
                }
            }
            // Re-serialising with dump keeps the argument text valid JSON, so these rounds reach
            // the decoders instead of stopping at the parser.
            input = input.substr(0, cut) + args.dump();
        } else {
            for (std::size_t edits = 1 + below(4); edits > 0; --edits) {
                // at may equal the length, so inserts can append. Overwriting is guarded at the
                // end, and erase at the end removes nothing.
                const std::size_t at = below(input.size() + 1);
                switch (below(5)) {
                    case 0:
                        if (at < input.size()) input[at] = static_cast<char>(below(256));
                        break;
                    case 1:
                        input.insert(at, 1, static_cast<char>(below(256)));
                        break;
                    case 2:
                        input.erase(at, 1 + below(8));
                        break;
                    case 3:
                        input.insert(at, kTokens[below(std::size(kTokens))]);
                        break;
                    case 4:
                        // Duplicates up to 15 bytes starting at at, in place; near the end fewer
                        // bytes exist to copy.
                        input.insert(at, input.substr(at, below(16)));
                        break;
                }
            }
        }
        auto outcome = dispatch_input(input, 10s);
        ASSERT_TRUE(outcome.has_value()) << "no outcome for: " << input;
        const std::string error = error_text(*outcome);
        // The threshold below counts both kinds of round: half of the 4000 rounds are value-level,
        // so reaching it needs most of them, plus any byte-level rounds that stayed decodable.
        if (error == "(no error)" || error.starts_with("invalid args `")) ++decoded;
    }
    // Most value-level rounds must reach the decoders, or they go untested.
    EXPECT_GT(decoded, 1500);
}

}  // namespace
}  // namespace tarsel::fuzz
