/*
 * Parses and runs the tarsel-platform command line. run_cli picks serve, user or key by the first
 * word; each builds an Options from the remaining words with the option names it allows, checks
 * the values with the parsers here, then opens a Store or starts a Service on the given data
 * folder. Bad arguments throw UsageError, which run_cli turns into exit status 2 with a pointer to
 * --help; any other std::exception becomes status 1.
 */
#include "cli.hpp"

#include <charconv>
#include <cmath>
#include <iostream>
#include <map>
#include <optional>

#include "service.hpp"

namespace tarsel::platform {
namespace {

// Printed verbatim by help; the option names here have to match the lists given to Options in each
// command.
constexpr const char* kUsage = R"(usage: tarsel-platform <command> [options]

Commands:
  serve --data DIR [--listen HOST:PORT] [--upstream NAME=URL]... [--credits-per-call N]
        [--threads N] [--updates DIR] [--downloads DIR] [--quiet]
      Run the service. --listen defaults to 127.0.0.1:8480. NAME is one of anthropic, openai,
      google, groq, openrouter, osric (the house model) or transcribe; URL is the base address
      of a compatible API (for osric and transcribe, an OpenAI-compatible one ending in /v1).
      The server's own provider keys come from TARSEL_HOUSE_KEY_<NAME> environment variables.
  user add --data DIR --email EMAIL [--plan NAME] [--credits N]
      Create a local account; the password is read from the first line of standard input.
  user credits --data DIR --email EMAIL --set N
      Set an account's credits.
  key create --data DIR --email EMAIL [--name NAME]
      Create an API key for the account and print it (it is shown only this once).
  key list --data DIR [--email EMAIL]
      List keys and app sign-ins (never the keys themselves).
  key revoke --data DIR --id N
      Revoke a key or sign-in by its number from "key list".
  help, --help
      Show this text.
)";

// A separate type so run_cli can tell bad arguments (status 2) from failures while running (status
// 1).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Options after the command words: "--name value" pairs, repeatable ones collected in order.
class Options {
public:
    // Flags store an empty string; a valued option takes the next word, which must not begin with
    // "--", so "--data --quiet" fails with "--data needs a value". Any word in neither list,
    // including a stray positional one, is rejected. Example: "--data d --quiet" gives {--data:
    // [d], --quiet: [""]}.
    Options(const std::vector<std::string>& args, std::size_t from,
            std::initializer_list<std::string_view> valued, std::initializer_list<std::string_view> flags = {}) {
        for (std::size_t i = from; i < args.size(); ++i) {
            const std::string& arg = args[i];
            if (std::find(flags.begin(), flags.end(), arg) != flags.end()) {
                values_[arg].push_back("");
                continue;
            }
            if (std::find(valued.begin(), valued.end(), arg) == valued.end()) {
                throw UsageError(arg.rfind("--", 0) == 0 ? "unknown option " + arg : "unexpected argument " + arg);
            }
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) throw UsageError(arg + " needs a value");
            values_[arg].push_back(args[++i]);
        }
    }

    // Absent gives nullopt and a repeated option throws, so single-valued options cannot be given
    // twice; for a flag the value is "".
    std::optional<std::string> get(const std::string& name) const {
        const auto it = values_.find(name);
        if (it == values_.end()) return std::nullopt;
        if (it->second.size() > 1) throw UsageError(name + " is given more than once");
        return it->second.front();
    }
    // An empty value counts as missing too, so --data "" is refused.
    std::string need(const std::string& name) const {
        auto value = get(name);
        if (!value || value->empty()) throw UsageError(name + " is required");
        return *value;
    }
    // Every value in the order given, for repeatable options such as --upstream.
    std::vector<std::string> all(const std::string& name) const {
        const auto it = values_.find(name);
        return it == values_.end() ? std::vector<std::string>{} : it->second;
    }
    bool has(const std::string& name) const { return values_.count(name) > 0; }

private:
    // Each name maps to all its values in order; std::less<> allows lookup without building a
    // std::string key.
    std::map<std::string, std::vector<std::string>, std::less<>> values_;
};

// from_chars must consume the whole text, so "80x" and " 80" fail, as do values outside [min,
// max], e.g. "-1" when min is 0.
long whole_number(const std::string& text, const std::string& what, long min, long max) {
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
        throw UsageError(what + " must be a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ", not " + text);
    }
    return value;
}

// Also refuses infinity and NaN, which from_chars accepts as text, along with negatives and values
// above 1e12.
double amount(const std::string& text, const std::string& what) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 0 || value > 1e12) {
        throw UsageError(what + " must be a number of at least 0, not " + text);
    }
    return value;
}

// Only a shape check: printable ASCII without spaces, at most 254 bytes, and an '@' that is
// neither first nor last, so "a@b" passes and "@b" fails.
std::string email_of(const Options& options) {
    const auto email = options.need("--email");
    const bool plain = std::all_of(email.begin(), email.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f; });
    const auto at = email.find('@');
    if (!plain || email.size() > 254 || at == std::string::npos || at == 0 || at + 1 == email.size()) {
        throw UsageError("--email must be an email address, not " + email);
    }
    return email;
}

// Splits at the last colon so "[::1]:8480" gives host "[::1]", whose brackets are then stripped to
// "::1"; a leading colon, as in ":8480", is refused. Port 0 is accepted, and serve prints the port
// start() returns.
void parse_listen(const std::string& listen, ServiceConfig& config) {
    const auto colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) throw UsageError("--listen must be HOST:PORT, not " + listen);
    config.host = listen.substr(0, colon);
    if (config.host.size() > 2 && config.host.front() == '[' && config.host.back() == ']') {
        config.host = config.host.substr(1, config.host.size() - 2);
    }
    config.port = static_cast<int>(whole_number(listen.substr(colon + 1), "the port of --listen", 0, 65535));
}

void parse_upstream(const std::string& spec, ProxyConfig& proxy) {
    const auto equals = spec.find('=');
    const std::string name = spec.substr(0, equals);
    if (equals == std::string::npos || !is_upstream_name(name)) {
        throw UsageError("--upstream must be NAME=URL with NAME one of anthropic, openai, google, groq, "
                         "openrouter, osric, transcribe; not " + spec);
    }
    std::string url = spec.substr(equals + 1);
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
        throw UsageError("the address of --upstream " + name + " must start with http:// or https://");
    }
    while (!url.empty() && url.back() == '/') url.pop_back();
    proxy.bases[name] = url;
}

std::filesystem::path data_of(const Options& options) { return options.need("--data"); }

// Every option is checked before the service starts; house keys from the environment are read
// after the upstreams are set.
int serve(const std::vector<std::string>& args, CliIo& io) {
    const Options options(args, 1,
                          {"--data", "--listen", "--upstream", "--credits-per-call", "--threads", "--updates", "--downloads"},
                          {"--quiet"});
    ServiceConfig config;
    config.data = data_of(options);
    parse_listen(options.get("--listen").value_or("127.0.0.1:8480"), config);
    for (const auto& upstream : options.all("--upstream")) parse_upstream(upstream, config.proxy);
    if (auto credits = options.get("--credits-per-call")) config.proxy.credits_per_call = amount(*credits, "--credits-per-call");
    // Limited to 1 through 1024 threads.
    if (auto threads = options.get("--threads")) config.threads = static_cast<int>(whole_number(*threads, "--threads", 1, 1024));
    if (auto updates = options.get("--updates")) config.updates = *updates;
    if (auto downloads = options.get("--downloads")) config.downloads = *downloads;
    config.access_log = !options.has("--quiet");
    read_house_keys(config.proxy);

    Service service(config);
    // The printed port is the one start() returns, not necessarily the one asked for.
    const int port = service.start();
    io.out << "tarsel-platform listening on http://" << config.host << ":" << port << std::endl;
    // Blocks until the caller's stop condition, then stops the service before returning 0.
    io.serve_until_stopped(service);
    service.stop();
    return 0;
}

// All options are checked before standard input is read, so a bad option fails without consuming
// the password.
int user_command(const std::vector<std::string>& args, CliIo& io) {
    const std::string action = args.size() > 1 ? args[1] : "";
    if (action == "add") {
        const Options options(args, 2, {"--data", "--email", "--plan", "--credits"});
        const auto email = email_of(options);
        const auto plan = options.get("--plan").value_or("self-hosted");
        const double credits = amount(options.get("--credits").value_or("0"), "--credits");
        const auto data = data_of(options);
        std::string password;
        std::getline(io.in, password);
        // Drops a trailing CR so a password piped with CRLF line endings matches the one typed
        // later; the 8-character minimum counts bytes.
        if (!password.empty() && password.back() == '\r') password.pop_back();
        if (password.size() < 8) throw UsageError("the password (first line of standard input) must have at least 8 characters");
        Store store(data);
        store.add_user(email, password, plan, credits);
        io.out << "added " << email << "\n";
        return 0;
    }
    if (action == "credits") {
        const Options options(args, 2, {"--data", "--email", "--set"});
        const auto email = email_of(options);
        const double credits = amount(options.need("--set"), "--set");
        Store store(data_of(options));
        const auto user = store.user_by_email(email);
        if (!user) throw StoreError("no user has the email " + email);
        store.set_credits(user->id, credits);
        io.out << email << " now has " << credits << " credits\n";
        return 0;
    }
    throw UsageError(action.empty() ? "user needs an action: add or credits" : "unknown user action " + action);
}

int key_command(const std::vector<std::string>& args, CliIo& io) {
    const std::string action = args.size() > 1 ? args[1] : "";
    if (action == "create") {
        const Options options(args, 2, {"--data", "--email", "--name"});
        const auto email = email_of(options);
        const auto name = options.get("--name").value_or("API key");
        Store store(data_of(options));
        const auto user = store.user_by_email(email);
        if (!user) throw StoreError("no user has the email " + email);
        io.out << store.issue_token(user->id, TokenKind::api, name).token << "\n";
        return 0;
    }
    if (action == "list") {
        const Options options(args, 2, {"--data", "--email"});
        // Without --email, only stays empty and every account's tokens are listed.
        std::optional<UserId> only;
        Store store(data_of(options));
        if (options.has("--email")) {
            const auto email = email_of(options);
            const auto user = store.user_by_email(email);
            if (!user) throw StoreError("no user has the email " + email);
            only = user->id;
        }
        for (const auto& token : store.tokens(only)) {
            // TokenKind::api prints as api-key and session as app; any other kind prints as
            // browser.
            const char* kind = token.kind == TokenKind::api ? "api-key" : token.kind == TokenKind::session ? "app" : "browser";
            io.out << token.id << "\t" << token.email << "\t" << kind << "\t" << token.name << "\t" << token.created_at
                   << (token.revoked ? "\trevoked" : "") << "\n";
        }
        return 0;
    }
    if (action == "revoke") {
        const Options options(args, 2, {"--data", "--id"});
        // Numbers run from 1 to the largest long; a number matching no live key raises StoreError,
        // so the exit status is 1, not 2.
        const long id = whole_number(options.need("--id"), "--id", 1, std::numeric_limits<long>::max());
        Store store(data_of(options));
        if (!store.revoke_token(id, std::nullopt)) throw StoreError("no live key has the number " + std::to_string(id));
        io.out << "revoked " << id << "\n";
        return 0;
    }
    throw UsageError(action.empty() ? "key needs an action: create, list or revoke" : "unknown key action " + action);
}

}  // namespace

// No arguments gives the usage error "a command is required"; help also answers to --help and -h.
int run_cli(const std::vector<std::string>& args, CliIo& io) {
    const std::string command = args.empty() ? "" : args[0];
    try {
        if (command == "help" || command == "--help" || command == "-h") {
            io.out << kUsage;
            return 0;
        }
        if (command == "serve") return serve(args, io);
        if (command == "user") return user_command(args, io);
        if (command == "key") return key_command(args, io);
        throw UsageError(command.empty() ? "a command is required" : "unknown command " + command);
    } catch (const UsageError& e) {
        io.err << "tarsel-platform: " << e.what() << " (see tarsel-platform --help)\n";
        return 2;
    } catch (const std::exception& e) {
        io.err << "tarsel-platform: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace tarsel::platform
