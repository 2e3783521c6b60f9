/*
 * Decodes the image output that tfxconv writes, so tests can check it as pixels. decodeBase64 and
 * decodePng turn inline payloads into RGBA through stb_image. decodeSixel walks a DCS sixel
 * sequence command by command, drawing into a buffer sized by its raster attributes. findKitty
 * gathers every kitty graphics APC command and joins their payloads, and findInlineFile reads the
 * first OSC 1337 File= sequence. The number and key=value readers in the anonymous namespace are
 * shared by these parsers.
 */
#include "picture_payloads.h"

#include <stb_image.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace tfxtest {

// Each alphabet character adds 6 bits to value, and a byte is emitted as soon as 8 or more bits
// are pending, so four digits give three bytes. Characters outside the alphabet, such as '=' or
// line breaks, are skipped. Fewer than 8 leftover bits at the end are dropped. Bits shifted out of
// value's top do not matter, because only the low bits are read.
std::string decodeBase64(std::string_view text) {
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        int digit;
        if (c >= 'A' && c <= 'Z') digit = c - 'A';
        else if (c >= 'a' && c <= 'z') digit = c - 'a' + 26;
        else if (c >= '0' && c <= '9') digit = c - '0' + 52;
        else if (c == '+') digit = 62;
        else if (c == '/') digit = 63;
        else continue;  // padding
        value = value << 6 | static_cast<unsigned>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(value >> bits & 0xFF);
        }
    }
    return out;
}

bool decodePng(const std::string& png, Rgba& out) {
    // Input without the 8-byte PNG signature is rejected before stb_image is asked, so other
    // formats it could read are refused.
    if (png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
    int channels = 0;
    // Requesting 4 channels makes the result RGBA whatever the file holds; channels receives the
    // file's own count.
    unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                                  static_cast<int>(png.size()), &out.width, &out.height, &channels, 4);
    if (pixels == nullptr) return false;
    // The pixels are copied out before stb_image's buffer is freed.
    out.bytes.assign(pixels, pixels + static_cast<std::size_t>(out.width) * out.height * 4);
    stbi_image_free(pixels);
    return true;
}

namespace {

// A decimal number at `at`, moving past it.
int readNumber(std::string_view text, std::size_t& at) {
    // With no digit at `at`, this returns 0 and leaves `at` where it was.
    int value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') value = value * 10 + (text[at++] - '0');
    return value;
}

std::vector<int> readNumbers(std::string_view text, std::size_t& at) {
    // The result always holds at least one value, and empty fields read as 0, so "7;;3" gives {7,
    // 0, 3}.
    std::vector<int> values{readNumber(text, at)};
    while (at < text.size() && text[at] == ';') {
        ++at;
        values.push_back(readNumber(text, at));
    }
    return values;
}

std::map<std::string, std::string> keyValues(std::string_view text, char separator) {
    std::map<std::string, std::string> keys;
    std::size_t at = 0;
    // Using <= lets a trailing empty segment be visited. A segment without '=' is ignored, a
    // repeated key keeps its last value, and the split is at the first '='.
    while (at <= text.size()) {
        std::size_t end = text.find(separator, at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view pair = text.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos) keys[std::string(pair.substr(0, equals))] = pair.substr(equals + 1);
        at = end + 1;
    }
    return keys;
}

}  // namespace

bool decodeSixel(std::string_view text, Sixel& out) {
    // The sequence starts with DCS (ESC P). Its numeric parameters come before the 'q', and the
    // second of them is P2.
    std::size_t at = text.find("\x1bP");
    if (at == std::string_view::npos) return false;
    at += 2;
    const std::vector<int> params = readNumbers(text, at);
    if (at >= text.size() || text[at] != 'q') return false;
    ++at;
    out.transparentBackground = params.size() > 1 && params[1] == 1;
    // Parsing stops at the first ST (ESC \) after the 'q'. Without one, the image is rejected.
    const std::size_t end = text.find("\x1b\\", at);
    if (end == std::string_view::npos) return false;
    std::map<int, std::array<int, 3>> colours;
    int colour = 0;
    int x = 0;
    int band = 0;
    Rgba& picture = out.picture;
    // Each sixel character draws bit 0 at the top through bit 5 at the bottom of the current 6-row
    // band, repeated count times with x advancing. Pixels beyond the raster size are skipped, so
    // data drawn before any raster attributes is lost. Register levels run 0..100 and are rounded
    // to 0..255, so 50 gives (12750 + 50) / 100 = 128.
    const auto plot = [&](int sixel, int count) {
        for (int n = 0; n < count; ++n, ++x) {
            for (int bit = 0; bit < 6; ++bit) {
                const int y = band * 6 + bit;
                if (!(sixel >> bit & 1) || x >= picture.width || y >= picture.height) continue;
                std::uint8_t* p = &picture.bytes[(static_cast<std::size_t>(y) * picture.width + x) * 4];
                const std::array<int, 3>& c = colours[colour];
                for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>((c[k] * 255 + 50) / 100);
                p[3] = 255;
            }
        }
    };
    while (at < end) {
        const char c = text[at];
        // The raster attributes are Pan;Pad;Ph;Pv, and only Ph and Pv size the picture. The buffer
        // is refilled with zeros, so undrawn pixels have alpha 0.
        if (c == '"') {
            ++at;
            const std::vector<int> raster = readNumbers(text, at);
            if (raster.size() != 4) return false;
            picture.width = raster[2];
            picture.height = raster[3];
            picture.bytes.assign(static_cast<std::size_t>(picture.width) * picture.height * 4, 0);
        } else if (c == '#') {
            ++at;
            const std::vector<int> values = readNumbers(text, at);
            colour = values[0];
            if (values.size() == 5) {
                if (values[1] != 2) return false;  // only RGB is written
                colours[colour] = {values[2], values[3], values[4]};
            }
        } else if (c == '!') {
            ++at;
            const int count = readNumber(text, at);
            if (at >= end) return false;
            plot(text[at++] - 63, count);
        } else if (c == '$') {
            ++at;
            x = 0;
        } else if (c == '-') {
            ++at;
            x = 0;
            ++band;
        } else if (c >= 63 && c <= 126) {
            ++at;
            plot(c - 63, 1);
        } else {
            // Any byte outside the sixel commands and data range rejects the whole image.
            return false;
        }
    }
    out.registers = static_cast<int>(colours.size());
    // The result is false unless raster attributes gave a nonzero width.
    return picture.width > 0;
}

bool findKitty(std::string_view text, KittyImage& out) {
    std::size_t at = 0;
    // Each command runs from ESC _ G to the next ST. An unterminated command returns false, but
    // anything gathered before it stays in out.
    while ((at = text.find("\x1b_G", at)) != std::string_view::npos) {
        const std::size_t end = text.find("\x1b\\", at);
        if (end == std::string_view::npos) return false;
        const std::string_view body = text.substr(at + 3, end - at - 3);
        const std::size_t semicolon = body.find(';');
        // Keys come from the text before ';'. Only the first command's keys are kept in out.keys,
        // while each command's m value, or "" when it has none, goes into out.more.
        const auto keys = keyValues(body.substr(0, semicolon), ',');
        if (out.pieces.empty()) out.keys = keys;
        const std::string_view piece = semicolon == std::string_view::npos ? "" : body.substr(semicolon + 1);
        out.pieces.emplace_back(piece);
        out.more.push_back(keys.count("m") ? keys.at("m") : "");
        out.payload += piece;
        at = end + 2;
    }
    return !out.pieces.empty();
}

bool findInlineFile(std::string_view text, InlineFile& out) {
    // Only the first File= sequence is read. It must be ended by BEL, and its ':' must come before
    // that BEL.
    const std::size_t at = text.find("\x1b]1337;File=");
    if (at == std::string_view::npos) return false;
    const std::size_t colon = text.find(':', at);
    const std::size_t end = text.find('\a', at);
    if (colon == std::string_view::npos || end == std::string_view::npos || colon > end) return false;
    const std::size_t start = at + std::strlen("\x1b]1337;File=");
    out.arguments = keyValues(text.substr(start, colon - start), ';');
    out.file = decodeBase64(text.substr(colon + 1, end - colon - 1));
    return true;
}

}  // namespace tfxtest
