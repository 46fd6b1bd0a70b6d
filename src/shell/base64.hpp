#pragma once
// Base64 for the bridge's byte payloads (script messages carry only text and JSON values).
#include <string>
#include <string_view>

#include "shell/args.hpp"

namespace tarsel::shell {

std::string encode_base64(const ByteVector& bytes);
// Characters outside the alphabet are skipped; decoding stops at the first padding.
ByteVector decode_base64(std::string_view text);

}  // namespace tarsel::shell
