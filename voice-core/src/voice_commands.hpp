#pragma once
// The voice commands of the page: recording, the input level, the models folder, local
// transcription (absent from this build) and typing text into other applications.
#include "shell/command_registry.hpp"
#include "shell/event_hub.hpp"
#include "voice_state.hpp"

namespace tarsel::voice {

// Progress of "download_model": {file, received, total (or null)}, at most every 100 ms.
inline constexpr const char* kDownloadProgressEvent = "voice://download-progress";

// Adds start_recording, stop_recording, current_level, model_path, list_local_models,
// download_model, transcribe_samples and inject_text over `state`.
void register_voice_commands(shell::CommandRegistry& registry, shell::EventHub& events,
                             VoiceState& state);

// The application's one VoiceState (never destroyed: a command may still run at exit).
VoiceState& app_voice_state();

// Samples for the page: float32 values in little-endian byte order, which the page reads
// as a Float32Array (a JSON list of millions of numbers would stall the page).
shell::ByteVector samples_as_bytes(const std::vector<float>& samples);

}  // namespace tarsel::voice
