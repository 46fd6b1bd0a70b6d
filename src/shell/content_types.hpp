#pragma once
// Content type of a page file, from its extension. Shared by the asset embedder (build
// time) and the asset protocol.
#include <string_view>

namespace tarsel::shell {

constexpr std::string_view content_type_for(std::string_view path) {
    struct Row {
        std::string_view ext, type;
    };
    constexpr Row rows[] = {
        {".html", "text/html"},    {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".css", "text/css"},      {".json", "application/json"}, {".map", "application/json"},
        {".svg", "image/svg+xml"}, {".png", "image/png"},         {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},   {".gif", "image/gif"},         {".webp", "image/webp"},
        {".ico", "image/x-icon"},  {".woff2", "font/woff2"},      {".woff", "font/woff"},
        {".ttf", "font/ttf"},      {".wasm", "application/wasm"}, {".txt", "text/plain"},
    };
    for (const Row& row : rows)
        if (path.size() >= row.ext.size() && path.substr(path.size() - row.ext.size()) == row.ext)
            return row.type;
    return "application/octet-stream";
}

}  // namespace tarsel::shell
