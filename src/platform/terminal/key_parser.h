#pragma once
// Finds the Escape key in the byte stream a terminal sends for key presses.
//
// A terminal sends Escape as a single ESC byte, but ESC also starts the
// sequences of arrow, function and Alt-modified keys. A lone ESC is Escape only
// once it is clear that no sequence follows: another key arrives that cannot
// continue it, or nothing arrives within kEscapeDelayMs. Pure logic, fed with
// whatever the terminal delivered and the time it arrived.

#include <cstdint>
#include <string_view>

class KeyParser {
public:
    // Bytes following an ESC later than this (milliseconds) belong to a new key.
    static constexpr std::uint32_t kEscapeDelayMs = 15;

    // Takes the bytes of one read, received at `nowMs` (a wrapping millisecond
    // counter). Returns true when they complete at least one Escape press.
    bool feed(std::string_view bytes, std::uint32_t nowMs);

    // Called when a read brought nothing: a pending ESC older than the delay
    // turns into an Escape press (returns true once for it).
    bool poll(std::uint32_t nowMs);

    // True while an ESC waits to learn whether a sequence follows it.
    bool escapePending() const { return state_ == State::Escape; }

private:
    enum class State { Ground, Escape, Csi, Ss3 };

    // Returns true when `byte` completes an Escape press.
    bool step(unsigned char byte);

    State state_ = State::Ground;
    std::uint32_t escapeAt_ = 0;
};
