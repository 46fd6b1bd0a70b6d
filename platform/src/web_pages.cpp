// The service's own browser pages: sign-in (which hands the app its token through the
// tarselspace:// link), account settings with API keys, and the download page.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "http_json.hpp"
#include "routes.hpp"

namespace tarsel::platform {
namespace {

// This is the only return address check_return accepts. hand_token_to_app appends the token and
// the state to it as a query string.
constexpr const char* kAppRedirect = "tarselspace://auth";
// This cookie holds a TokenKind::web token, which authenticates browser pages only.
constexpr const char* kWebCookie = "tarsel_web";
// 16 << 10 is 16384 bytes. form_of refuses any larger body with 413.
constexpr std::size_t kMaxForm = 16 << 10;

// Quotes are escaped as well, so the result can go into element text and into quoted attribute
// values.
std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string percent_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        // Unreserved characters stay as they are. Every other byte becomes '%' followed by two
        // uppercase hex digits taken from its high and low halves, so ' ' (0x20) becomes "%20".
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The app's state is its own random hex; anything else is refused rather than echoed.
bool valid_state(std::string_view state) {
    // Accepts 1 to 128 letters, digits, '-' or '_'.
    return !state.empty() && state.size() <= 128 &&
           std::all_of(state.begin(), state.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

// Every page goes through this function, so every page carries these headers. body is inserted as
// given, and callers must escape any values they put in it.
void reply_page(httplib::Response& res, int status, const std::string& title, const std::string& body) {
    res.status = status;
    // form-action also governs where a form's redirect may go: the sign-in ends in the app's link.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; form-action 'self' tarselspace:; frame-ancestors 'none'");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Cache-Control", "no-store");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_content(
        "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
        "content=\"width=device-width\"><title>" + escape_html(title) + " · Tarsel</title><style>"
        "body{font-family:system-ui,sans-serif;max-width:34rem;margin:3rem auto;padding:0 1rem;color:#222}"
        "input{display:block;width:100%;margin:.3rem 0 1rem;padding:.5rem;box-sizing:border-box}"
        "button{padding:.5rem 1rem}.error{color:#b00020}code{word-break:break-all}"
        "table{border-collapse:collapse;width:100%}td{padding:.3rem;border-bottom:1px solid #ddd}"
        "</style></head><body><h1>" + escape_html(title) + "</h1>" + body + "</body></html>",
        "text/html; charset=utf-8");
}

// The form fields of a urlencoded POST body.
httplib::Params form_of(const httplib::Request& req) {
    // The size is checked before parsing, so an oversized body is never parsed.
    if (req.body.size() > kMaxForm) throw HttpError(413, "The form is too large.");
    httplib::Params params;
    httplib::detail::parse_query_text(req.body, params);
    return params;
}

// A missing field and an empty field both come back as "".
std::string field(const httplib::Params& params, const char* name) {
    const auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

std::string cookie(const httplib::Request& req, const std::string& name) {
    const auto header = req.get_header_value("Cookie");
    std::size_t at = 0;
    while (at < header.size()) {
        const auto end = std::min(header.find(';', at), header.size());
        auto pair = std::string_view(header).substr(at, end - at);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        // The name must be followed directly by '='. For "a=1; tarsel_web=xyz" the result is
        // "xyz", while "tarsel_webx=1" does not match. The first matching pair wins.
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=') {
            return std::string(pair.substr(name.size() + 1));
        }
        at = end + 1;
    }
    return {};
}

// Cross-site form posts are refused: a browser that names an origin must name ours.
void require_same_origin(const httplib::Request& req) {
    const auto origin = req.get_header_value("Origin");
    // Without an Origin header, or with "null", the request passes. The origin check applies only
    // when the browser names a real origin.
    if (origin.empty() || origin == "null") return;
    const auto host = req.get_header_value("Host");
    if (origin != "http://" + host && origin != "https://" + host) {
        throw HttpError(403, "This form may only be sent from this site.");
    }
}

// The hidden fields that carry the app's return address and state through a form.
std::string hidden_return(const std::string& redirect, const std::string& state) {
    return "<input type=\"hidden\" name=\"redirect\" value=\"" + escape_html(redirect) +
           "\"><input type=\"hidden\" name=\"state\" value=\"" + escape_html(state) + "\">";
}

// The error paragraph appears only for a non-empty error, and the note about TarselSpace appears
// only when the app is waiting for a token.
std::string login_form(const std::string& redirect, const std::string& state, const std::string& error) {
    return (error.empty() ? "" : "<p class=\"error\">" + escape_html(error) + "</p>") +
           "<form method=\"post\" action=\"/login\">"
           "<label>Email<input name=\"email\" type=\"email\" autocomplete=\"username\" required autofocus></label>"
           "<label>Password<input name=\"password\" type=\"password\" autocomplete=\"current-password\" required></label>" +
           hidden_return(redirect, state) + "<button type=\"submit\">Sign in</button></form>" +
           (redirect.empty() ? "" : "<p>After signing in, TarselSpace opens and connects to this account.</p>");
}

// Failed sign-ins per account: after kMaxFailures within kWindow, that account's sign-in is
// refused until the window has passed, so a password cannot be guessed at hashing speed.
class SignInThrottle {
public:
    static constexpr int kMaxFailures = 5;
    static constexpr std::chrono::minutes kWindow{15};

    // Blocked means 5 or more failures within 15 minutes of the first failure in the current
    // window. For example, failures at minute 0 through minute 2 block the account until minute
    // 15. login does not call failed() while an account is blocked, so the window is not pushed
    // back.
    bool blocked(const std::string& email) {
        std::lock_guard lock(mutex_);
        const auto it = failures_.find(lowered(email));
        return it != failures_.end() && it->second.count >= kMaxFailures &&
               std::chrono::steady_clock::now() - it->second.since < kWindow;
    }
    void failed(const std::string& email) {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        // Once more than 100,000 addresses are tracked, every count is dropped at once. This keeps
        // the map bounded.
        if (failures_.size() > 100'000) failures_.clear();  // bounded, whatever is sent
        auto& entry = failures_[lowered(email)];
        // An entry whose window has passed starts again at zero from now, before this failure is
        // counted.
        if (now - entry.since >= kWindow) entry = {0, now};
        ++entry.count;
    }
    void succeeded(const std::string& email) {
        std::lock_guard lock(mutex_);
        failures_.erase(lowered(email));
    }

private:
    struct Entry {
        int count = 0;
        std::chrono::steady_clock::time_point since;
    };
    // Case is folded byte by byte, so "Ann@host" and "ann@host" share one count.
    static std::string lowered(std::string text) {
        for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> failures_;
};

class WebPages {
public:
    WebPages(Store& store, std::filesystem::path downloads) : store_(store), downloads_(std::move(downloads)) {}

    // Only the app's own link may receive a token, and only with a well-formed state.
    static void check_return(const std::string& redirect, const std::string& state) {
        // Both empty means an ordinary browser sign-in. Any other pair must be exactly the app
        // link with a valid state, so a redirect without a state gets 400.
        if (redirect.empty() && state.empty()) return;
        if (redirect != kAppRedirect) throw HttpError(400, "This sign-in link is not valid: it must return to TarselSpace.");
        if (!valid_state(state)) throw HttpError(400, "This sign-in link is not valid: its state is missing or malformed.");
    }

    void login_page(const httplib::Request& req, httplib::Response& res) {
        const auto redirect = req.get_param_value("redirect");
        const auto state = req.get_param_value("state");
        check_return(redirect, state);
        // A browser that is signed in already connects the app with one click.
        const auto signed_in = store_.authenticate(cookie(req, kWebCookie), {TokenKind::web});
        const std::string shortcut =
            signed_in && !redirect.empty()
                ? "<form method=\"post\" action=\"/login/continue\">" + hidden_return(redirect, state) +
                      "<button type=\"submit\">Continue as " + escape_html(signed_in->email) +
                      "</button></form><p>Or sign in with another account:</p>"
                : "";
        reply_page(res, 200, "Sign in", shortcut + login_form(redirect, state, ""));
    }

    // A posted sign-in form, from this site, with a return address it may use.
    struct SignInForm {
        httplib::Params fields;
        std::string redirect, state;
    };
    static SignInForm read_sign_in_form(const httplib::Request& req) {
        // The origin check comes first, then the size limit and parsing, and then the return
        // check. A refused post is never parsed beyond that point.
        require_same_origin(req);
        SignInForm form{form_of(req), {}, {}};
        form.redirect = field(form.fields, "redirect");
        form.state = field(form.fields, "state");
        check_return(form.redirect, form.state);
        return form;
    }

    void continue_signed_in(const httplib::Request& req, httplib::Response& res) {
        const auto [fields, redirect, state] = read_sign_in_form(req);
        // This route exists only to hand a token to the app, so a form without a return address is
        // refused.
        if (redirect.empty()) throw HttpError(400, "This sign-in link is not valid: it must return to TarselSpace.");
        const auto user = browser_user(req, res);
        // When the cookie does not authenticate, browser_user has already set a redirect to
        // /login.
        if (user) hand_token_to_app(res, *user, state);
    }

    void login(const httplib::Request& req, httplib::Response& res) {
        const auto [form, redirect, state] = read_sign_in_form(req);
        const auto email = field(form, "email");
        // A blocked account is refused before its password is checked, with 429 and the form shown
        // again.
        if (throttle_.blocked(email)) {
            return reply_page(res, 429, "Sign in",
                              login_form(redirect, state, "Too many failed attempts. Try again in 15 minutes."));
        }
        const auto user = store_.sign_in(email, field(form, "password"));
        if (!user) {
            throttle_.failed(email);
            return reply_page(res, 401, "Sign in", login_form(redirect, state, "Wrong email or password."));
        }
        throttle_.succeeded(email);

        // The browser session token goes into the cookie. Max-Age 2592000 is 30 × 86400 seconds,
        // which is 30 days.
        const auto web = store_.issue_token(user->id, TokenKind::web, "browser");
        // Behind the TLS proxy the browser must never send the session over plain HTTP.
        const bool https = req.get_header_value("X-Forwarded-Proto") == "https";
        res.set_header("Set-Cookie", std::string(kWebCookie) + "=" + web.token +
                                         "; Path=/; HttpOnly; SameSite=Strict; Max-Age=2592000" +
                                         (https ? "; Secure" : ""));
        if (redirect.empty()) {
            res.status = 303;
            res.set_header("Location", "/settings");
            return;
        }
        hand_token_to_app(res, *user, state);
    }

    // A new app session for `user`, sent to the app's own link with the app's state.
    void hand_token_to_app(httplib::Response& res, const User& user, const std::string& state) {
        const auto session = store_.issue_token(user.id, TokenKind::session, "TarselSpace app");
        const std::string link = std::string(kAppRedirect) + "?token=" + percent_encode(session.token) +
                                 "&state=" + percent_encode(state);
        reply_page(res, 303, "Signed in",
                   "<p>Returning to TarselSpace… If nothing happens, <a href=\"" + escape_html(link) +
                       "\">open TarselSpace</a>.</p>");
        // The 303 with this Location sends the browser on to the app. The link in the page body is
        // there for a browser that does not follow it.
        res.set_header("Location", link);
    }

    void logout(const httplib::Request& req, httplib::Response& res) {
        require_same_origin(req);
        const auto token = cookie(req, kWebCookie);
        // The token is revoked on the server as well as cleared in the browser. Max-Age=0 below
        // removes the cookie.
        if (!token.empty()) store_.revoke_token_value(token);
        res.set_header("Set-Cookie", std::string(kWebCookie) + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
        res.status = 303;
        res.set_header("Location", "/login");
    }

    // On failure this sets a 303 to /login and returns nullopt. Callers must then return without
    // writing a reply of their own.
    std::optional<User> browser_user(const httplib::Request& req, httplib::Response& res) {
        auto user = store_.authenticate(cookie(req, kWebCookie), {TokenKind::web});
        if (!user) {
            res.status = 303;
            res.set_header("Location", "/login");
        }
        return user;
    }

    void settings(const httplib::Request& req, httplib::Response& res, const std::string& notice = {}) {
        const auto user = browser_user(req, res);
        if (!user) return;
        std::string rows;
        for (const auto& token : store_.tokens(user->id)) {
            // Browser session tokens and revoked tokens are left out of the list. Only API keys
            // and app sign-ins are shown, each with a form that posts its id to revoke it.
            if (token.revoked || token.kind == TokenKind::web) continue;
            rows += "<tr><td>" + escape_html(token.kind == TokenKind::api ? "API key" : "App sign-in") +
                    "</td><td>" + escape_html(token.name) + "</td><td>" + escape_html(token.created_at) +
                    "</td><td><form method=\"post\" action=\"/settings/revoke\"><input type=\"hidden\" "
                    "name=\"id\" value=\"" + std::to_string(token.id) +
                    "\"><button>Revoke</button></form></td></tr>";
        }
        // notice is inserted unescaped, so callers pass ready-made HTML.
        reply_page(res, 200, "Account",
                   notice + "<p>Signed in as <b>" + escape_html(user->email) + "</b> · plan <b>" +
                       escape_html(user->plan) + "</b> · credits <b>" + escape_html(format_credits(user->credits)) +
                       "</b></p><h2>Keys and sign-ins</h2><table>" +
                       (rows.empty() ? "<tr><td>None yet.</td></tr>" : rows) +
                       "</table><h2>New API key</h2><form method=\"post\" action=\"/settings/keys\">"
                       "<label>Name<input name=\"name\" maxlength=\"100\" required></label>"
                       "<button>Create key</button></form>"
                       "<form method=\"post\" action=\"/logout\"><p><button>Sign out</button></p></form>");
    }

    void create_key(const httplib::Request& req, httplib::Response& res) {
        require_same_origin(req);
        const auto user = browser_user(req, res);
        if (!user) return;
        // The name is cut to 100 bytes, and an empty name becomes "API key".
        auto name = field(form_of(req), "name").substr(0, 100);
        if (name.empty()) name = "API key";
        const auto issued = store_.issue_token(user->id, TokenKind::api, name);
        // The new key appears only in this reply, which is the settings page rendered with the key
        // as its notice.
        settings(req, res,
                 "<p>Your new key (shown only now; paste it into TarselSpace under Settings → Platform "
                 "Connection):</p><p><code>" + escape_html(issued.token) + "</code></p>");
    }

    void revoke(const httplib::Request& req, httplib::Response& res) {
        require_same_origin(req);
        const auto user = browser_user(req, res);
        if (!user) return;
        const auto id = field(form_of(req), "id");
        char* end = nullptr;
        const long long token_id = std::strtoll(id.c_str(), &end, 10);
        // The whole field must be a number: an empty id or "12abc" gets 404. A key that
        // revoke_token, given the id and the signed-in user's id, does not revoke also gets 404.
        if (id.empty() || *end != '\0' || !store_.revoke_token(token_id, user->id)) {
            throw HttpError(404, "No such key.");
        }
        res.status = 303;
        res.set_header("Location", "/settings");
    }

    void download_page(const httplib::Request&, httplib::Response& res) {
        std::string items;
        std::error_code ec;
        std::vector<std::string> names;
        // With the error_code overload, a missing or unreadable folder gives an empty list instead
        // of an exception, and the page then says that nothing is published. Signature files with
        // plain names are listed like any other file.
        for (const auto& entry : std::filesystem::directory_iterator(downloads_, ec)) {
            const auto name = entry.path().filename().string();
            if (entry.is_regular_file() && safe_name(name)) names.push_back(name);
        }
        // The list is sorted by byte value, so it comes out the same on every request.
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            items += "<li><a href=\"/download/" + percent_encode(name) + "\">" + escape_html(name) + "</a></li>";
        }
        reply_page(res, 200, "Download",
                   "<p>TarselSpace and the TarselVoice dictation app.</p>" +
                       (items.empty() ? std::string("<p>No downloads are published on this server yet.</p>")
                                      : "<ul>" + items + "</ul>"));
    }

    void download_file(const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        if (!safe_name(name)) throw HttpError(404, "No such download.");
        const auto path = downloads_ / name;
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        // Anything that is not an existing regular file gets the same 404 as a refused name.
        if (ec || !std::filesystem::is_regular_file(path)) throw HttpError(404, "No such download.");
        // The stream is shared with the provider lambda, so it stays open for as long as the
        // response keeps sending.
        auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
        res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
        res.set_content_provider(size, "application/octet-stream",
                                 [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     // Each call reads at most 65536 bytes (64 << 10) from the
                                     // requested offset. A read that gets nothing, or a failed
                                     // sink write, returns false and ends the transfer.
                                     std::string chunk(std::min<std::size_t>(length, 64 << 10), '\0');
                                     file->seekg(static_cast<std::streamoff>(offset));
                                     file->read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                                     const auto got = static_cast<std::size_t>(file->gcount());
                                     return got > 0 && sink.write(chunk.data(), got);
                                 });
    }

private:
    static std::string format_credits(double credits) {
        std::ostringstream out;
        // The stream's default formatting gives six significant digits, so 12.5 prints as "12.5"
        // and 1234567.0 prints as "1.23457e+06".
        out << credits;
        return out.str();
    }

    // A plain file name: no path, no hidden file, nothing a shell or a header could misread.
    static bool safe_name(const std::string& name) {
        // These are the same rules as safe_segment in the update feed, but they allow up to 200
        // characters.
        return !name.empty() && name.size() <= 200 && name.front() != '.' &&
               std::all_of(name.begin(), name.end(), [](unsigned char c) {
                   return std::isalnum(c) || c == '.' || c == '-' || c == '_';
               });
    }

    Store& store_;
    std::filesystem::path downloads_;
    SignInThrottle throttle_;
};

}  // namespace

void add_web_pages(Router& router, Store& store, const std::filesystem::path& downloads) {
    // Every route shares one WebPages object, so one sign-in throttle sees every sign-in. The
    // handlers' captures keep that object alive.
    auto pages = std::make_shared<WebPages>(store, downloads);
    router.route("/login", {
        {"GET", [pages](const auto& req, auto& res) { pages->login_page(req, res); }},
        {"POST", [pages](const auto& req, auto& res) { pages->login(req, res); }},
    });
    router.route("/login/continue", {{"POST", [pages](const auto& req, auto& res) { pages->continue_signed_in(req, res); }}});
    router.route("/logout", {{"POST", [pages](const auto& req, auto& res) { pages->logout(req, res); }}});
    router.route("/settings", {{"GET", [pages](const auto& req, auto& res) { pages->settings(req, res); }}});
    router.route("/settings/keys", {{"POST", [pages](const auto& req, auto& res) { pages->create_key(req, res); }}});
    router.route("/settings/revoke", {{"POST", [pages](const auto& req, auto& res) { pages->revoke(req, res); }}});
    router.route("/download", {{"GET", [pages](const auto& req, auto& res) { pages->download_page(req, res); }}});
    // The capture is a single path segment. download_file still checks it with safe_name before
    // touching the folder.
    router.route(R"(/download/([^/]+))", {{"GET", [pages](const auto& req, auto& res) { pages->download_file(req, res); }}});
}

}  // namespace tarsel::platform
