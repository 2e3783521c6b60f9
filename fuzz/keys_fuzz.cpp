// Any byte sequence, cut into reads at any times, through the key parser. Only
// an ESC can make an Escape press, never more presses than ESC bytes, and an
// ESC that arrives alone and is followed by silence is always Escape.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/terminal/key_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KeyParser keys;
    // Each read: one byte of length (0 = a poll), one byte of delay, the bytes.
    std::uint32_t now = 0xFFFFFF00u;  // near the wrap of the millisecond counter
    std::size_t escBytes = 0;
    std::size_t presses = 0;
    std::size_t pos = 0;
    while (pos + 2 <= size) {
        const std::size_t want = data[pos] % 33;
        now += data[pos + 1] % 32;
        pos += 2;
        const std::size_t length = want < size - pos ? want : size - pos;
        const std::string_view bytes(reinterpret_cast<const char*>(data + pos), length);
        pos += length;
        for (char c : bytes)
            if (c == 0x1B) ++escBytes;
        const bool pressed = length == 0 ? keys.poll(now) : keys.feed(bytes, now);
        if (pressed) ++presses;
        if (presses > escBytes) std::abort();
    }
    // A lone ESC after a pause, then silence: Escape, whatever came before.
    now += KeyParser::kEscapeDelayMs;
    if (keys.feed("\x1b", now)) ++presses;
    if (!keys.escapePending()) std::abort();
    if (!keys.poll(now + KeyParser::kEscapeDelayMs)) std::abort();
    if (keys.escapePending() || presses > escBytes) std::abort();
    return 0;
}
