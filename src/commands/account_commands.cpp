/*
 * Registers the commands the page uses for its session token and platform origin. Each handler
 * reads its arguments at once and returns work that runs later. The three credential commands are
 * Blocking and give the store up to kStoreTimeout.
 */
#include "commands/account_commands.hpp"

#include <chrono>

#include "platform/credential_store.hpp"
#include "shell/content_policy.hpp"

namespace tarsel::commands {
namespace {

// Long enough for a desktop that asks the user to unlock the keyring.
constexpr std::chrono::seconds kStoreTimeout{60};

}  // namespace

void register_account_commands(shell::CommandRegistry& registry) {
    using shell::ArgReader;
    using shell::CommandKind;
    using shell::CommandResult;
    using shell::CommandWork;
    using shell::Json;

    // The store answers over D-Bus and may wait on an unlock prompt: the blocking pool.
    registry.add("credential_read", CommandKind::Blocking, [](ArgReader&) -> CommandWork {
        return []() -> CommandResult {
            auto token = platform::read_credential(platform::session_token_item(), kStoreTimeout);
            // An absent token is answered with JSON null rather than an error.
            return token ? Json(*token) : Json(nullptr);
        };
    });

    registry.add("credential_write", CommandKind::Blocking, [](ArgReader& reader) -> CommandWork {
        auto token = reader.string("token");
        // An empty token is reported as an argument error on "token" while the arguments are read,
        // before any store call.
        if (token.empty()) reader.fail("token", "the token is empty");
        // The token is moved into the work, which runs after the reader is gone.
        return [token = std::move(token)]() -> CommandResult {
            platform::write_credential(platform::session_token_item(), token, kStoreTimeout);
            return Json(nullptr);
        };
    });

    registry.add("credential_delete", CommandKind::Blocking, [](ArgReader&) -> CommandWork {
        return []() -> CommandResult {
            platform::delete_credential(platform::session_token_item(), kStoreTimeout);
            return Json(nullptr);
        };
    });

    // Async: it only reads the configured origin and needs no store.
    registry.add("platform_origin", CommandKind::Async, [](ArgReader&) -> CommandWork {
        return []() -> CommandResult { return Json(shell::platform_origin()); };
    });
}

}  // namespace tarsel::commands
