/*
 * Installs handlers on an httplib server. route registers one dispatch lambda under every HTTP
 * method for a pattern; that lambda answers CORS preflight on /api/ paths, picks the handler by
 * method, or replies 405 with Allow. guarded turns exceptions from handlers into JSON error
 * replies. with_user authenticates the bearer token before calling a user-level handler, so a
 * request passes through dispatch, then guarded, then with_user, then the handler.
 */
#include "router.hpp"

#include <iostream>
#include <memory>

#include "http_json.hpp"

namespace tarsel::platform {

void guarded(const httplib::Request& req, httplib::Response& res, const Handler& handler) {
    try {
        handler(req, res);
    } catch (const HttpError& e) {
        reply_error(res, e.status, e.what(), e.code);
    } catch (const StoreError& e) {
        // Store errors are treated as the caller's fault and answered with 400 and the store's
        // message.
        reply_error(res, 400, e.what());
    } catch (const std::exception& e) {
        // The path only: query strings and bodies may carry secrets.
        std::cerr << "[platform] " << req.method << " " << req.path << " failed: " << e.what() << "\n";
        reply_error(res, 500, "The server failed to handle this request.");
    }
}

void Router::route(const std::string& pattern, std::map<std::string, Handler> methods) {
    // The table is shared and immutable, so the six copies of dispatch registered below all read
    // one map.
    auto table = std::make_shared<const std::map<std::string, Handler>>(std::move(methods));
    std::string allow;
    // Map order is sorted, so a table with POST and GET gives "GET, POST".
    for (const auto& [name, unused] : *table) allow += (allow.empty() ? "" : ", ") + name;
    const bool api = pattern.rfind("/api/", 0) == 0;
    const auto dispatch = [table, allow, api](const httplib::Request& req, httplib::Response& res) {
        if (api) {
            // The app's page calls from its own origin. The API takes bearer tokens, never
            // cookies, so any origin may call it: a page without a token gets nothing.
            res.set_header("Access-Control-Allow-Origin", "*");
            res.set_header("Access-Control-Expose-Headers", "X-Tarsel-Credits-Cost");
            // A preflight is answered before the table is consulted, so /api/ paths accept OPTIONS
            // without an OPTIONS handler; other paths fall through to 405.
            if (req.method == "OPTIONS") {
                res.status = 204;
                res.set_header("Access-Control-Allow-Methods", allow);
                res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
                res.set_header("Access-Control-Max-Age", "600");
                return;
            }
        }
        const auto method = req.method == "HEAD" ? std::string("GET") : req.method;
        const auto it = table->find(method);
        if (it != table->end()) return guarded(req, res, it->second);
        res.set_header("Allow", allow);
        reply_error(res, 405, req.method + " is not allowed here; use " + allow + ".");
    };
    // Registering every method lets an unlisted method reach dispatch and get 405 with Allow
    // rather than a not-found reply.
    server_.Get(pattern, dispatch);
    server_.Post(pattern, dispatch);
    server_.Put(pattern, dispatch);
    server_.Patch(pattern, dispatch);
    server_.Delete(pattern, dispatch);
    server_.Options(pattern, dispatch);
}

std::string bearer_token(const httplib::Request& req) {
    const auto header = req.get_header_value("Authorization");
    constexpr std::string_view scheme = "Bearer ";
    // The match is case-sensitive and needs at least one character after "Bearer ", so "Bearer "
    // alone gives "".
    if (header.size() <= scheme.size() || header.compare(0, scheme.size(), scheme) != 0) return {};
    return header.substr(scheme.size());
}

Handler with_user(Store& store, UserHandler handler) {
    // store is captured by reference, so it must outlive the returned handler.
    return [&store, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        const auto user = store.authenticate(bearer_token(req), {TokenKind::session, TokenKind::api});
        if (!user) {
            res.set_header("WWW-Authenticate", "Bearer");
            throw HttpError(401, "Sign in to Tarsel: the token is missing, unknown or revoked.");
        }
        handler(req, res, *user);
    };
}

}  // namespace tarsel::platform
