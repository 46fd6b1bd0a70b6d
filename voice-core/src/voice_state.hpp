#pragma once
// The one recording in progress. Start, stop and the level run on the command thread and
// take the state's lock; the capture thread never does (it shares only the Recording).
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/capture.hpp"
#include "resampler.hpp"

namespace tarsel::voice {

class VoiceState {
public:
    using Opener = std::function<std::unique_ptr<Capture>()>;
    explicit VoiceState(Opener open = start_default_capture) : open_(std::move(open)) {}

    // Starts recording the default input device; does nothing while one is running.
    void start();
    // Ends the recording and returns it as mono 16 kHz samples. Throws "not recording".
    std::vector<float> stop(unsigned resample_threads = 1);
    // The latest input level, 0 when idle.
    float current_level();

private:
    Opener open_;
    std::mutex lock_;
    std::unique_ptr<Capture> capture_;
};

inline constexpr const char* kNotRecording = "not recording";

}  // namespace tarsel::voice
