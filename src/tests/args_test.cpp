/*
 * Tests ArgReader, which reads named command arguments out of a parsed JSON value plus a list of
 * side byte buffers and raises ArgError for any bad value. Every rejection must read "invalid args
 * `<arg>` for command `<command>`: <problem>". The table test therefore checks that fixed prefix
 * exactly and only a fragment of each problem. Further tests cover good reads of every accessor,
 * file content that may hold NUL, UTF-8-safe excerpts in byte errors, and fail().
 */
#include "shell/args.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include <glib.h>

namespace tarsel::shell {
namespace {

using Read = std::function<void(ArgReader&)>;

// The message of the ArgError `read` raises, or "(no error)".
std::string error_of(const Json& args, const Read& read, std::vector<ByteVector> buffers = {}) {
    // A fresh reader is built for every call, so a buffer used in one case is never counted as
    // used in another.
    ArgReader reader("demo_cmd", args, std::move(buffers));
    // Only ArgError counts as the rejection under test; any other exception escapes to gtest and
    // fails the test.
    try {
        read(reader);
    } catch (const ArgError& e) {
        return e.what();
    }
    // A read that returns normally gives this sentinel, which can never start with the "invalid
    // args" prefix the callers expect.
    return "(no error)";
}

// Covers missing keys (also a top level of null or a list, read as having no keys), wrong JSON
// types, integer bounds, i64 and u64 overflow, u32 and u16 limits, byte lists, $bytes buffer
// references and their reuse, and NUL characters in names, list items and map keys or values.
TEST(ArgReader, EveryBadInputIsRejectedWithTheSameSentenceShape) {
    // Each case gives the JSON text, the argument the message must name, the read to attempt, and
    // a fragment of the problem.
    struct Case {
        const char* args;
        const char* arg;
        Read read;
        const char* problem;  // expected to appear after the fixed prefix
    };
    // With the full i64 range as bounds, 9223372036854775808, 18446744073709551615, 1e300 and
    // -1e19 are rejected because they do not fit an int64 at all ("out of range" or "whole
    // number"), not by the "outside lo..hi" check.
    const auto i64_min = std::numeric_limits<std::int64_t>::min();
    const auto i64_max = std::numeric_limits<std::int64_t>::max();
    // clang-format off
    const Case cases[] = {
        {R"({})",                    "path",  [](ArgReader& r) { r.string("path"); }, "missing required key"},
        {R"(null)",                  "path",  [](ArgReader& r) { r.string("path"); }, "missing required key"},
        {R"(["path"])",              "path",  [](ArgReader& r) { r.string("path"); }, "missing required key"},
        {R"({"path":null})",         "path",  [](ArgReader& r) { r.string("path"); }, "expected text, got null"},
        {R"({"path":7})",            "path",  [](ArgReader& r) { r.string("path"); }, "expected text, got a number"},
        {R"({"cwd":false})",         "cwd",   [](ArgReader& r) { r.optional_string("cwd"); }, "got a boolean"},
        {R"({"v":{}})",              "x",     [](ArgReader& r) { r.value("x"); }, "missing required key"},
        {R"({"argv":"git"})",        "argv",  [](ArgReader& r) { r.string_list("argv"); }, "expected a list of text, got text"},
        {R"({"argv":["git",1]})",    "argv",  [](ArgReader& r) { r.string_list("argv"); }, "item"},
        {R"({"argv":["git",null]})", "argv",  [](ArgReader& r) { r.string_list("argv"); }, "item"},
        {R"({"env":["A=1"]})",       "env",   [](ArgReader& r) { r.optional_string_map("env"); }, "got a list"},
        {R"({"env":{"A":"1","B":2}})", "env", [](ArgReader& r) { r.optional_string_map("env"); }, "the value of `B` is a number"},
        {R"({"env":{"A":null}})",    "env",   [](ArgReader& r) { r.optional_string_map("env"); }, "the value of `A` is null"},
        {R"({"env":{"A":{}}})",      "env",   [](ArgReader& r) { r.optional_string_map("env"); }, "an object"},
        {R"({"n":null})",            "n",     [](ArgReader& r) { r.integer("n", 0, 10); }, "got null"},
        {R"({"n":"3"})",             "n",     [](ArgReader& r) { r.integer("n", 0, 10); }, "expected a whole number, got text"},
        {R"({"n":1.5})",             "n",     [](ArgReader& r) { r.integer("n", 0, 10); }, "expected a whole number, got 1.5"},
        {R"({"n":-0.5})",            "n",     [](ArgReader& r) { r.optional_integer("n", -5, 5); }, "whole number"},
        {R"({"n":11})",              "n",     [](ArgReader& r) { r.integer("n", 0, 10); }, "the number 11 is outside 0..10"},
        {R"({"n":-1})",              "n",     [](ArgReader& r) { r.integer("n", 0, 10); }, "the number -1 is outside 0..10"},
        {R"({"n":1e300})",           "n",     [](ArgReader& r) { r.integer("n", i64_min, i64_max); }, "whole number"},
        {R"({"n":-1e19})",           "n",     [](ArgReader& r) { r.integer("n", i64_min, i64_max); }, "whole number"},
        {R"({"n":9223372036854775808})",  "n", [](ArgReader& r) { r.integer("n", i64_min, i64_max); }, "out of range"},
        {R"({"n":18446744073709551615})", "n", [](ArgReader& r) { r.integer("n", 0, i64_max); }, "out of range"},
        {R"({"pid":-1})",            "pid",   [](ArgReader& r) { r.u32("pid"); }, "outside 0..4294967295"},
        {R"({"pid":4294967296})",    "pid",   [](ArgReader& r) { r.u32("pid"); }, "outside 0..4294967295"},
        {R"({"cols":65536})",        "cols",  [](ArgReader& r) { r.u16("cols"); }, "outside 0..65535"},
        {R"({"cols":true})",         "cols",  [](ArgReader& r) { r.u16("cols"); }, "got a boolean"},
        {R"({"x":"1"})",             "x",     [](ArgReader& r) { r.number("x"); }, "expected a number, got text"},
        {R"({"x":null})",            "x",     [](ArgReader& r) { r.number("x"); }, "got null"},
        {R"({"on":1})",              "on",    [](ArgReader& r) { r.boolean("on"); }, "expected a boolean, got a number"},
        {R"({"on":"true"})",         "on",    [](ArgReader& r) { r.optional_boolean("on"); }, "got text"},
        {R"({"data":[1,256]})",      "data",  [](ArgReader& r) { r.bytes("data"); }, "numbers 0 to 255), got a number 256"},
        {R"({"data":[-1]})",         "data",  [](ArgReader& r) { r.bytes("data"); }, "got a number -1"},
        {R"({"data":[1.5]})",        "data",  [](ArgReader& r) { r.bytes("data"); }, "got a number 1.5"},
        {R"({"data":["a"]})",        "data",  [](ArgReader& r) { r.bytes("data"); }, "got text \"a\""},
        {R"({"data":[[1]]})",        "data",  [](ArgReader& r) { r.bytes("data"); }, "got a list"},
        {R"({"data":"AAEC"})",       "data",  [](ArgReader& r) { r.bytes("data"); }, "expected bytes, got text"},
        {R"({"data":null})",         "data",  [](ArgReader& r) { r.bytes("data"); }, "expected bytes, got null"},
        {R"({"data":{"$bytes":1}})", "data",  [](ArgReader& r) { r.bytes("data"); }, "expected bytes, got an object"},
        {R"({"data":{"$bytes":-1}})", "data", [](ArgReader& r) { r.bytes("data"); }, "expected bytes, got an object"},
        {R"({"data":{"$bytes":0.5}})", "data", [](ArgReader& r) { r.bytes("data"); }, "expected bytes, got an object"},
        {R"({"data":{"$bytes":"0"}})", "data", [](ArgReader& r) { r.bytes("data"); }, "expected bytes, got an object"},
        {R"({"data":{"$bytes":0,"n":1}})", "data", [](ArgReader& r) { r.bytes("data"); }, "expected bytes, got an object"},
        {R"({"data":{"bytes":0}})",  "data",  [](ArgReader& r) { r.bytes("data"); }, "expected bytes, got an object"},
        {R"({"data":{"$bytes":18446744073709551615}})", "data", [](ArgReader& r) { r.bytes("data"); }, "got an object"},
        {R"({"a":{"$bytes":0},"data":{"$bytes":0}})", "data", [](ArgReader& r) { r.bytes("a"); r.bytes("data"); }, "already used by another argument"},
        // A NUL would end the name where the system reads it: "keep\u0000.other" is "keep".
        {R"({"link":"keep\u0000.other"})", "link", [](ArgReader& r) { r.string("link"); }, "the text contains a NUL character"},
        {R"({"link":"\u0000"})",     "link",  [](ArgReader& r) { r.string("link"); }, "NUL"},
        {R"({"cwd":"/tmp\u0000"})",  "cwd",   [](ArgReader& r) { r.optional_string("cwd"); }, "NUL"},
        {R"({"argv":["git","a\u0000b"]})", "argv", [](ArgReader& r) { r.string_list("argv"); }, "item 1 contains a NUL"},
        {R"({"env":{"A":"1\u0000"}})", "env", [](ArgReader& r) { r.optional_string_map("env"); }, "the value of `A` contains a NUL"},
        {R"({"env":{"A\u0000B":"1"}})", "env", [](ArgReader& r) { r.optional_string_map("env"); }, "a key contains a NUL"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Puts the case's JSON in any failure report, since the loop alone gives no sign which
        // case failed.
        SCOPED_TRACE(c.args);
        const Json args = Json::parse(c.args);
        // Each read gets exactly one buffer, {1, 2}, so {"$bytes":0} is the only valid reference.
        // Index 1 or 18446744073709551615 points past it, a negative, fractional, text or
        // extra-key form is not a reference, and a second use of index 0 is refused.
        const std::string message = error_of(args, c.read, {ByteVector{1, 2}});
        // The prefix uses the argument the read asked for, so the value("x") case expects `x` even
        // though only `v` is present.
        const std::string prefix =
            std::string("invalid args `") + c.arg + "` for command `demo_cmd`: ";
        ASSERT_TRUE(message.starts_with(prefix)) << message;
        EXPECT_GT(message.size(), prefix.size()) << "the problem is never empty";
        // Only a fragment is matched: the test fixes the sentence shape and the gist of each
        // problem, not every word.
        EXPECT_NE(message.find(c.problem), std::string::npos) << message;
    }
}

// Reads every accessor with values that must pass. Null and absent both give nullopt for optional
// reads, a float such as 3.0 passes integer(), and both int64 extremes come back unchanged.
TEST(ArgReader, ReadsGoodValues) {
    const Json args = Json::parse(R"({
        "s": "héllo", "none": null, "list": ["a", "", "c"],
        "env": {"ZED": "1", "ALPHA": "2", "MID": ""},
        "whole": 3.0, "neg": -9223372036854775808, "max": 9223372036854775807,
        "pid": 4294967295, "cols": 65535, "x": -2.5, "on": true,
        "arr": [0, 127, 255], "ref": {"$bytes": 1}, "any": [1, {"k": null}]
    })");
    // Two buffers are given, so {"$bytes": 1} selects the second, {4, 5, 6}; the first, {9}, is
    // never read.
    ArgReader r("demo_cmd", args, {ByteVector{9}, ByteVector{4, 5, 6}});
    const auto i64_min = std::numeric_limits<std::int64_t>::min();
    const auto i64_max = std::numeric_limits<std::int64_t>::max();

    EXPECT_EQ(r.string("s"), "héllo");
    EXPECT_EQ(r.optional_string("none"), std::nullopt);
    EXPECT_EQ(r.optional_string("absent"), std::nullopt);
    EXPECT_EQ(r.optional_string("s"), "héllo");
    EXPECT_EQ(r.string_list("list"), (std::vector<std::string>{"a", "", "c"}));
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // The map comes back as pairs in document order (ZED, ALPHA, MID), not sorted by key; the
    // empty value of MID is kept.
    EXPECT_EQ(r.optional_string_map("env"), (Pairs{{"ZED", "1"}, {"ALPHA", "2"}, {"MID", ""}}));
    EXPECT_EQ(r.optional_string_map("none"), std::nullopt);
    // 3.0 is a JSON float whose value is whole, and the upper bound 3 is inclusive.
    EXPECT_EQ(r.integer("whole", 0, 3), 3);
    EXPECT_EQ(r.integer("neg", i64_min, 0), i64_min);
    // The upper bound is inclusive even at the int64 maximum.
    EXPECT_EQ(r.integer("max", 0, i64_max), i64_max);
    EXPECT_EQ(r.optional_integer("absent", 0, 1), std::nullopt);
    // u32 and u16 accept their full unsigned maxima, 4294967295 and 65535.
    EXPECT_EQ(r.u32("pid"), 4294967295u);
    EXPECT_EQ(r.u16("cols"), 65535u);
    EXPECT_EQ(r.number("x"), -2.5);
    // number() also takes an integer value; 9223372036854775807 becomes the same double its double
    // literal rounds to.
    EXPECT_EQ(r.number("max"), 9223372036854775807.0);
    EXPECT_TRUE(r.boolean("on"));
    EXPECT_EQ(r.optional_boolean("none"), std::nullopt);
    // A list of numbers 0..255 is read as the bytes themselves, while the {"$bytes": n} form is
    // read as buffer n.
    EXPECT_EQ(r.bytes("arr"), (ByteVector{0, 127, 255}));
    EXPECT_EQ(r.bytes("ref"), (ByteVector{4, 5, 6}));
    // value() returns the JSON as given, with no check of its shape, so its dump matches the
    // input.
    EXPECT_EQ(r.value("any").dump(), R"([1,{"k":null}])");
    // Null and absent give the same empty result from optional_value.
    EXPECT_EQ(r.optional_value("none"), nullptr);
    EXPECT_EQ(r.optional_value("absent"), nullptr);
    EXPECT_EQ(r.command(), "demo_cmd");
}

// content() reads text that may hold a NUL character, unlike string(); a missing key still fails
// like any required read.
TEST(ArgReader, FileContentMayHoldAnyCharacter) {
    const Json args = Json::parse(R"({"data":"a\u0000b"})");
    ArgReader r("demo_cmd", args);
    // Building the expected string with an explicit length of 3 keeps the NUL, which would end a
    // plain "a\0b" literal.
    EXPECT_EQ(r.content("data"), std::string("a\0b", 3));
    EXPECT_EQ(error_of(args, [](ArgReader& reader) { reader.content("absent"); }),
              "invalid args `absent` for command `demo_cmd`: missing required key");
}

// A long text item in a byte list must be quoted only as an excerpt, and that excerpt must not end
// inside a multi-byte UTF-8 character.
TEST(ArgReader, ByteErrorQuotesAShortExcerptThatIsStillValidText) {
    // With a 2-byte character repeated, some pad puts one across the excerpt's cut.
    for (int pad = 0; pad < 2; ++pad) {
        SCOPED_TRACE(pad);
        std::string text(pad, 'a');
        for (int i = 0; i < 40; ++i) text += "\u00e9";
        Json args = Json::object();
        // The text sits inside a list, so bytes() meets it as a list item that is not a number and
        // quotes it, as in the `got text "a"` case.
        args["data"] = Json::array({text});
        const std::string message = error_of(args, [](ArgReader& r) { r.bytes("data"); });
        EXPECT_TRUE(message.starts_with("invalid args `data` for command `demo_cmd`: ")) << message;
        // The prefix alone is 44 bytes and the text 80 or 81, so the whole message must stay under
        // 130 bytes.
        EXPECT_LT(message.size(), 130u) << "an excerpt, not the whole text";
        // The whole message is validated, so a cut through an é anywhere in the excerpt fails
        // here.
        EXPECT_TRUE(g_utf8_validate(message.data(), static_cast<gssize>(message.size()), nullptr))
            << message;
    }
}

// fail() lets a command report its own problem in the same sentence shape, naming any argument it
// likes, even one absent from args.
TEST(ArgReader, FailNamesTheArgument) {
    const Json args = Json::object();
    EXPECT_EQ(error_of(args, [](ArgReader& r) { r.fail("path", "not a folder"); }),
              "invalid args `path` for command `demo_cmd`: not a folder");
}

}  // namespace
}  // namespace tarsel::shell
