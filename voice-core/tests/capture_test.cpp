// Records through the real capture code from a private sound server (see
// with_sound_server): a null sink plays a known tone and its monitor is the default input.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>

#include "shell/command_error.hpp"
#include "voice_state.hpp"

namespace tarsel::voice {
namespace {

using Clock = std::chrono::steady_clock;

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// A null sink in the given format whose monitor becomes the default input; removed at the end.
class NullSink {
public:
    NullSink(const std::string& name, std::uint32_t rate, int channels, const std::string& format)
        : name_(name) {
        const std::string load = "pactl load-module module-null-sink sink_name=" + name +
                                 " rate=" + std::to_string(rate) + " channels=" +
                                 std::to_string(channels) + " format=" + format;
        FILE* out = popen(load.c_str(), "r");
        char id[32] = {};
        if (out != nullptr) {
            if (std::fgets(id, sizeof id, out) == nullptr) id[0] = '\0';
            pclose(out);
        }
        module_ = std::atoi(id);
        EXPECT_GT(module_, 0) << load;
        EXPECT_EQ(run("pactl set-default-source " + name + ".monitor"), 0);
    }
    ~NullSink() { unload(); }
    void unload() {
        if (module_ > 0) run("pactl unload-module " + std::to_string(module_));
        module_ = 0;
    }
    // Plays `seconds` of a sine at `hz` (amplitude 0.5) into the sink, in the background.
    void play(double hz, double seconds, const std::string& wav) const {
        write_wav(wav, hz, seconds);
        std::system(("paplay -d " + name_ + " " + wav + " >/dev/null 2>&1 &").c_str());
    }

private:
    static void write_wav(const std::string& path, double hz, double seconds) {
        constexpr std::uint32_t rate = 48000;
        const std::uint32_t frames = static_cast<std::uint32_t>(rate * seconds);
        std::ofstream out(path, std::ios::binary);
        const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out.write("RIFF", 4);
        u32(36 + frames * 2);
        out.write("WAVEfmt ", 8);
        u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
        out.write("data", 4);
        u32(frames * 2);
        for (std::uint32_t i = 0; i < frames; ++i)
            u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(
                16383 * std::sin(2 * std::numbers::pi * hz * i / rate))));
    }
    std::string name_;
    int module_ = 0;
};

template <typename Condition>
bool wait_for(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Where the tone is: the first and last sample above a quarter of its amplitude.
std::pair<std::size_t, std::size_t> tone_span(const std::vector<float>& samples) {
    std::size_t first = samples.size(), last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 0.125f) {
            first = std::min(first, i);
            last = i;
        }
    }
    return {first, last};
}

// Frequency from the rising zero crossings of the middle half of the tone (16 kHz).
double frequency_of(const std::vector<float>& samples) {
    const auto [begin, end] = tone_span(samples);
    if (begin >= end) return 0.0;
    std::size_t first = 0, last = 0, count = 0;
    for (std::size_t i = begin + (end - begin) / 4; i < begin + (end - begin) * 3 / 4; ++i) {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
            if (count == 0) first = i;
            last = i;
            ++count;
        }
    }
    return count < 2 ? 0.0 : (count - 1) * 16000.0 / (last - first);
}

std::string error_of(const std::function<void()>& step) {
    try {
        step();
    } catch (const shell::CommandError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(Capture, ATonePlayedIntoTheDefaultInputComesBackAt16kHzWithItsFrequency) {
    struct Case {
        const char* format;
        std::uint32_t rate;
        int channels;
    };
    const Case cases[] = {
        {"float32le", 48000, 2}, {"s16le", 44100, 1}, {"s16le", 16000, 1}, {"s16be", 96000, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.rate) + " Hz " +
                     std::to_string(c.channels) + " ch");
        NullSink sink("tone" + std::to_string(c.rate), c.rate, c.channels, c.format);
        VoiceState state;
        testing::internal::CaptureStderr();
        state.start();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("[voice] input device: "), std::string::npos) << log;
        EXPECT_NE(log.find("| rate " + std::to_string(c.rate) + " | channels " +
                           std::to_string(c.channels) + " | format " + c.format),
                  std::string::npos)
            << log;
        sink.play(1000, 1.0, testing::TempDir() + "tone.wav");
        // The level of a 0.5 sine is 4 * 0.354, capped at 1.
        EXPECT_TRUE(wait_for([&] { return state.current_level() > 0.9f; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const auto samples = state.stop();
        // One second of tone is 16000 samples whatever the device's rate and channels.
        const auto [begin, end] = tone_span(samples);
        // (a wrong rate would be off by over 1000; the slack is for a loaded server)
        EXPECT_NEAR(static_cast<double>(end - begin), 16000.0, 800.0);
        EXPECT_NEAR(frequency_of(samples), 1000.0, 5.0);
        EXPECT_EQ(state.current_level(), 0.0f);
        EXPECT_EQ(error_of([&] { state.stop(); }), kNotRecording);
    }
}

TEST(Capture, StartingTwiceKeepsTheOneRecording) {
    NullSink sink("twice", 48000, 1, "float32le");
    VoiceState state;
    state.start();
    sink.play(500, 0.5, testing::TempDir() + "twice.wav");
    EXPECT_TRUE(wait_for([&] { return state.current_level() > 0.5f; }));
    state.start();
    EXPECT_GT(state.current_level(), 0.0f);  // the same recording, level and all
    EXPECT_FALSE(state.stop().empty());
    EXPECT_EQ(error_of([&] { state.stop(); }), kNotRecording);
}

TEST(Capture, ADeviceThatGoesAwayKeepsWhatWasRecorded) {
    auto sink = std::make_unique<NullSink>("leaving", 48000, 2, "s16le");
    VoiceState state;
    state.start();
    sink->play(1000, 2.0, testing::TempDir() + "leaving.wav");
    EXPECT_TRUE(wait_for([&] { return state.current_level() > 0.5f; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    testing::internal::CaptureStderr();
    sink->unload();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("audio stream error: "), std::string::npos) << log;
    const auto samples = state.stop();
    EXPECT_GT(samples.size(), 16000u * 3 / 10);
    EXPECT_NEAR(frequency_of(samples), 1000.0, 10.0);
}

TEST(Capture, RefusedDevices) {
    VoiceState state;
    // The server has no device until a test adds one.
    EXPECT_EQ(error_of([&] { state.start(); }), kNoInputDevice);
    {
        NullSink sink("wide", 48000, 2, "s24le");
        EXPECT_EQ(error_of([&] { state.start(); }), "unsupported sample format: s24le");
    }
    EXPECT_EQ(state.current_level(), 0.0f);
    EXPECT_EQ(error_of([&] { state.stop(); }), kNotRecording);
}

}  // namespace
}  // namespace tarsel::voice
