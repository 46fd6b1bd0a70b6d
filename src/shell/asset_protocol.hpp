#pragma once
// The embedded page, served on the application's own scheme from a table of
// brotli-compressed files built into the binary.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

typedef struct _WebKitWebContext WebKitWebContext;

namespace tarsel::shell {

inline constexpr const char* kAppScheme = "tarsel";
inline constexpr const char* kAppOrigin = "tarsel://localhost";

struct Asset {
    std::string_view path;  // request path, e.g. "/index.html"
    std::string_view content_type;
    const std::uint8_t* data;  // brotli-compressed
    std::size_t size;
    std::size_t raw_size;
};

// The table linked into the application (generated at build time).
std::span<const Asset> embedded_assets();

// Finds the file for a request path ("/" means "/index.html"). The lookup is exact: a
// path with "..", an encoded separator or anything else not in the table is not found.
const Asset* find_asset(std::span<const Asset> table, std::string_view request_path);

// Decompresses one file; nullopt if its bytes are damaged.
std::optional<std::vector<std::uint8_t>> decompress_asset(const Asset& asset);

// Serves `table` on the application scheme of `context`, each response carrying
// `content_policy` as its Content-Security-Policy header.
void register_asset_protocol(WebKitWebContext* context, std::span<const Asset> table,
                             std::string content_policy);

}  // namespace tarsel::shell
