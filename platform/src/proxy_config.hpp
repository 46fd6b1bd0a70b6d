#pragma once
// Where the model proxy sends each provider's calls, and with which of the server's own keys
// when a user has none. Every base address can be replaced, so a self-hoster can point the
// house model ("osric") and transcription ("transcribe") at any compatible server.
#include <map>
#include <optional>
#include <string>

namespace tarsel::platform {

struct ProxyConfig {
    // Provider name → base address without a trailing slash. "osric" and "transcribe" have
    // no default: without one the proxy says so instead of answering.
    std::map<std::string, std::string> bases{
        {"anthropic", "https://api.anthropic.com"},
        {"openai", "https://api.openai.com/v1"},
        {"google", "https://generativelanguage.googleapis.com/v1beta/openai"},
        {"groq", "https://api.groq.com/openai/v1"},
        {"openrouter", "https://openrouter.ai/api/v1"},
    };
    // Provider name → the server's key, used (and paid in credits) when the user saved none.
    std::map<std::string, std::string> house_keys;
    // Credits charged for one call paid with a house key (the house model is free).
    double credits_per_call = 1;
};

// The names `bases` and `house_keys` accept.
bool is_upstream_name(const std::string& name);

// Reads house keys from the environment: TARSEL_HOUSE_KEY_ANTHROPIC, ..._OSRIC, ..._TRANSCRIBE.
void read_house_keys(ProxyConfig& config);

}  // namespace tarsel::platform
