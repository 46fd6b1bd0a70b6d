/*
 * Implements VoiceState's operations under lock_. start opens a capture only when none is running.
 * stop takes the capture out under the lock, then finishes and resamples it outside the lock.
 * current_level reads the running capture's level, or 0 when idle.
 */
#include "voice_state.hpp"

#include <stdexcept>

#include "shell/command_error.hpp"

namespace tarsel::voice {

void VoiceState::start() {
    std::lock_guard lock(lock_);
    if (capture_) return;
    capture_ = open_();
}

std::vector<float> VoiceState::stop(unsigned resample_threads) {
    std::unique_ptr<Capture> capture;
    {
        std::lock_guard lock(lock_);
        if (!capture_) throw shell::CommandError(kNotRecording);
        // Once the capture is moved out under the lock, a concurrent stop throws kNotRecording,
        // and the slow resampling below holds no lock.
        capture = std::move(capture_);
    }
    const DeviceConfig config = capture->config();
    const auto recording = capture->recording();
    capture.reset();  // capture stops here, so no append races the copy
    const auto samples = recording->copy_samples();
    try {
        // Any std::exception from mixing or resampling is rethrown as a CommandError with the same
        // message.
        return mix_and_resample_to_16k(samples, config.channels, config.rate, detect_simd(),
                                       resample_threads);
    } catch (const std::exception& e) {
        throw shell::CommandError(e.what());
    }
}

float VoiceState::current_level() {
    std::lock_guard lock(lock_);
    return capture_ ? capture_->recording()->level() : 0.0f;
}

}  // namespace tarsel::voice
