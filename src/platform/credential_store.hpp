#pragma once
// The desktop's credential store, holding one secret per item name. Every call waits for
// the store's answer, so callers run them off the GTK main thread; a store that does not
// answer in time fails the call instead of holding the thread forever.
#include <chrono>
#include <optional>
#include <string>

namespace tarsel::platform {

struct CredentialItem {
    std::string schema;  // names the kind of item, e.g. "<bundle id>.session"
    std::string label;   // shown by the desktop's password manager
};

// The item that keeps the account's session token.
CredentialItem session_token_item();

// Each throws shell::CommandError with a finished sentence when the store fails.
std::optional<std::string> read_credential(const CredentialItem& item,
                                           std::chrono::milliseconds timeout);
void write_credential(const CredentialItem& item, const std::string& secret,
                      std::chrono::milliseconds timeout);
void delete_credential(const CredentialItem& item, std::chrono::milliseconds timeout);

}  // namespace tarsel::platform
