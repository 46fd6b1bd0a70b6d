#include "plugins/release_stamp.hpp"

#include <cstddef>
#include <cstring>
#include <string_view>

#include "build_config.hpp"

namespace tarsel::plugins {
namespace {

// Only ever evaluated at compile time, so each marker is in the binary once: in its field.
constexpr std::string_view kVersionMarker = "tarsel-release-version=";
constexpr std::string_view kUpdaterKeyMarker = "tarsel-release-updater-key=";

template <std::size_t N>
struct Field {
    char text[N];
};

template <std::size_t N>
constexpr Field<N> make_field(std::string_view marker, std::string_view value) {
    Field<N> field{};
    std::size_t i = 0;
    for (char c : marker) field.text[i++] = c;
    for (char c : value) {
        if (i + 1 >= N) break;
        field.text[i++] = c;
    }
    return field;
}

[[gnu::used]] const Field<96> kVersionField = make_field<96>(kVersionMarker, build::kVersion);
[[gnu::used]] const Field<320> kUpdaterKeyField =
    make_field<320>(kUpdaterKeyMarker, build::kUpdaterPubkey);

// Read through an opaque pointer: the compiler must not fold in the value it built, since
// the bytes in the binary may have been rewritten since.
template <std::size_t N>
std::string value_of(const Field<N>& field, std::size_t marker_size) {
    const char* text = field.text;
    asm volatile("" : "+r"(text));
    return std::string(text + marker_size, ::strnlen(text + marker_size, N - marker_size));
}

}  // namespace

std::string release_version() { return value_of(kVersionField, kVersionMarker.size()); }

std::string updater_public_key() { return value_of(kUpdaterKeyField, kUpdaterKeyMarker.size()); }

}  // namespace tarsel::plugins
