#include "platform/terminal/key_parser.h"

namespace {
constexpr unsigned char kEsc = 0x1B;
}

bool KeyParser::feed(std::string_view bytes, std::uint32_t nowMs) {
    bool escape = false;
    // An ESC left over from an earlier read is resolved by the clock first: a
    // byte that comes too late is a new key, not the rest of a sequence.
    if (!bytes.empty()) escape = poll(nowMs);
    for (char c : bytes) {
        if (step(static_cast<unsigned char>(c))) escape = true;
        if (state_ == State::Escape) escapeAt_ = nowMs;
    }
    return escape;
}

bool KeyParser::poll(std::uint32_t nowMs) {
    if (state_ != State::Escape || nowMs - escapeAt_ < kEscapeDelayMs) return false;
    state_ = State::Ground;
    return true;
}

bool KeyParser::step(unsigned char byte) {
    switch (state_) {
    case State::Ground:
        if (byte == kEsc) state_ = State::Escape;
        return false;
    case State::Escape:
        if (byte == '[') {
            state_ = State::Csi;
        } else if (byte == 'O') {
            state_ = State::Ss3;
        } else if (byte == kEsc) {
            // Escape pressed twice: the first one is complete, the second waits.
            return true;
        } else {
            // ESC before an ordinary key is how terminals send Alt+key.
            state_ = State::Ground;
        }
        return false;
    case State::Csi:
        // Parameters and intermediates run until a final byte (0x40-0x7E). Any
        // other byte means the sequence was cut short; it starts afresh.
        if (byte >= 0x20 && byte <= 0x3F) return false;
        if (byte >= 0x40 && byte <= 0x7E) {
            state_ = State::Ground;
            return false;
        }
        state_ = State::Ground;
        return step(byte);
    case State::Ss3:
        state_ = State::Ground;
        if (byte < 0x20 || byte == 0x7F) return step(byte);
        return false;
    }
    return false;
}
