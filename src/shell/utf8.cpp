#include "shell/utf8.hpp"

namespace tarsel::shell {

std::string utf8_lossy(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            text.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // The allowed range of the second byte rules out overlong forms, surrogates and
        // code points above U+10FFFF; later bytes are plain continuation bytes.
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            text += kReplacement;
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < i + length && end < bytes.size()) {
            auto byte = static_cast<unsigned char>(bytes[end]);
            if (byte < low || byte > high) break;
            low = 0x80;
            high = 0xBF;
            ++end;
        }
        // A sequence cut short is replaced once, as a whole, and decoding resumes at the
        // byte that broke it.
        if (end == i + length) {
            text.append(bytes.substr(i, length));
        } else {
            text += kReplacement;
        }
        i = end;
    }
    return text;
}

}  // namespace tarsel::shell
