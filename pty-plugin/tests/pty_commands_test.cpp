/*
 * Tests of the pty commands as a page would call them: each call looks a command up in a registry,
 * decodes its JSON arguments through ArgReader and runs it, waiting on a promise when the command
 * answers later from another thread. The fixture registers the commands against its own registry
 * and table of sessions, so each test starts with fresh ids. The tests check each command's kind,
 * the exact decoding error messages, unknown ids, text and byte writes, the environment overlay
 * and the read cap.
 */
#include "pty_plugin.hpp"

#include <gtest/gtest.h>

#include <future>

#include "pty_test_support.hpp"
#include "tests/host_test_support.hpp"

extern char** environ;

namespace tarsel::pty {
namespace {

using shell::Json;

class PtyCommands : public ::testing::Test {
protected:
    PtyCommands() { register_pty_commands(registry_, sessions_); }

    // Decodes the arguments the way a call from the page does, then does the work (waiting
    // for the answer of a deferred one).
    static shell::CommandResult run(const shell::CommandRegistry& registry, const std::string& name,
                                    const Json& args) {
        // A missing command throws runtime_error rather than CommandError, so error_of lets it
        // escape and the test fails loudly.
        const shell::Command* command = registry.find("plugin:pty|" + name);
        if (command == nullptr) throw std::runtime_error("not registered: " + name);
        shell::ArgReader reader("plugin:pty|" + name, args);
        // Non-deferred commands decode into a callable that runs at once on this thread.
        if (command->kind != shell::CommandKind::Deferred) return command->decode(reader)();
        // A deferred command answers through the Reply; the promise carries that answer back, and
        // get() blocks until some thread calls it, so a reply that never comes hangs the test.
        std::promise<shell::CallOutcome> answered;
        command->decode_deferred(reader)(shell::Reply(
            [&answered](shell::CallOutcome outcome) { answered.set_value(std::move(outcome)); }));
        shell::CallOutcome outcome = answered.get_future().get();
        // A deferred failure is rethrown as CommandError so error_of treats it like an immediate
        // one.
        if (auto* error = std::get_if<shell::CallError>(&outcome))
            throw shell::CommandError(error->message);
        return std::get<shell::CommandResult>(std::move(outcome));
    }

    shell::CommandResult call(const std::string& name, const Json& args) {
        return run(registry_, name, args);
    }

    // Any other exception propagates; "(no error)" makes an unexpected success show up in the
    // comparison.
    std::string error_of(const std::string& name, const Json& args) {
        try {
            call(name, args);
        } catch (const shell::CommandError& e) {
            return e.what();
        }
        return "(no error)";
    }

    // Every key the spawn decoder reads, with the optional ones null; tests change or remove one
    // key at a time.
    static Json spawn_args(const std::string& file, std::vector<std::string> args) {
        return {{"file", file},
                {"args", args},
                {"termName", "xterm-256color"},
                {"cols", 80},
                {"rows", 24},
                {"cwd", nullptr},
                {"env", Json::object()},
                {"encoding", nullptr},
                {"handleFlowControl", nullptr},
                {"flowControlPause", nullptr},
                {"flowControlResume", nullptr}};
    }

    std::uint32_t spawn(const Json& args) {
        return std::get<Json>(call("spawn", args)).get<std::uint32_t>();
    }

    shell::CommandRegistry registry_;
    PtySessions sessions_;
};

TEST_F(PtyCommands, WritesBlockAPoolThreadWhileReadsAndExitWaitsHoldNone) {
    const std::pair<const char*, shell::CommandKind> cases[] = {
        {"spawn", shell::CommandKind::Async},    {"read", shell::CommandKind::Deferred},
        {"write", shell::CommandKind::Blocking}, {"resize", shell::CommandKind::Async},
        {"kill", shell::CommandKind::Async},     {"exitstatus", shell::CommandKind::Deferred},
    };
    for (const auto& [name, kind] : cases) {
        const shell::Command* command = registry_.find(std::string("plugin:pty|") + name);
        ASSERT_NE(command, nullptr) << name;
        EXPECT_EQ(command->kind, kind) << name;
    }
}

TEST_F(PtyCommands, MalformedArgumentsAreRejectedWithTheDecodingMessage) {
    // A discarded Json marks a key to erase, since null is itself a value under test.
    auto spawn_with = [](const char* key, Json value) {
        Json args = spawn_args("true", {});
        if (value.is_discarded()) {
            args.erase(key);
        } else {
            args[key] = std::move(value);
        }
        return args;
    };
    const Json missing(Json::value_t::discarded);
    const struct {
        const char* command;
        Json args;
        const char* arg;
        const char* problem;
    } cases[] = {
        {"spawn", spawn_with("cols", nullptr), "cols", "expected a whole number, got null"},
        {"spawn", spawn_with("rows", missing), "rows", "missing required key"},
        {"spawn", spawn_with("cols", 70000), "cols", "the number 70000 is outside 0..65535"},
        {"spawn", spawn_with("file", nullptr), "file", "expected text, got null"},
        {"spawn", spawn_with("args", "-c"), "args", "expected a list of text, got text"},
        {"spawn", spawn_with("termName", 5), "termName", "expected text or null, got a number"},
        {"spawn", spawn_with("env", {{"A", 1}}), "env",
         "the value of `A` is a number, expected text"},
        {"spawn", spawn_with("handleFlowControl", "yes"), "handleFlowControl",
         "expected a boolean or null, got text"},
        {"read", {{"pid", -1}}, "pid", "the number -1 is outside 0..4294967295"},
        {"read", {{"pid", 0}, {"cap", 10}}, "cap", "the number 10 is outside 1024..16777216"},
        {"write", {{"pid", 0}, {"data", 5}}, "data", "expected bytes, got a number"},
        {"resize", {{"pid", 0}, {"cols", 80}}, "rows", "missing required key"},
        {"exitstatus", Json::object(), "pid", "missing required key"},
    };
    // Each message has the form "invalid args `<arg>` for command `plugin:pty|<command>`:
    // <problem>".
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(c.command, c.args), std::string("invalid args `") + c.arg +
                                                   "` for command `plugin:pty|" + c.command +
                                                   "`: " + c.problem)
            << c.args.dump();
    }
    // The first successful spawn still gets id 0, so none of the rejected spawns took an id.
    EXPECT_EQ(spawn(spawn_args("true", {})), 0u) << "rejected calls spawned nothing";
}

TEST_F(PtyCommands, UnknownOrKilledIdsAreUnavailable) {
    const auto id = spawn(spawn_args("sleep", {"100"}));
    EXPECT_EQ(std::get<Json>(call("kill", {{"pid", id}})), Json(nullptr));
    // A killed id, one never handed out and a large one must all be refused the same way.
    for (std::uint32_t unknown : {id, id + 1, 4000000000u}) {
        const std::pair<const char*, Json> cases[] = {
            {"read", {{"pid", unknown}}},
            {"write", {{"pid", unknown}, {"data", "x"}}},
            {"resize", {{"pid", unknown}, {"cols", 80}, {"rows", 24}}},
            {"kill", {{"pid", unknown}}},
            {"exitstatus", {{"pid", unknown}}},
        };
        for (const auto& [name, args] : cases)
            EXPECT_EQ(error_of(name, args), "Unavaliable pid") << name;
    }
}

TEST_F(PtyCommands, WriteTakesTextOrBytesAndReadReturnsBytes) {
    // The first line is sent as text, the second as a JSON array of byte values; the script prints
    // both only after reading both.
    const auto id = spawn(spawn_args("/bin/sh", {"-c", "read a; read b; echo \"got:$a:$b.\""}));
    EXPECT_EQ(std::get<Json>(call("write", {{"pid", id}, {"data", "one\r"}})), Json(nullptr));
    EXPECT_EQ(
        std::get<Json>(call("write", {{"pid", id}, {"data", Json::parse("[116, 119, 111, 13]")}})),
        Json(nullptr));
    std::string seen;
    while (seen.find("got:one:two.") == std::string::npos) {
        const auto chunk = std::get<shell::Bytes>(call("read", {{"pid", id}})).data;
        // An empty chunk is the end of output, so reaching it before the marker means the output
        // was lost.
        ASSERT_FALSE(chunk.empty()) << seen;
        seen += test::text_of(chunk);
    }
    // Once the child has exited, a further read answers empty: the end of output.
    EXPECT_EQ(std::get<Json>(call("exitstatus", {{"pid", id}})), Json(0));
    const auto end = std::get<shell::Bytes>(call("read", {{"pid", id}})).data;
    EXPECT_EQ(test::text_of(end), std::string()) << "nothing after the output";
}

// The environment exactly as `env -0` prints it, as the terminal shows it.
std::string env_listing(const std::vector<std::string>& entries) {
    // Each entry is followed by a NUL, as env -0 prints it, then shaped as the terminal would show
    // it.
    std::string out;
    for (const auto& entry : entries) out += entry + '\0';
    return test::as_terminal_output(out);
}

TEST_F(PtyCommands, EnvironmentIsTheInheritedOneWithTheGivenEntriesLaidOverInOrder) {
    // Set before the snapshot below, so the expected inherited list contains these values.
    tarsel::test::ScopedEnv term("TERM", "tarsel-inherited-term");
    tarsel::test::ScopedEnv home("HOME", "/tarsel-inherited-home");
    std::vector<std::string> inherited;
    for (char** entry = environ; *entry != nullptr; ++entry) inherited.emplace_back(*entry);

    // HOME keeps its place with the new value; the new names follow in the order the overlay gives
    // them, Z before A, so the overlay is applied in insertion order and not sorted.
    std::vector<std::string> overlaid = inherited;
    for (auto& entry : overlaid)
        if (entry.rfind("HOME=", 0) == 0) entry = "HOME=/given-home";
    overlaid.push_back("TARSEL_PTY_Z=last letter, first given");
    overlaid.push_back("TARSEL_PTY_A=1");

    Json overlay = Json::object();
    overlay["TARSEL_PTY_Z"] = "last letter, first given";
    overlay["HOME"] = "/given-home";
    overlay["TARSEL_PTY_A"] = "1";
    const struct {
        Json env;
        std::vector<std::string> expected;
    } cases[] = {{Json::object(), inherited}, {nullptr, inherited}, {overlay, overlaid}};
    for (const auto& c : cases) {
        // termName is given, yet TERM must keep the inherited value.
        Json args = spawn_args("env", {"-0"});  // termName is set: TERM must stay inherited
        args["env"] = c.env;
        const auto id = spawn(args);
        EXPECT_EQ(test::read_to_end(sessions_, id), env_listing(c.expected)) << c.env.dump();
    }
}

TEST_F(PtyCommands, ReadCapComesFromTheEnvironmentOnlyUnderAutomation) {
    const struct {
        bool automation;
        std::optional<std::string> value;
        std::size_t cap;
    } cases[] = {
        {true, "65536", 65536},          {true, "7", 7},        {false, "65536", kReadCap},
        {true, std::nullopt, kReadCap},  {true, "0", kReadCap}, {true, "64k", kReadCap},
        {true, "99999999999", kReadCap},
    };
    for (const auto& c : cases) {
        tarsel::test::ScopedEnv cap("TARSEL_PTY_READ_CAP", c.value);
        EXPECT_EQ(read_cap_for({.automation = c.automation}), c.cap) << c.value.value_or("unset");
    }

    shell::CommandRegistry small;
    // A second registry capped at 7 bytes shares sessions_, so a session spawned through registry_
    // is read through it.
    register_pty_commands(small, sessions_, 7);
    const auto id = spawn(spawn_args("/bin/sh", {"-c", "echo 0123456789abcdef"}));
    std::string seen;
    const Json args{{"pid", id}};
    for (;;) {
        const auto chunk = std::get<shell::Bytes>(run(small, "read", args)).data;
        if (chunk.empty()) break;
        EXPECT_LE(chunk.size(), 7u);
        seen += test::text_of(chunk);
    }
    // The terminal turns the newline into CR LF.
    EXPECT_EQ(seen, "0123456789abcdef\r\n");
}

TEST_F(PtyCommands, ReadsAnswerAtMostTheCapThePageAsksFor) {
    // The sleep keeps the child alive, so the reads see the full 100000 bytes before any end of
    // output.
    const auto id = spawn(spawn_args("/bin/sh", {"-c", "head -c 100000 /dev/zero; sleep 1"}));
    std::size_t seen = 0;
    while (seen < 100000) {
        const auto chunk =
            std::get<shell::Bytes>(call("read", {{"pid", id}, {"cap", 4096}})).data;
        // An empty chunk before all the bytes arrive would mean output was dropped.
        ASSERT_FALSE(chunk.empty());
        EXPECT_LE(chunk.size(), 4096u);
        seen += chunk.size();
    }
    EXPECT_EQ(seen, 100000u);
}

}  // namespace
}  // namespace tarsel::pty
