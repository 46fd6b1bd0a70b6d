/*
 * Parses and orders release version strings in the manner of semantic versioning, for the
 * updater's "is this newer" test. `parse_release_version` turns text into numeric fields plus
 * pre-release identifiers; `compare_versions` orders two parsed values, using
 * `compare_identifiers` for pre-release parts. `is_newer_version` joins the two and answers false
 * whenever either string cannot be parsed.
 */
#include "plugins/updater_version.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tarsel::plugins {
namespace {

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto end = text.find(sep);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return parts;
        text.remove_prefix(end + 1);
    }
}

int compare_identifiers(const std::string& a, const std::string& b) {
    const bool na = all_digits(a), nb = all_digits(b);
    if (na && nb) {
        // Leading zeros were stripped during parsing, so a shorter digit string is the smaller
        // number: "9" sorts before "10".
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;  // no leading zeros kept
        return a == b ? 0 : (a < b ? -1 : 1);
    }
    if (na != nb) return na ? -1 : 1;  // numbers sort before words
    return a == b ? 0 : (a < b ? -1 : 1);
}

}  // namespace

std::optional<ReleaseVersion> parse_release_version(std::string_view text) {
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
    // Build metadata after '+' is dropped and plays no part in ordering.
    text = text.substr(0, text.find('+'));
    std::string_view pre;
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        pre = text.substr(dash + 1);
        text = text.substr(0, dash);
        if (pre.empty()) return std::nullopt;
    }
    ReleaseVersion version;
    const auto numbers = split(text, '.');
    // Empty parts such as those of "1..2" or "" fail the digit check below, and a value that
    // overflows fails `from_chars`.
    if (numbers.size() > 8) return std::nullopt;
    for (const auto part : numbers) {
        unsigned long value = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (!all_digits(part) || ec != std::errc() || end != part.data() + part.size())
            return std::nullopt;
        version.numbers.push_back(value);
    }
    // Short versions are padded with zeros to three fields: "1.2" becomes 1.2.0.
    version.numbers.resize(std::max<std::size_t>(version.numbers.size(), 3), 0);
    if (!pre.empty()) {
        for (const auto part : split(pre, '.')) {
            if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) {
                    return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
                }))
                return std::nullopt;
            std::string id(part);
            // "007" becomes "7", and "000" keeps one digit and becomes "0".
            if (all_digits(id)) id.erase(0, std::min(id.find_first_not_of('0'), id.size() - 1));
            version.pre.push_back(std::move(id));
        }
    }
    return version;
}

int compare_versions(const ReleaseVersion& a, const ReleaseVersion& b) {
    const std::size_t n = std::max(a.numbers.size(), b.numbers.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned long x = i < a.numbers.size() ? a.numbers[i] : 0;
        const unsigned long y = i < b.numbers.size() ? b.numbers[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    // A release ranks above its pre-releases: 1.0.0 is newer than 1.0.0-rc.1.
    if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
    for (std::size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
        if (const int c = compare_identifiers(a.pre[i], b.pre[i]); c != 0) return c;
    }
    // With every shared identifier equal, more identifiers rank higher: rc.1 sorts before rc.1.1.
    if (a.pre.size() != b.pre.size()) return a.pre.size() < b.pre.size() ? -1 : 1;
    return 0;
}

bool is_newer_version(std::string_view candidate, std::string_view current) {
    const auto a = parse_release_version(candidate), b = parse_release_version(current);
    return a && b && compare_versions(*a, *b) > 0;
}

}  // namespace tarsel::plugins
