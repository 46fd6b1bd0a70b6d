/*
 * Forwards a signed-in user's chat and transcription requests to model providers and relays their
 * answers. Each handler first checks its input and looks up the provider's base address. It then
 * calls pay, which uses the user's saved key at no cost or a house key that costs credits. Only
 * after that does UpstreamCall run, and failures after payment go through refund so the credits
 * come back. reply_failure rewords upstream errors, using status_for_upstream to remap their
 * statuses, and ModelProxy holds references to the store and config rather than copies.
 */
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "http_json.hpp"
#include "providers.hpp"
#include "proxy_config.hpp"
#include "routes.hpp"
#include "upstream_call.hpp"

namespace tarsel::platform {
namespace {

// Limits on what is read: up to 64 KiB of an upstream error body and 32 MiB of a normal reply, and
// kMaxAudio caps an uploaded recording at 25 MiB, the figure the 413 message quotes.
constexpr std::size_t kMaxErrorBody = 64 << 10;
constexpr std::size_t kMaxReplyBody = std::size_t{32} << 20;
constexpr std::size_t kMaxAudio = std::size_t{25} << 20;

// Who pays for a call and with which key.
struct Payment {
    std::string key;  // may be empty for a house server that takes none
    // Credits taken for this call. It is zero when the user's own key or the house provider pays,
    // and refund gives back only a positive cost.
    double cost = 0;
};

// Default stream formatting, so 1 becomes "1" and 0.5 becomes "0.5"; the text is sent in the
// X-Tarsel-Credits-Cost header.
std::string format_cost(double cost) {
    std::ostringstream out;
    out << cost;
    return out.str();
}

// The reason an upstream gave, from {"error":{"message":...}} or {"error":"..."}, else "".
std::string upstream_reason(const std::string& body) {
    // Parsed with exceptions turned off, so malformed text never throws here; anything that is not
    // an object with an error field gives "".
    const Json reply = Json::parse(body, nullptr, false);
    if (!reply.is_object() || !reply.contains("error")) return {};
    const Json& error = reply["error"];
    if (error.is_string()) return error.get<std::string>();
    if (error.is_object() && error.contains("message") && error["message"].is_string()) {
        return error["message"].get<std::string>();
    }
    return {};
}

// Upstream failures keep their meaning without being mistaken for ours: a 401/402/403 is
// about the provider key, not the caller's session or credits.
int status_for_upstream(int status) {
    // For example, an upstream 401 becomes 400, a 404 or 429 passes through as is, a 503 stays
    // 503, and a 500 or 301 becomes 502.
    if (status == 401 || status == 402 || status == 403) return 400;
    if (status >= 400 && status < 500) return status;
    if (status == 502 || status == 503 || status == 504) return status;
    return 502;
}

class ModelProxy {
public:
    ModelProxy(Store& store, const ProxyConfig& config) : store_(store), config_(config) {}

    // Decides the key and the price, taking the credits; throws the reply for "cannot".
    Payment pay(const User& user, const std::string& provider, const std::string& what) {
        // The house provider never charges credits, and it still answers with an empty key when no
        // house key is configured.
        if (provider == "osric") {
            const auto key = config_.house_keys.find("osric");
            return {key == config_.house_keys.end() ? "" : key->second, 0};
        }
        // Transcription runs on groq's API, so a saved groq key pays for it.
        const std::string key_provider = provider == "transcribe" ? "groq" : provider;
        // A key the user saved always wins and costs nothing, even when a house key exists.
        if (auto own = store_.provider_key(user.id, key_provider)) return {*own, 0};
        const auto house = config_.house_keys.find(provider);
        // This 400 is the only error pay throws for a missing key, and transcribe relies on that
        // status to replace the message.
        if (house == config_.house_keys.end()) {
            throw HttpError(400, "No " + what + " key is available: save your own key under "
                                 "Settings → BYOK Keys.", "no_key");
        }
        // Credits are taken before the upstream is called, so any later failure has to hand them
        // back through refund.
        if (!store_.take_credits(user.id, config_.credits_per_call)) {
            throw HttpError(402, "Out of credits. Enable BYOK in Settings to use your own key.",
                            "out_of_credits");
        }
        return {house->second, config_.credits_per_call};
    }

    std::string base(const std::string& name, const std::string& what) const {
        const auto it = config_.bases.find(name);
        // Throws 501 for a name with no entry or with an empty address. Both handlers call this
        // before pay, so an unconfigured provider costs the user nothing.
        if (it == config_.bases.end() || it->second.empty()) {
            throw HttpError(501, what + " is not set up on this server.", "not_configured");
        }
        return it->second;
    }

    void refund(const User& user, const Payment& payment) {
        if (payment.cost > 0) store_.give_back_credits(user.id, payment.cost);
    }

    // Turns a failed call into our error reply, giving the credits back.
    void reply_failure(httplib::Response& res, UpstreamCall& call, const User& user,
                       const Payment& payment, const std::string& who) {
        refund(user, payment);
        // Status 0 means no HTTP answer arrived, so failure() holds the transport reason and there
        // is no upstream body to read.
        if (call.status() == 0) {
            reply_error(res, 502, "Could not reach " + who + ": " + call.failure() + ".", "upstream_unreachable");
            return;
        }
        // Only the first 64 KiB of the error body is searched for a reason.
        const std::string reason = upstream_reason(call.rest(kMaxErrorBody));
        reply_error(res, status_for_upstream(call.status()),
                    who + " answered " + std::to_string(call.status()) + (reason.empty() ? "." : ": " + reason),
                    "upstream_error");
    }

    void chat(const httplib::Request& req, httplib::Response& res, const User& user) {
        Json body = parse_json_object(req.body);
        const auto provider = required_string(body, "provider", 32);
        if (provider != "osric" && !is_key_provider(provider)) {
            throw HttpError(400, "`provider` must be one of osric, anthropic, openai, google, groq, openrouter.");
        }
        const auto model = required_string(body, "model", 200, true);
        if (!body.contains("payload") || !body["payload"].is_object()) {
            throw HttpError(400, "`payload` must be a JSON object.");
        }
        Json& payload = body["payload"];
        // A model already set inside the payload takes precedence over the top-level model field.
        if (!payload.contains("model")) payload["model"] = model;

        const std::string who = provider == "osric" ? "The house model" : provider;
        UpstreamRequest request;
        request.headers = {"Content-Type: application/json"};
        const std::string base_url = base(provider, who);
        // Resolved after base so an unconfigured provider is refused before credits are taken. The
        // provider name doubles as the wording of the no-key message.
        const Payment payment = pay(user, provider, provider);
        // The anthropic provider takes its key in x-api-key. Every other provider gets the
        // /chat/completions path and a bearer key, which is left out when the key is empty.
        if (provider == "anthropic") {
            request.url = base_url + "/v1/messages";
            request.headers.push_back("x-api-key: " + payment.key);
            request.headers.push_back("anthropic-version: 2023-06-01");
        } else {
            request.url = base_url + "/chat/completions";
            if (!payment.key.empty()) request.headers.push_back("Authorization: Bearer " + payment.key);
        }
        // The replace error handler substitutes invalid UTF-8 instead of throwing, so a bad string
        // cannot fail the request after payment.
        request.body = payload.dump(-1, ' ', false, Json::error_handler_t::replace);

        // Shared ownership lets the streaming lambda keep the call alive after chat returns, while
        // the server pulls chunks.
        std::shared_ptr<UpstreamCall> call;
        try {
            call = std::make_shared<UpstreamCall>(request);
        } catch (...) {
            refund(user, payment);
            throw;
        }
        // Any status outside 2xx, including 0 for no answer, is turned into an error reply with a
        // refund.
        if (call->status() < 200 || call->status() >= 300) return reply_failure(res, *call, user, payment, who);

        res.status = 200;
        res.set_header("X-Tarsel-Credits-Cost", format_cost(payment.cost));
        // Only an event stream is relayed chunk by chunk; any other content type is read whole
        // further down.
        if (call->content_type().find("text/event-stream") != std::string::npos) {
            // Passed through piece by piece as it arrives; never compressed or buffered.
            res.set_header("Cache-Control", "no-cache");
            res.set_header("X-Accel-Buffering", "no");
            // user and payment are captured by value because the handler's arguments are gone once
            // chat returns. Returning false from the provider aborts the response.
            res.set_chunked_content_provider("text/event-stream", [this, call, who, user, payment](std::size_t, httplib::DataSink& sink) {
                std::string piece;
                // Each call forwards one piece from next(), and a failed write to the client stops
                // the stream.
                if (call->next(piece)) return sink.write(piece.data(), piece.size());
                if (!call->failure().empty()) {
                    refund(user, payment);
                    // An upstream that broke off must not look like a finished reply: end the
                    // line it cut, say so in an error event (with the charge given back, so the
                    // page stops showing it), and drop the connection without the closing chunk.
                    const Json error = {{"error", {{"message", who + " broke off its reply: " + call->failure() + "."}}},
                                        {"tarsel", {{"refunded", true}}}};
                    const std::string event = "\n\ndata: " + error.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n\n";
                    sink.write(event.data(), event.size());
                    return false;
                }
                // next() ended without a failure, so the upstream finished and the stream is
                // closed normally.
                sink.done();
                return true;
            });
            return;
        }
        // A non-empty failure() after this read means the reply was cut short, so the partial text
        // is discarded.
        std::string reply = call->rest(kMaxReplyBody);
        if (!call->failure().empty()) {
            refund(user, payment);
            return reply_error(res, 502, who + " broke off its reply: " + call->failure() + ".", "upstream_unreachable");
        }
        // The upstream's content type is kept, and JSON is assumed when it sent none.
        res.set_content(std::move(reply), call->content_type().empty() ? "application/json" : call->content_type());
    }

    void transcribe(const httplib::Request& req, httplib::Response& res, const User& user) {
        if (!req.is_multipart_form_data()) throw HttpError(400, "Send the recording as a multipart form.");
        // Every form part, whether text or file, is read through has_file and get_file_value,
        // giving nullopt when the part is absent.
        const auto field = [&](const char* name) -> std::optional<httplib::MultipartFormData> {
            if (!req.has_file(name)) return std::nullopt;
            return req.get_file_value(name);
        };
        const auto provider = field("provider");
        // Only one provider value is accepted; pay maps "transcribe" onto that provider's saved
        // key.
        if (!provider || provider->content != "groq") throw HttpError(400, "The form field `provider` must be \"groq\".");
        const auto model = field("model");
        if (!model || model->content.empty() || model->content.size() > 200) {
            throw HttpError(400, "The form field `model` is missing.");
        }
        const auto file = field("file");
        if (!file || file->content.empty()) throw HttpError(400, "The form field `file` with the recording is missing.");
        if (file->content.size() > kMaxAudio) throw HttpError(413, "The recording is larger than 25 MiB.");
        const auto language = field("language");
        // is_header_safe limits the code to printable ASCII without spaces, and the length check
        // caps it at 16 characters.
        if (language && (language->content.size() > 16 || !is_header_safe(language->content))) {
            throw HttpError(400, "The form field `language` must be a language code such as \"en\".");
        }

        const std::string base_url = base("transcribe", "Cloud transcription");
        Payment payment;
        // pay throws 400 only when no key exists, and that case is restated as 403 with its own
        // code. The 402 for missing credits passes through unchanged.
        try {
            payment = pay(user, "transcribe", "transcription");
        } catch (const HttpError& e) {
            if (e.status != 400) throw;
            throw HttpError(403, "Cloud transcription needs a groq key: save one under Settings → BYOK Keys.",
                            "transcription_not_allowed");
        }
        UpstreamRequest request;
        request.url = base_url + "/audio/transcriptions";
        if (!payment.key.empty()) request.headers.push_back("Authorization: Bearer " + payment.key);
        // The recording is always sent as audio.wav with type audio/wav, whatever name it was
        // uploaded with.
        request.form = {{"model", model->content, "", ""},
                        {"file", file->content, "audio.wav", "audio/wav"},
                        {"response_format", "json", "", ""}};
        if (language) request.form.push_back({"language", language->content, "", ""});
        UpstreamCall call(request);
        if (call.status() < 200 || call.status() >= 300) return reply_failure(res, call, user, payment, "Transcription");
        // A reply that is not an object with a string text counts as a failure and is refunded.
        const Json reply = Json::parse(call.rest(kMaxReplyBody), nullptr, false);
        if (!reply.is_object() || !reply.contains("text") || !reply["text"].is_string()) {
            refund(user, payment);
            throw HttpError(502, "Transcription answered without a text.", "upstream_error");
        }
        res.set_header("X-Tarsel-Credits-Cost", format_cost(payment.cost));
        // Only the text field reaches the caller; anything else in the upstream reply is dropped.
        reply_json(res, 200, {{"text", reply["text"]}});
    }

private:
    Store& store_;
    const ProxyConfig& config_;
};

}  // namespace

bool is_upstream_name(const std::string& name) {
    // Accepts the five names in kKeyProviders plus "osric" and "transcribe".
    return is_key_provider(name) || name == "osric" || name == "transcribe";
}

void read_house_keys(ProxyConfig& config) {
    // For example, "transcribe" is read from TARSEL_HOUSE_KEY_TRANSCRIBE. Empty values and values
    // with spaces, control bytes or non-ASCII are skipped, because they could not be sent in a
    // header.
    for (const std::string name : {"anthropic", "openai", "google", "groq", "openrouter", "osric", "transcribe"}) {
        std::string variable = "TARSEL_HOUSE_KEY_";
        for (char c : name) variable += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const char* value = std::getenv(variable.c_str());
        if (value && is_header_safe(value)) config.house_keys[name] = value;
    }
}

void add_proxy_routes(Router& router, Store& store, const ProxyConfig& config) {
    // One ModelProxy is shared by both routes through their lambdas. Because it holds references,
    // the store and config must outlive the server.
    auto proxy = std::make_shared<ModelProxy>(store, config);
    router.route("/api/proxy", {
        {"POST", with_user(store, [proxy](const auto& req, auto& res, const User& user) { proxy->chat(req, res, user); })},
    });
    router.route("/api/proxy/transcribe", {
        {"POST", with_user(store, [proxy](const auto& req, auto& res, const User& user) { proxy->transcribe(req, res, user); })},
    });
}

}  // namespace tarsel::platform
