/*
 * Serves the update check at /api/updates/<target>/<arch>/<current>. It reads
 * "<target>-<arch>.json" from the manifests folder. When that manifest has no signature or an
 * empty one, it fills the signature from the ".minisig" file beside the download that the
 * manifest's url names. It answers 204 unless the manifest's version parses and is newer than the
 * caller's. parse_version turns both versions into lists of numbers, and std::vector's operator<
 * compares those lists element by element, so {1,2,0} < {1,10,0}.
 */
#include "update_feed.hpp"

#include <sodium.h>

#include <charconv>
#include <fstream>
#include <sstream>

#include "http_json.hpp"
#include "routes.hpp"

namespace tarsel::platform {
namespace {

// Path segments name a file: letters, digits, dot, dash, underscore, never ".." or hidden.
bool safe_segment(const std::string& text) {
    // Accepts 1 to 64 characters with no leading dot. Because '/' and '\\' are refused and ".."
    // starts with a dot, a passing segment can only name an entry directly inside its folder.
    return !text.empty() && text.size() <= 64 && text.front() != '.' &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '.' || c == '-' || c == '_';
           });
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A missing or unreadable file gives "", and callers treat that the same as an empty file.
    if (!file) return "";
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The signature published beside a package on the download page, as a manifest carries it
// (the signature file, base64-encoded); empty when there is none.
std::string published_signature(const Json& manifest, const std::filesystem::path& downloads) {
    // Only a manifest whose url is a string can point at a signature file.
    if (!manifest.is_object() || !manifest.contains("url") || !manifest["url"].is_string()) return "";
    const std::string url = manifest["url"];
    constexpr std::string_view kPrefix = "/download/";
    // Only links to this service's own download route are followed. For example
    // "/download/app-1.2.3.dmg" yields the name "app-1.2.3.dmg" and the file
    // "app-1.2.3.dmg.minisig".
    if (!url.starts_with(kPrefix)) return "";
    const std::string name = url.substr(kPrefix.size());
    if (!safe_segment(name)) return "";
    const std::string file = read_file(downloads / (name + ".minisig"));
    // An empty signature file or one over 4096 bytes counts as no signature.
    if (file.empty() || file.size() > 4096) return "";
    // sodium_base64_encoded_len counts the terminating NUL as well, so the buffer is one byte
    // longer than the text.
    std::string encoded(sodium_base64_encoded_len(file.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    encoded.resize(encoded.size() - 1);  // the terminating NUL
    return encoded;
}

}  // namespace

std::optional<std::vector<long>> parse_version(std::string_view text) {
    // "v1.4.10-beta+7" loses its "v" here, and the next line cuts it at the first '-' or '+',
    // leaving "1.4.10". When neither is present, find gives npos and the whole text stays.
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
    text = text.substr(0, std::min(text.find('-'), text.find('+')));
    std::vector<long> parts;
    while (true) {
        long part = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), part);
        // Fails on an empty or non-numeric piece, such as "" or "1..2" or the end of "1.", and on
        // a ninth piece, because at most 8 are kept.
        if (ec != std::errc() || part < 0 || parts.size() >= 8) return std::nullopt;
        parts.push_back(part);
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        if (text.empty()) {
            // The padding lets "1.2" and "1.2.0" compare as equal when the feed decides whether a
            // version is newer.
            parts.resize(std::max<std::size_t>(parts.size(), 3), 0);  // "1.2" is "1.2.0"
            return parts;
        }
        // Anything but a dot after a number, such as "1.2a", fails.
        if (text.front() != '.') return std::nullopt;
        text.remove_prefix(1);
    }
}

void add_update_feed(Router& router, const std::filesystem::path& manifests, const std::filesystem::path& downloads) {
    router.route(R"(/api/updates/([^/]+)/([^/]+)/([^/]+))", {
        {"GET", [manifests, downloads](const httplib::Request& req, httplib::Response& res) {
             // The three captures come from the route pattern, so none of them contains '/'. Only
             // target and arch become part of a file name; current is only parsed.
             const std::string target = req.matches[1], arch = req.matches[2], current = req.matches[3];
             if (!safe_segment(target) || !safe_segment(arch)) throw HttpError(400, "Unknown target or architecture.");
             const auto current_version = parse_version(current);
             if (!current_version) throw HttpError(400, "The current version must look like 1.2.3.");

             const auto path = manifests / (target + "-" + arch + ".json");
             if (!std::filesystem::exists(path)) {
                 res.status = 204;  // nothing published for this platform: no update
                 return;
             }
             // Parsing runs without exceptions. A malformed file is then not an object, so it
             // skips the signature fill and fails the completeness check below.
             Json manifest = Json::parse(read_file(path), nullptr, false);
             if (manifest.is_object() && (!manifest.contains("signature") || manifest["signature"] == "")) {
                 if (auto signature = published_signature(manifest, downloads); !signature.empty())
                     manifest["signature"] = signature;
             }
             const bool complete = manifest.is_object() && manifest.contains("version") &&
                                   manifest["version"].is_string() && manifest.contains("url") &&
                                   manifest["url"].is_string() && manifest.contains("signature") &&
                                   manifest["signature"].is_string() && !manifest["signature"].get<std::string>().empty();
             // A manifest that is incomplete, or whose version does not parse, ends the request
             // with an error instead of offering an update.
             const auto version = complete ? parse_version(manifest["version"].get<std::string>()) : std::nullopt;
             if (!version) {
                 throw std::runtime_error("update manifest " + target + "-" + arch + ".json lacks a version, url or signature");
             }
             // An equal or newer installed version gets 204. For example, current 1.4.10 against
             // manifest 1.4.9 compares {1,4,10} with {1,4,9}, and the result is no update.
             if (!(*current_version < *version)) {
                 res.status = 204;
                 return;
             }
             // The reply copies only the listed fields, so other keys in the manifest never reach
             // the client.
             Json reply{{"version", manifest["version"]}, {"url", manifest["url"]}, {"signature", manifest["signature"]}};
             for (const char* optional : {"notes", "pub_date"}) {
                 if (manifest.contains(optional) && manifest[optional].is_string()) reply[optional] = manifest[optional];
             }
             reply_json(res, 200, reply);
         }},
    });
}

}  // namespace tarsel::platform
