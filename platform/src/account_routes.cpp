/*
 * Registers the account endpoints on the router: the signed-in user's credits, plan and email, and
 * listing, saving and deleting that user's per-provider keys. Each handler is wrapped by
 * with_user, which hands it the User, and rejects bad input by throwing HttpError for the router
 * to turn into the error reply. The GET and POST replies return a key only in its masked form.
 */
#include "http_json.hpp"
#include "providers.hpp"
#include "routes.hpp"

namespace tarsel::platform {
namespace {

// Byte limit on the key as sent, checked before trimming.
constexpr std::size_t kMaxProviderKey = 1024;

// Returns the name unchanged or throws 400; the list in the message is literal text and has to be
// kept in step with is_key_provider by hand.
std::string checked_provider(const std::string& provider) {
    if (!is_key_provider(provider)) {
        throw HttpError(400, "`provider` must be one of anthropic, openai, google, groq, openrouter.");
    }
    return provider;
}

// Strips spaces, tabs, CR and LF from both ends, so " sk-1\n" becomes "sk-1"; text made only of
// these gives an empty string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

void add_account_routes(Router& router, Store& store) {
    router.route("/api/me/credits", {
        {"GET", with_user(store, [](const auto&, auto& res, const User& user) {
             reply_json(res, 200, {{"credits", user.credits}, {"plan", user.plan}, {"email", user.email}});
         })},
    });
    router.route("/api/byok", {
        {"GET", with_user(store, [&](const auto&, auto& res, const User& user) {
             Json keys = Json::array();
             for (const auto& key : store.provider_keys(user.id)) {
                 keys.push_back({{"provider", key.provider}, {"masked", key.masked}, {"updatedAt", key.updated_at}});
             }
             reply_json(res, 200, {{"keys", keys}});
         })},
        {"POST", with_user(store, [&](const auto& req, auto& res, const User& user) {
             const Json body = parse_json_object(req.body);
             const auto provider = checked_provider(required_string(body, "provider", 32));
             // required_string with non_blank set already refuses whitespace-only keys, so the
             // trimmed key is never empty.
             const auto key = trimmed(required_string(body, "key", kMaxProviderKey, true));
             if (!is_header_safe(key)) {
                 throw HttpError(400, "`key` may hold only printable characters without spaces.");
             }
             const auto masked = store.save_provider_key(user.id, provider, key);
             reply_json(res, 200, {{"provider", provider}, {"masked", masked}});
         })},
        {"DELETE", with_user(store, [&](const auto& req, auto& res, const User& user) {
             // DELETE takes the provider from the query string; it replies 200 even when nothing
             // was stored, with deleted set to false.
             if (!req.has_param("provider")) throw HttpError(400, "The query parameter `provider` is missing.");
             const auto provider = checked_provider(req.get_param_value("provider"));
             const bool deleted = store.delete_provider_key(user.id, provider);
             reply_json(res, 200, {{"ok", true}, {"deleted", deleted}});
         })},
    });
}

}  // namespace tarsel::platform
