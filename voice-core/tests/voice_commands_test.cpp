/*
 * Exercises the voice commands the way the shell calls them. Fixture registers the voice commands
 * and the global-shortcut plugin on a CommandRegistry. It finds a command by name, decodes JSON
 * arguments through an ArgReader, and invokes the callable that decoding returns. The tests cover
 * refusal of bad arguments during decoding, the fixed errors when there is no capture device and
 * no local transcription, where model files are placed under the data directory, and the byte
 * layout of samples sent to the page.
 */
#include "voice_commands.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "../../src/tests/host_test_support.hpp"
#include "models.hpp"
#include "plugins/global_shortcut_plugin.hpp"

namespace tarsel::voice {
namespace {

using shell::ArgError;
using shell::ArgReader;
using shell::Json;

struct Fixture {
    shell::CommandRegistry registry;
    shell::EventHub events;
    // The capture factory always throws kNoInputDevice, so start_recording fails as it would on a
    // machine without a microphone.
    VoiceState state{[]() -> std::unique_ptr<Capture> { throw shell::CommandError(kNoInputDevice); }};
    // Members are built in declaration order, so registry, events and state exist before
    // registration uses them.
    Fixture() {
        register_voice_commands(registry, events, state);
        plugins::register_global_shortcut_plugin(registry, events);
    }

    // Decodes and runs `name`: its result, or the text it failed with.
    std::variant<shell::CommandResult, std::string> call(const std::string& name, const Json& args) {
        const auto* command = registry.find(name);
        // An unknown name gives a marker string instead of a null dereference.
        if (command == nullptr) return std::string("(no such command)");
        try {
            ArgReader reader(name, args);
            // decode returns a callable, and calling it runs the command. Only CommandError
            // becomes text; any other exception reaches the test.
            return command->decode(reader)();
        } catch (const shell::CommandError& e) {
            return std::string(e.what());
        }
    }
    std::string error(const std::string& name, const Json& args) {
        const auto out = call(name, args);
        // "(no error)" makes a comparison against an expected message fail visibly when the
        // command succeeds.
        return std::holds_alternative<std::string>(out) ? std::get<std::string>(out) : "(no error)";
    }
};

// Covers missing values, wrong types, null, an embedded NUL, and restoreDelayMs that is negative,
// fractional, a string, or 4294967296 (2^32, one past the uint32 range). Each refusal message must
// name both the command and the argument.
TEST(VoiceCommands, EveryBadArgumentIsRefusedBeforeTheCommandRuns) {
    struct Case {
        const char* command;
        const char* args;
        const char* arg;  // named in the refusal
    };
    // clang-format off
    const Case cases[] = {
        {"model_path",         R"({})",                                    "name"},
        {"model_path",         R"({"name":7})",                            "name"},
        {"model_path",         R"({"name":"a\u0000.bin"})",                "name"},
        {"download_model",     R"({"file":"a.bin"})",                      "url"},
        {"download_model",     R"({"url":"http://x/a","file":null})",      "file"},
        {"download_model",     R"({"url":["http://x/a"],"file":"a.bin"})", "url"},
        {"transcribe_samples", R"({"modelPath":"m"})",                     "samples"},
        {"transcribe_samples", R"({"samples":"0.1","modelPath":"m"})",     "samples"},
        {"transcribe_samples", R"({"samples":[0.1,"x"],"modelPath":"m"})", "samples"},
        {"transcribe_samples", R"({"samples":[0.1]})",                     "modelPath"},
        {"transcribe_samples", R"({"samples":[],"modelPath":"m","language":5})", "language"},
        {"inject_text",        R"({"restoreDelayMs":100})",                "text"},
        {"inject_text",        R"({"text":5,"restoreDelayMs":100})",       "text"},
        {"inject_text",        R"({"text":"hi"})",                         "restoreDelayMs"},
        {"inject_text",        R"({"text":"hi","restoreDelayMs":-1})",     "restoreDelayMs"},
        {"inject_text",        R"({"text":"hi","restoreDelayMs":1.5})",    "restoreDelayMs"},
        {"inject_text",        R"({"text":"hi","restoreDelayMs":"100"})",  "restoreDelayMs"},
        {"inject_text",        R"({"text":"hi","restoreDelayMs":4294967296})", "restoreDelayMs"},
        {"plugin:global-shortcut|register",      R"({"shortcuts":"Ctrl+K"})",  "shortcuts"},
        {"plugin:global-shortcut|register",      R"({"shortcuts":["Ctrl+K",3]})", "shortcuts"},
        {"plugin:global-shortcut|unregister",    R"({})",                       "shortcuts"},
        {"plugin:global-shortcut|is_registered", R"({"shortcut":null})",        "shortcut"},
    };
    // clang-format on
    Fixture f;
    for (const auto& c : cases) {
        const Json args = Json::parse(c.args);
        ArgReader reader(c.command, args);
        try {
            // Only decoding runs. If it returns without throwing, the arguments were accepted and
            // the case fails.
            f.registry.find(c.command)->decode(reader);
            ADD_FAILURE() << c.command << " " << c.args << " was accepted";
        } catch (const ArgError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(c.command), std::string::npos) << text;
            EXPECT_NE(text.find(c.arg), std::string::npos) << text;
        }
    }
}

TEST(VoiceCommands, FixedAnswersWithoutADeviceOrALocalModel) {
    Fixture f;
    struct Case {
        const char* command;
        const char* args;
        std::string error;
    };
    // Transcription reports kLocalTranscriptionMissing even for empty samples or a null language.
    // stop_recording gives kNotRecording both before and after a failed start_recording, so a
    // failed start leaves no recording behind.
    const Case cases[] = {
        {"transcribe_samples", R"({"samples":[0.1,-0.2],"modelPath":"/m.bin","language":"en"})",
         kLocalTranscriptionMissing},
        {"transcribe_samples", R"({"samples":[],"modelPath":"/m.bin","language":null})",
         kLocalTranscriptionMissing},
        {"stop_recording", "{}", kNotRecording},
        {"start_recording", "{}", kNoInputDevice},
        {"stop_recording", "{}", kNotRecording},
    };
    for (const auto& c : cases) EXPECT_EQ(f.error(c.command, Json::parse(c.args)), c.error) << c.command;
    // With nothing recorded, current_level answers 0.0.
    const auto level = f.call("current_level", Json::object());
    EXPECT_EQ(std::get<Json>(std::get<shell::CommandResult>(level)), Json(0.0));
}

TEST(VoiceCommands, ModelsFolderIsTheDataDirectorysModels) {
    tarsel::test::TempDir data;
    // The data directory is pointed at a temporary folder before the fixture is built and the
    // command is called.
    tarsel::test::ScopedEnv env("XDG_DATA_HOME", data.path().string());
    Fixture f;
    const auto path = f.call("model_path", Json{{"name", "x/y/base.bin"}});
    const std::string text = std::get<Json>(std::get<shell::CommandResult>(path)).get<std::string>();
    EXPECT_TRUE(text.starts_with(data.path().string())) << text;
    // Directory parts of the name are dropped, so "x/y/base.bin" resolves to models/base.bin. A
    // bare ".." is refused.
    EXPECT_TRUE(text.ends_with("/models/base.bin")) << text;
    EXPECT_EQ(f.error("model_path", Json{{"name", ".."}}), kInvalidModelName);
}

TEST(VoiceCommands, SamplesTravelAsLittleEndianFloat32) {
    // Two floats give 8 bytes. In each group of 4, the most significant byte comes last, whatever
    // the host byte order.
    const auto bytes = samples_as_bytes({1.0f, -0.5f});
    ASSERT_EQ(bytes.size(), 8u);
    EXPECT_EQ(bytes[3], 0x3f);  // 1.0f = 0x3f800000
    EXPECT_EQ(bytes[2], 0x80);
    EXPECT_EQ(bytes[7], 0xbf);  // -0.5f = 0xbf000000
}

}  // namespace
}  // namespace tarsel::voice
