/*
 * Implements the self-update commands on top of the version, signature, HTTP and install helpers,
 * with one shared UpdaterState guarded by its mutex. `check` asks the platform service for a newer
 * signed release and files it as an Offer under a fresh rid. `download` fetches that offer's
 * package beside the installation, reports throttled progress events and records the file only
 * after its signature verifies. `install` checks the file once more, switches the installation to
 * it and forgets the offer. Calls must come in that order for a given rid, and
 * `register_updater_plugin` must run first because progress events go through the stored context.
 */
#include "plugins/updater_plugin.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>

#include "platform/process_self.hpp"
#include "plugins/process_plugin.hpp"
#include "plugins/release_stamp.hpp"
#include "plugins/updater_http.hpp"
#include "plugins/updater_install.hpp"
#include "plugins/updater_signature.hpp"
#include "plugins/updater_version.hpp"
#include "shell/command_error.hpp"
#include "shell/content_policy.hpp"

namespace tarsel::plugins {
namespace fs = std::filesystem;
namespace {

using shell::CommandError;
using shell::Json;

#if defined(__x86_64__)
// Chosen when compiling and placed in the update path, so the service is asked for packages of
// this build's architecture.
constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kArch = "aarch64";
#elif defined(__i386__)
constexpr const char* kArch = "i686";
#else
constexpr const char* kArch = "unknown";
#endif

constexpr long kCheckTimeoutSeconds = 30;
// Chunks that arrive within this interval of the last event are summed, not sent singly: ten 8 KiB
// chunks in 50 ms become one event with chunkLength 81920.
constexpr auto kProgressInterval = std::chrono::milliseconds(50);

struct Offer {
    std::string version;
    std::string url;
    // Holds the whole signature file text after `signature_file_text`, so `verify_file` can read
    // it directly at download and again at install.
    std::string signature;         // the signature file's text
    std::optional<fs::path> file;  // downloaded and verified
    // Set while `install` runs so a second install of the same rid is refused instead of unpacking
    // twice.
    bool installing = false;
};

struct UpdaterState {
    PluginContext* context = nullptr;
    std::mutex lock;
    std::map<std::int64_t, Offer> offers;
    // Starts at 1, matching the lowest rid that `rid_of` accepts.
    std::int64_t next_rid = 1;
};

UpdaterState g_updater;

Installation this_installation() {
    const auto exe = platform::own_executable();
    // Without a known executable this is a default Installation, whose kind is NotInstalled, so
    // callers refuse to update.
    if (!exe) return {};
    std::error_code ec;
    const fs::path resolved = fs::canonical(*exe, ec);
    // When the links cannot be resolved, the unresolved path is tried rather than failing.
    return locate_installation(ec ? fs::path(*exe) : resolved);
}

MinisignPublicKey trusted_key() {
    const std::string setting = updater_public_key();
    // An empty key setting means nothing could ever be verified, so every updater command stops
    // here.
    if (setting.empty()) throw CommandError("The updater is not configured in this build.");
    try {
        return parse_public_key(setting);
    } catch (const SignatureError& e) {
        throw CommandError(std::string("The updater is not configured in this build: ") + e.what() +
                           ".");
    }
}

// The package address from the reply: absolute, or a path on the platform origin.
std::string package_url(const std::string& url) {
    if (url.starts_with("https://") || url.starts_with("http://")) return url;
    // A leading "//" is refused because it names another host, not a path on the platform origin;
    // "/pkg/a.tar.gz" becomes the origin followed by that path.
    if (url.starts_with("/") && !url.starts_with("//")) return shell::platform_origin() + url;
    throw CommandError("The update reply names no package address.");
}

Json check() {
    trusted_key();  // a build without a key offers nothing it could not verify
    const Installation installation = this_installation();
    if (installation.kind != InstallKind::UserLocal)
        throw CommandError(cannot_update_reason(installation.kind));
    const std::string current = release_version();
    HttpReply reply;
    try {
        reply = http_get(shell::platform_origin() + update_path(current), kCheckTimeoutSeconds);
    } catch (const std::exception& e) {
        throw CommandError(std::string("Could not reach the update service: ") + e.what());
    }
    // Status 204 means no update, which the page receives as null.
    if (reply.status == 204) return nullptr;
    if (reply.status != 200)
        throw CommandError("The update service answered with HTTP status " +
                           std::to_string(reply.status) + ".");
    // Parsed without throwing: a malformed body is not an object, so every field below comes back
    // empty and the reply is refused as unsigned.
    const Json body = Json::parse(reply.body, nullptr, false);
    const auto text = [&body](const char* name) -> std::optional<std::string> {
        if (!body.is_object() || !body.contains(name) || !body[name].is_string())
            return std::nullopt;
        return body[name].get<std::string>();
    };
    const auto version = text("version"), url = text("url"), signature = text("signature");
    if (!version || !url || !signature || signature->empty())
        throw CommandError("The update service's reply is not a signed update.");
    // Never go back: an old signed release offered again is not an update.
    if (!is_newer_version(*version, current)) return nullptr;
    Offer offer{*version, package_url(*url), "", std::nullopt, false};
    try {
        offer.signature = signature_file_text(*signature);
    } catch (const SignatureError& e) {
        throw CommandError(std::string("The update's signature is unusable: ") + e.what() + ".");
    }
    // Each check files a new offer under a new rid, and earlier offers stay in the map until
    // installed.
    std::lock_guard lock(g_updater.lock);
    const std::int64_t rid = g_updater.next_rid++;
    g_updater.offers[rid] = offer;
    Json result{
        {"rid", rid}, {"currentVersion", current}, {"version", *version}, {"rawJson", body}};
    // The optional "pub_date" and "notes" fields become JSON null when they are missing or not
    // strings.
    result["date"] = text("pub_date") ? Json(*text("pub_date")) : Json();
    result["body"] = text("notes") ? Json(*text("notes")) : Json();
    return result;
}

// The caller must hold g_updater.lock; the returned reference points into the map and is only
// valid while the offer is there.
Offer& offer_of(std::int64_t rid) {
    const auto found = g_updater.offers.find(rid);
    if (found == g_updater.offers.end())
        throw CommandError("This update is no longer on offer; check again.");
    return found->second;
}

void emit_progress(std::int64_t rid, const char* event, Json data) {
    g_updater.context->events.emit(kDownloadProgressEvent,
                                   Json{{"rid", rid}, {"event", event}, {"data", std::move(data)}});
}

// Downloads the offer's package beside the installation and keeps it only when its
// signature is good.
void download(std::int64_t rid) {
    const MinisignPublicKey key = trusted_key();
    const Installation installation = this_installation();
    if (installation.kind != InstallKind::UserLocal)
        throw CommandError(cannot_update_reason(installation.kind));
    // A copy taken under the lock, so the download and verification below run without holding it.
    Offer offer;
    {
        std::lock_guard lock(g_updater.lock);
        offer = offer_of(rid);
    }
    // The process id and rid in the name keep downloads from different processes or offers from
    // writing the same file.
    const fs::path file = installation.root / (".download-" + std::to_string(::getpid()) + "-" +
                                               std::to_string(rid) + ".tar.gz");
    auto last = std::chrono::steady_clock::now();
    std::uint64_t pending = 0;
    try {
        http_download(offer.url, file,
                      {[rid](std::optional<std::uint64_t> total) {
                           emit_progress(rid, "Started",
                                         Json{{"contentLength", total ? Json(*total) : Json()}});
                       },
                       [rid, &last, &pending](std::uint64_t chunk) {
                           pending += chunk;
                           const auto now = std::chrono::steady_clock::now();
                           if (now - last < kProgressInterval) return;
                           last = now;
                           emit_progress(rid, "Progress", Json{{"chunkLength", pending}});
                           pending = 0;
                       }});
        // Sends whatever the throttle held back, so the chunkLength values add up to every byte
        // received.
        if (pending > 0) emit_progress(rid, "Progress", Json{{"chunkLength", pending}});
    } catch (const std::exception& e) {
        std::error_code ec;
        // A partial or failed download is removed so no unverified file is left in the
        // installation folder.
        fs::remove(file, ec);
        throw CommandError(std::string("The update could not be downloaded: ") + e.what() + ".");
    }
    try {
        verify_file(key, offer.signature, file);
    } catch (const SignatureError& e) {
        std::error_code ec;
        fs::remove(file, ec);
        std::fprintf(stderr, "[updater] refused the package of %s: %s\n", offer.version.c_str(),
                     e.what());
        throw CommandError(std::string("The update was refused: ") + e.what() + ".");
    }
    emit_progress(rid, "Finished", nullptr);
    std::lock_guard lock(g_updater.lock);
    // Looked up again because the offer may have been installed and removed while the lock was
    // released.
    Offer& kept = offer_of(rid);
    // A repeated download of the same rid writes the same path, so only an earlier file at a
    // different path is deleted.
    if (kept.file && *kept.file != file) {
        std::error_code ec;
        fs::remove(*kept.file, ec);
    }
    kept.file = file;
}

void install(std::int64_t rid) {
    const MinisignPublicKey key = trusted_key();
    Offer offer;
    {
        std::lock_guard lock(g_updater.lock);
        Offer& kept = offer_of(rid);
        if (!kept.file) throw CommandError("The update has not been downloaded yet.");
        if (kept.installing) throw CommandError("The update is being installed already.");
        // Marked under the same lock that checks it, so two concurrent installs cannot both pass
        // the test.
        kept.installing = true;
        offer = kept;
    }
    // Removes the offer and its file; it runs after success and after either caught error, so a
    // failed rid must be offered again by a new check.
    const auto done = [rid] {
        std::lock_guard lock(g_updater.lock);
        if (const auto found = g_updater.offers.find(rid); found != g_updater.offers.end()) {
            std::error_code ec;
            if (found->second.file) fs::remove(*found->second.file, ec);
            g_updater.offers.erase(found);
        }
    };
    try {
        // Checked again right before it is unpacked: the file sat on disk since.
        verify_file(key, offer.signature, *offer.file);
        // The installation is looked up again here rather than taken from the download step.
        const fs::path program = install_version(this_installation(), *offer.file, offer.version);
        // A later restart launches the new version's program through the `current` link.
        set_restart_program(program.string());
        std::fprintf(stderr, "[updater] installed %s; a restart starts %s\n", offer.version.c_str(),
                     program.c_str());
    } catch (const SignatureError& e) {
        done();
        throw CommandError(std::string("The update was refused: ") + e.what() + ".");
    } catch (const InstallError& e) {
        done();
        throw CommandError(std::string("The update could not be installed: ") + e.what() + ".");
    }
    done();
}

// The rid is read from the arguments when the command is registered for work, before the closure
// runs.
std::int64_t rid_of(shell::ArgReader& args) { return args.integer("rid", 1, INT64_MAX); }

}  // namespace

void register_updater_plugin(shell::CommandRegistry& registry, PluginContext& context) {
    // Stored before any command can run, since `emit_progress` dereferences it.
    g_updater.context = &context;
    registry.add("plugin:updater|check", shell::CommandKind::Blocking,
                 [](shell::ArgReader&) -> shell::CommandWork {
                     return []() -> shell::CommandResult { return check(); };
                 });
    registry.add("plugin:updater|download", shell::CommandKind::Blocking,
                 [](shell::ArgReader& args) -> shell::CommandWork {
                     return [rid = rid_of(args)]() -> shell::CommandResult {
                         download(rid);
                         return Json();
                     };
                 });
    registry.add("plugin:updater|install", shell::CommandKind::Blocking,
                 [](shell::ArgReader& args) -> shell::CommandWork {
                     return [rid = rid_of(args)]() -> shell::CommandResult {
                         install(rid);
                         return Json();
                     };
                 });
    registry.add("plugin:updater|download_and_install", shell::CommandKind::Blocking,
                 [](shell::ArgReader& args) -> shell::CommandWork {
                     return [rid = rid_of(args)]() -> shell::CommandResult {
                         // Runs download then install in sequence; if the download throws, nothing
                         // is installed.
                         download(rid);
                         install(rid);
                         return Json();
                     };
                 });
}

// For an x86_64 build at version 1.4.0 this gives "/api/updates/linux/x86_64/1.4.0".
std::string update_path(const std::string& current_version) {
    return std::string("/api/updates/linux/") + kArch + "/" + current_version;
}

}  // namespace tarsel::plugins
