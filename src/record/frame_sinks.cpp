#include "record/frame_sinks.h"

#include <algorithm>

#include "pixels/screen_picture.h"

bool CellsSink::frame(std::uint32_t timeMs, const CellScreen& cells) {
    std::uint8_t* p = buffer.data();
    for (int i = 0; i < 4; ++i) *p++ = static_cast<std::uint8_t>(timeMs >> (8 * i));
    putCells(cells, p);
    return std::fwrite(buffer.data(), 1, buffer.size(), out) == buffer.size();
}

void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += ch;
        }
    }
}

std::string castSeconds(std::uint32_t timeMs) {
    char text[24];
    std::snprintf(text, sizeof text, "%u.%03u", static_cast<unsigned>(timeMs / 1000),
                  static_cast<unsigned>(timeMs % 1000));
    return text;
}

CastSink::CastSink(std::FILE* file, const std::string& consoleTitle, term::ColourMode colours, std::uint32_t end)
    : out(file), title(consoleTitle), printer(term::Charset::Utf8, colours), endMs(end) {
    printer.setPlacement(0, 0, kScreenColumns, kScreenRows);
    printer.invalidate();
}

void CastSink::writeHeader() {
    line = "{\"version\": 2, \"width\": 80, \"height\": 50, \"title\": \"";
    // The title is single-byte text: bytes above 127 would not be valid
    // UTF-8, so they are written as the code points of the same value.
    for (const char ch : title) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x80) {
            appendJsonString(line, std::string_view(&ch, 1));
        } else {
            line += static_cast<char>(0xC0 | (byte >> 6));
            line += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    line += "\"}\n";
    (void)std::fwrite(line.data(), 1, line.size(), out);
    headerWritten = true;
    // A player shows the recording in the viewer's own terminal: start on a
    // clear screen, with the cursor hidden as the console was prepared.
    writeEvent(0, "\x1b[0m\x1b[H\x1b[2J\x1b[?25l");
}

void CastSink::writeEvent(std::uint32_t timeMs, const std::string& data) {
    line = '[';
    line += castSeconds(timeMs);
    line += ", \"o\", \"";
    appendJsonString(line, data);
    line += "\"]\n";
    (void)std::fwrite(line.data(), 1, line.size(), out);
    lastEventMs = timeMs;
}

bool CastSink::frame(std::uint32_t timeMs, const CellScreen& cells) {
    if (!headerWritten) writeHeader();
    bytes.clear();
    printer.print(cells, bytes);
    if (!bytes.empty()) writeEvent(timeMs, bytes);
    return std::ferror(out) == 0;
}

void CastSink::finish() {
    if (!headerWritten) writeHeader();
    // Leave the viewer's terminal as the live program leaves the user's:
    // colours reset, cursor shown, when the show ends (event times must
    // increase).
    writeEvent(std::max(endMs, lastEventMs + 1), "\x1b[0m\x1b[?25h");
}

PngSink::PngSink(std::FILE* file, std::uint32_t at) : out(file), atMs(at) {}

bool PngSink::frame(std::uint32_t timeMs, const CellScreen& cells) {
    if (timeMs > atMs) return false;
    screen = cells;
    return true;
}

void PngSink::finish() { (void)writePng(out, drawScreen(screen)); }
