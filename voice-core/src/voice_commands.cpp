/*
 * Registers the page's voice commands. Each command is a factory that reads and checks its
 * arguments from an ArgReader and returns the work to run later. The recording commands share one
 * VoiceState through a captured pointer, so that state must outlive the registry. The model
 * commands resolve paths against models_dir() only when their work runs. stop_recording hands back
 * the samples as raw float32 bytes, download_model reports progress through the EventHub, and
 * transcribe_samples checks its arguments but its work always throws kLocalTranscriptionMissing.
 */
#include "voice_commands.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <thread>

#include "models.hpp"
#include "shell/utf8.hpp"
#include "text_injection.hpp"

namespace tarsel::voice {
namespace {

using shell::ArgReader;
using shell::CommandKind;
using shell::CommandResult;
using shell::CommandWork;
using shell::Json;

Json path_text(const std::filesystem::path& path) { return Json(shell::utf8_lossy(path.string())); }

// A list of numbers, or the same samples as float32 bytes (a Float32Array's buffer).
void check_samples(ArgReader& args) {
    // Two shapes are accepted: a JSON array whose elements are all numbers, or an object read
    // through args.bytes whose byte length must hold whole floats. With 4-byte floats, 12 bytes is
    // three samples and 10 bytes is refused.
    const Json& value = args.value("samples");
    if (value.is_array()) {
        for (const auto& item : value)
            if (!item.is_number()) args.fail("samples", "expected a list of numbers");
        return;
    }
    if (!value.is_object()) args.fail("samples", "expected a list of numbers");
    if (args.bytes("samples").size() % sizeof(float) != 0)
        args.fail("samples", "expected whole float32 values");
}

// Keeps the resampling threads between 1 and 4. hardware_concurrency() may return 0 when the count
// is unknown, and max lifts that to 1; a 16-core machine gets 4.
unsigned resample_threads() { return std::max(1u, std::min(4u, std::thread::hardware_concurrency())); }

}  // namespace

shell::ByteVector samples_as_bytes(const std::vector<float>& samples) {
    shell::ByteVector bytes(samples.size() * sizeof(float));
    // On a little-endian host the in-memory floats already have the wanted byte order, so one
    // memcpy does the job.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes.data(), samples.data(), bytes.size());
    } else {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // Writes each float's bits least significant byte first, so the output is
            // little-endian on any host: 1.0f (bits 0x3F800000) becomes 00 00 80 3F.
            const auto bits = std::bit_cast<std::uint32_t>(samples[i]);
            for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
    }
    return bytes;
}

VoiceState& app_voice_state() {
    static VoiceState* const state = new VoiceState();
    return *state;
}

void register_voice_commands(shell::CommandRegistry& registry, shell::EventHub& events,
                             VoiceState& state) {
    // Every work lambda captures this raw pointer by value, so the caller's VoiceState must live
    // as long as any command can run.
    VoiceState* voice = &state;
    registry.add("start_recording", CommandKind::Sync, [voice](ArgReader&) -> CommandWork {
        return [voice]() -> CommandResult {
            voice->start();
            return Json();
        };
    });
    registry.add("stop_recording", CommandKind::Sync, [voice](ArgReader&) -> CommandWork {
        return [voice]() -> CommandResult {
            return shell::Bytes{samples_as_bytes(voice->stop(resample_threads()))};
        };
    });
    registry.add("current_level", CommandKind::Sync, [voice](ArgReader&) -> CommandWork {
        return [voice]() -> CommandResult { return Json(voice->current_level()); };
    });
    registry.add("model_path", CommandKind::Sync, [](ArgReader& args) -> CommandWork {
        // The name is read when the command arrives and copied into the work; models_dir() and
        // model_path are evaluated only when the work runs.
        return [name = args.string("name")]() -> CommandResult {
            return path_text(model_path(models_dir(), name));
        };
    });
    registry.add("list_local_models", CommandKind::Sync, [](ArgReader&) -> CommandWork {
        return []() -> CommandResult { return Json(list_local_models(models_dir())); };
    });
    registry.add("download_model", CommandKind::Blocking,
                 [&events](ArgReader& args) -> CommandWork {
                     std::string url = args.string("url");
                     std::string file = args.string("file");
                     return [&events, url = std::move(url), file = std::move(file)]() -> CommandResult {
                         // The progress callback refers to the work's own copy of file, which
                         // stays valid for the whole download call.
                         const auto progress = [&events, &file](const DownloadProgress& p) {
                             events.emit(kDownloadProgressEvent,
                                         Json{{"file", shell::utf8_lossy(file)},
                                              {"received", p.received},
                                              {"total", p.total ? Json(*p.total) : Json()}});
                         };
                         // download_model receives the progress callback, and the work returns the
                         // final path as lossy UTF-8 text.
                         return path_text(download_model(models_dir(), url, file, progress));
                     };
                 });
    registry.add("transcribe_samples", CommandKind::Async, [](ArgReader& args) -> CommandWork {
        // Arguments are still read and checked, so a malformed call fails on its arguments before
        // the missing transcription is ever reported.
        check_samples(args);
        args.string("modelPath");
        args.optional_string("language");
        return []() -> CommandResult { throw shell::CommandError(kLocalTranscriptionMissing); };
    });
    registry.add("inject_text", CommandKind::Main, [](ArgReader& args) -> CommandWork {
        // Both arguments are read while the command is being registered for running; the Main work
        // then only calls inject_text.
        std::string text = args.content("text");
        const auto delay = static_cast<std::uint32_t>(args.u32("restoreDelayMs"));
        return [text = std::move(text), delay]() -> CommandResult {
            inject_text(text, delay);
            return Json();
        };
    });
}

}  // namespace tarsel::voice
