#pragma once
// Typing text into the application in front by pasting it: the text goes on the
// clipboard, the paste shortcut is sent, and after `restore_delay_ms` the clipboard gets
// back the text it held before, unless somebody copied something else meanwhile.
#include <cstdint>
#include <string>

namespace tarsel::voice {

// Main thread. Throws shell::CommandError (no synthetic input, no clipboard, a refused
// key event); after the clipboard changed, a failure leaves `text` on it.
void inject_text(const std::string& text, std::uint32_t restore_delay_ms);

// The pause between changing the clipboard and sending the keys, so that other
// applications see the new content.
inline constexpr std::uint32_t kClipboardSettleMs = 30;

}  // namespace tarsel::voice
