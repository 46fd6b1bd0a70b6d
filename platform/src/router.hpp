#pragma once
// Routes by path pattern and method over httplib. A path that exists answers other methods
// with 405 and an Allow header; handlers report failures by throwing HttpError, and nothing a
// handler throws escapes as a crash: unexpected exceptions become a logged 500.
#include <httplib.h>

#include <functional>
#include <map>
#include <string>

#include "store.hpp"

namespace tarsel::platform {

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
using UserHandler = std::function<void(const httplib::Request&, httplib::Response&, const User&)>;

class Router {
public:
    explicit Router(httplib::Server& server) : server_(server) {}

    // `pattern` is an httplib regex path; `methods` maps "GET", "POST", ... to handlers.
    void route(const std::string& pattern, std::map<std::string, Handler> methods);

private:
    httplib::Server& server_;
};

// Wraps a handler so it runs only for a live session token or API key in
// "Authorization: Bearer ..."; anything else gets 401.
Handler with_user(Store& store, UserHandler handler);

// Runs `handler`, turning HttpError, StoreError and anything unexpected into error replies.
void guarded(const httplib::Request& req, httplib::Response& res, const Handler& handler);

// The bearer token of the request, or "" when there is none.
std::string bearer_token(const httplib::Request& req);

}  // namespace tarsel::platform
