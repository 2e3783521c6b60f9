#pragma once
// How the tools quote outside text (file names, arguments, reasons read from
// a file) in their messages: every byte outside printable ASCII as \xNN, so
// that nothing a user typed or a file held reaches the terminal as a control
// code, and a message stays one line.

#include <string>
#include <string_view>

inline std::string printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string quoted;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte < 0x7F) {
            quoted += ch;
        } else {
            quoted += "\\x";
            quoted += kHex[byte >> 4];
            quoted += kHex[byte & 15];
        }
    }
    return quoted;
}
