/*
 * Records from the sound server's default source through a threaded PulseAudio main loop. The
 * constructor creates the loop and context and starts the loop thread. open() then holds the loop
 * lock and runs in order: connect, wait for the context to be ready, ask for the default source
 * name and its format, create a stream in exactly that format and channel map, and wait for the
 * stream to be ready. Each wait releases the lock until a state or query callback signals the
 * loop. Once the stream is ready, on_read runs on the loop thread, converting each buffer into
 * scratch_ and delivering it to the shared Recording. The destructor detaches the callbacks and
 * disconnects under the lock, then stops and frees the loop.
 */
#include <pulse/pulseaudio.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "audio/capture.hpp"
#include "shell/command_error.hpp"

namespace tarsel::voice {
namespace {

using shell::CommandError;

// `swapped` is reset first and set only for the reverse-endian variants. It travels with the
// format to convert_samples.
std::optional<SampleFormat> format_of(pa_sample_format_t format, bool& swapped) {
    swapped = false;
    switch (format) {
        case PA_SAMPLE_S16NE: return SampleFormat::S16;
        case PA_SAMPLE_S16RE: swapped = true; return SampleFormat::S16;
        case PA_SAMPLE_FLOAT32NE: return SampleFormat::F32;
        case PA_SAMPLE_FLOAT32RE: swapped = true; return SampleFormat::F32;
        default: return std::nullopt;  // the server has no unsigned 16-bit format
    }
}

class PulseCapture final : public Capture {
public:
    PulseCapture() {
        loop_ = pa_threaded_mainloop_new();
        if (loop_ == nullptr) throw CommandError("cannot create the sound server's event loop");
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "TarselSpace");
        if (context_ == nullptr) throw CommandError("cannot create a sound server context");
        // Registered before the loop starts, so every context state change during connect reaches
        // open's wait loop.
        pa_context_set_state_callback(context_, &PulseCapture::on_context_state, this);
        if (pa_threaded_mainloop_start(loop_) < 0)
            throw CommandError("cannot start the sound server's event loop");
    }

    ~PulseCapture() override {
        if (loop_ == nullptr) return;
        pa_threaded_mainloop_lock(loop_);
        // Set before disconnecting, so the state changes that the disconnect causes are not logged
        // as stream errors.
        stopping_ = true;
        if (stream_ != nullptr) {
            // The callbacks are cleared under the lock, so the loop thread cannot call into this
            // object while it is being torn down.
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        if (context_ != nullptr) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_threaded_mainloop_unlock(loop_);
        // Stop is called only after unlocking. After stop the loop thread no longer runs, so
        // freeing the loop is the last step.
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }

    PulseCapture(const PulseCapture&) = delete;
    PulseCapture& operator=(const PulseCapture&) = delete;

    // Called once, right after construction. The whole body holds the loop lock, and
    // pa_threaded_mainloop_wait gives the lock up while it sleeps.
    void open() {
        Locked lock(loop_);
        // NOAUTOSPAWN: if no server is running, none is started, and the failure is reported as
        // kNoInputDevice.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            throw no_server(pa_context_errno(context_));
        for (;;) {
            const auto state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(state)) throw no_server(pa_context_errno(context_));
            pa_threaded_mainloop_wait(loop_);
        }
        const std::string source = default_source();
        if (source.empty()) throw CommandError(kNoInputDevice);
        const auto info = source_info(source);
        if (!info) throw CommandError(kNoInputDevice);

        // The description is preferred, then the internal name, then "<unknown>".
        config_.name = info->description.empty() ? (info->name.empty() ? "<unknown>" : info->name)
                                                 : info->description;
        config_.rate = info->spec.rate;
        config_.channels = info->spec.channels;
        config_.format = pa_sample_format_to_string(info->spec.format)
                             ? pa_sample_format_to_string(info->spec.format)
                             : "unknown";
        std::fprintf(stderr, "[voice] input device: %s | rate %u | channels %u | format %s\n",
                     config_.name.c_str(), config_.rate, config_.channels, config_.format.c_str());
        const auto format = format_of(info->spec.format, swapped_);
        if (!format) throw CommandError("unsupported sample format: " + config_.format);
        format_ = *format;
        // Sized as channels × rate × kMaxRecordingSeconds. For 2 channels at 48000 Hz that is
        // 96000 per second of the limit.
        recording_ = std::make_shared<Recording>(static_cast<std::size_t>(config_.channels) *
                                                 config_.rate * kMaxRecordingSeconds);

        // The device's own configuration: the server converts nothing.
        stream_ = pa_stream_new(context_, "dictation", &info->spec, &info->map);
        if (stream_ == nullptr) throw error_text();
        pa_stream_set_state_callback(stream_, &PulseCapture::on_stream_state, this);
        pa_stream_set_read_callback(stream_, &PulseCapture::on_read, this);
        pa_buffer_attr attr;
        // All-ones bytes make every field (uint32_t)-1, which the server reads as "choose the
        // default".
        std::memset(&attr, 0xff, sizeof attr);  // server defaults for all but the fragment
        // The byte count of 10 ms in the device format. For 48000 Hz stereo float32 that is 480
        // frames × 8 bytes = 3840.
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(
            std::chrono::microseconds(kFragment).count(), &info->spec));
        const auto flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(stream_, source.c_str(), &attr, flags) < 0) throw error_text();
        for (;;) {
            const auto state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(state)) throw error_text();
            pa_threaded_mainloop_wait(loop_);
        }
        // Set only once the stream is ready. Failures before this point reach the caller as
        // exceptions, not as log lines from the state callbacks.
        started_ = true;
    }

    const DeviceConfig& config() const override { return config_; }
    std::shared_ptr<Recording> recording() const override { return recording_; }

private:
    // Unlocks on every exit from open, including throws.
    struct Locked {
        explicit Locked(pa_threaded_mainloop* loop) : loop(loop) { pa_threaded_mainloop_lock(loop); }
        ~Locked() { pa_threaded_mainloop_unlock(loop); }
        pa_threaded_mainloop* loop;
    };

    struct SourceInfo {
        std::string name, description;
        pa_sample_spec spec;
        pa_channel_map map;
    };

    CommandError error_text() const { return CommandError(pa_strerror(pa_context_errno(context_))); }

    // No sound server to ask is no input device; the reason goes to the log.
    static CommandError no_server(int error) {
        std::fprintf(stderr, "[voice] sound server: %s\n", pa_strerror(error));
        return CommandError(kNoInputDevice);
    }

    // Waits (mainloop locked) for an operation whose callback signals the loop.
    void await(pa_operation* op) {
        if (op == nullptr) throw error_text();
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
        pa_operation_unref(op);
    }

    std::string default_source() {
        // Lives on this frame, which outlasts the callback because await returns only after the
        // operation finishes.
        struct Out {
            PulseCapture* self;
            std::string name;
        } out{this, {}};
        await(pa_context_get_server_info(
            context_,
            [](pa_context*, const pa_server_info* info, void* data) {
                auto* out = static_cast<Out*>(data);
                if (info != nullptr && info->default_source_name != nullptr)
                    out->name = info->default_source_name;
                pa_threaded_mainloop_signal(out->self->loop_, 0);
            },
            &out));
        return out.name;
    }

    std::optional<SourceInfo> source_info(const std::string& name) {
        struct Out {
            PulseCapture* self;
            std::optional<SourceInfo> info;
        } out{this, {}};
        await(pa_context_get_source_info_by_name(
            context_, name.c_str(),
            [](pa_context*, const pa_source_info* info, int eol, void* data) {
                auto* out = static_cast<Out*>(data);
                // The callback runs once per matching source and then once more with eol non-zero.
                // Only the first entry is kept, and the signal comes at the end. A failed lookup
                // leaves `info` empty, which open turns into kNoInputDevice.
                if (eol == 0 && info != nullptr && !out->info)
                    out->info = SourceInfo{info->name ? info->name : "",
                                           info->description ? info->description : "",
                                           info->sample_spec, info->channel_map};
                if (eol != 0) pa_threaded_mainloop_signal(out->self->loop_, 0);
            },
            &out));
        return out.info;
    }

    static void on_context_state(pa_context* context, void* data) {
        auto* self = static_cast<PulseCapture*>(data);
        if (self->started_ && !self->stopping_ &&
            !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            std::fprintf(stderr, "audio stream error: %s\n", pa_strerror(pa_context_errno(context)));
        // Signals on every change, not only on errors, so open's wait loops wake up and re-read
        // the state.
        pa_threaded_mainloop_signal(self->loop_, 0);
    }

    static void on_stream_state(pa_stream* stream, void* data) {
        auto* self = static_cast<PulseCapture*>(data);
        const auto state = pa_stream_get_state(stream);
        if (self->started_ && !self->stopping_ && !PA_STREAM_IS_GOOD(state)) {
            const int error = pa_context_errno(self->context_);
            // A failed stream with no context error code is reported as the device having gone
            // away.
            std::fprintf(stderr, "audio stream error: %s\n",
                         error != 0 ? pa_strerror(error) : "the input device went away");
        }
        pa_threaded_mainloop_signal(self->loop_, 0);
    }

    // On the server's event-loop thread: every buffer the device delivers.
    static void on_read(pa_stream* stream, std::size_t, void* data) {
        auto* self = static_cast<PulseCapture*>(data);
        const void* bytes = nullptr;
        std::size_t size = 0;
        // Drains everything readable in one call. Each peek must be matched by a drop, holes
        // included, or the same data would be returned again.
        while (pa_stream_readable_size(stream) > 0) {
            if (pa_stream_peek(stream, &bytes, &size) < 0 || size == 0) return;
            // A hole (bytes == nullptr) is audio the server lost: nothing to keep.
            if (bytes != nullptr) {
                convert_samples(self->format_, self->swapped_,
                                {static_cast<const std::uint8_t*>(bytes), size}, self->scratch_);
                // scratch_ is used only on the loop thread, so reusing it across buffers needs no
                // lock.
                self->recording_->deliver(self->scratch_);
            }
            pa_stream_drop(stream);
        }
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool started_ = false;
    bool stopping_ = false;
    DeviceConfig config_;
    SampleFormat format_ = SampleFormat::F32;
    bool swapped_ = false;
    std::shared_ptr<Recording> recording_;
    std::vector<float> scratch_;  // the event-loop thread's conversion buffer
};

}  // namespace

// If open throws, the unique_ptr destroys the capture, and the destructor disconnects whatever had
// been set up.
std::unique_ptr<Capture> start_default_capture() {
    auto capture = std::make_unique<PulseCapture>();
    capture->open();
    return capture;
}

}  // namespace tarsel::voice
