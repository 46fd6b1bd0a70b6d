#pragma once
// Recording from the desktop sound server's default input device (PulseAudio or
// PipeWire's PulseAudio service), in the device's own format, rate and channels.
//
// The stream is bound to the device it started on: if the device goes away the server
// ends the stream instead of moving it to another one (whose rate could differ), the
// "audio stream error" line is written, and what was recorded so far stays for the stop.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/sample_buffer.hpp"

namespace tarsel::voice {

inline constexpr const char* kNoInputDevice = "no input device";

struct DeviceConfig {
    std::string name;  // "<unknown>" when the server gives none
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    std::string format;  // the server's name for it ("s16le", "float32le", ...)
};

// A live input stream feeding one Recording; capture stops when it is destroyed.
class Capture {
public:
    virtual ~Capture() = default;
    virtual const DeviceConfig& config() const = 0;
    virtual std::shared_ptr<Recording> recording() const = 0;
};

// Opens the default input device and starts recording. Throws shell::CommandError with
// kNoInputDevice, "unsupported sample format: <name>" or the sound server's error text.
std::unique_ptr<Capture> start_default_capture();

// How long each delivered buffer is, asked of the server (it may round).
inline constexpr std::chrono::milliseconds kFragment{10};

}  // namespace tarsel::voice
