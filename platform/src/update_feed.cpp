#include "update_feed.hpp"

#include <charconv>
#include <fstream>
#include <sstream>

#include "http_json.hpp"
#include "routes.hpp"

namespace tarsel::platform {
namespace {

// Path segments name a file: letters, digits, dot, dash, underscore, never ".." or hidden.
bool safe_segment(const std::string& text) {
    return !text.empty() && text.size() <= 64 && text.front() != '.' &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '.' || c == '-' || c == '_';
           });
}

}  // namespace

std::optional<std::vector<long>> parse_version(std::string_view text) {
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
    text = text.substr(0, std::min(text.find('-'), text.find('+')));
    std::vector<long> parts;
    while (true) {
        long part = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), part);
        if (ec != std::errc() || part < 0 || parts.size() >= 8) return std::nullopt;
        parts.push_back(part);
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        if (text.empty()) {
            parts.resize(std::max<std::size_t>(parts.size(), 3), 0);  // "1.2" is "1.2.0"
            return parts;
        }
        if (text.front() != '.') return std::nullopt;
        text.remove_prefix(1);
    }
}

void add_update_feed(Router& router, const std::filesystem::path& manifests) {
    router.route(R"(/api/updates/([^/]+)/([^/]+)/([^/]+))", {
        {"GET", [manifests](const httplib::Request& req, httplib::Response& res) {
             const std::string target = req.matches[1], arch = req.matches[2], current = req.matches[3];
             if (!safe_segment(target) || !safe_segment(arch)) throw HttpError(400, "Unknown target or architecture.");
             const auto current_version = parse_version(current);
             if (!current_version) throw HttpError(400, "The current version must look like 1.2.3.");

             std::ifstream file(manifests / (target + "-" + arch + ".json"));
             if (!file) {
                 res.status = 204;  // nothing published for this platform: no update
                 return;
             }
             std::stringstream text;
             text << file.rdbuf();
             const Json manifest = Json::parse(text.str(), nullptr, false);
             const bool complete = manifest.is_object() && manifest.contains("version") &&
                                   manifest["version"].is_string() && manifest.contains("url") &&
                                   manifest["url"].is_string() && manifest.contains("signature") &&
                                   manifest["signature"].is_string() && !manifest["signature"].get<std::string>().empty();
             const auto version = complete ? parse_version(manifest["version"].get<std::string>()) : std::nullopt;
             if (!version) {
                 throw std::runtime_error("update manifest " + target + "-" + arch + ".json lacks a version, url or signature");
             }
             if (!(*current_version < *version)) {
                 res.status = 204;
                 return;
             }
             Json reply{{"version", manifest["version"]}, {"url", manifest["url"]}, {"signature", manifest["signature"]}};
             for (const char* optional : {"notes", "pub_date"}) {
                 if (manifest.contains(optional) && manifest[optional].is_string()) reply[optional] = manifest[optional];
             }
             reply_json(res, 200, reply);
         }},
    });
}

}  // namespace tarsel::platform
