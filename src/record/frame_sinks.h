#pragma once
// Where the recorder puts the frames it is handed: the raw cells, a terminal
// recording, or one picture.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/cells_format.h"
#include "common/types.h"
#include "term/screen_printer.h"

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // One presented screen, drawn for music time `timeMs`; false once no
    // later frame can change the output.
    virtual bool frame(std::uint32_t timeMs, const CellScreen& cells) = 0;
    // After the last frame; writes what is still pending.
    virtual void finish() {}
};

// Per frame: the time as a little-endian 32-bit value, then the raw screen.
class CellsSink : public FrameSink {
public:
    static constexpr std::size_t kFrameBytes = 4 + kCellsBytes;

    explicit CellsSink(std::FILE* out) : out(out) {}
    bool frame(std::uint32_t timeMs, const CellScreen& cells) override;

private:
    std::FILE* out;
    std::array<std::uint8_t, kFrameBytes> buffer{};
};

// An asciicast v2 recording: a header line, then one output event per frame
// with the bytes the terminal back-end would write for it, and a closing
// event at the end of the show, so that a player also plays a still end
// (the fade to black and the silence after it), which prints nothing.
class CastSink : public FrameSink {
public:
    // `title` is read when the header is written (at the first frame, by
    // which time the console title has been set); `endMs` is the music time
    // the show ends at.
    CastSink(std::FILE* out, const std::string& title, term::ColourMode colours, std::uint32_t endMs);
    bool frame(std::uint32_t timeMs, const CellScreen& cells) override;
    void finish() override;

private:
    void writeHeader();
    void writeEvent(std::uint32_t timeMs, const std::string& bytes);

    std::FILE* out;
    const std::string& title;
    term::ScreenPrinter printer;
    bool headerWritten = false;
    std::uint32_t endMs;
    std::uint32_t lastEventMs = 0;
    std::string bytes;
    std::string line;
};

// The screen as it stands at music time `atMs`, as a PNG picture.
class PngSink : public FrameSink {
public:
    PngSink(std::FILE* out, std::uint32_t atMs);
    bool frame(std::uint32_t timeMs, const CellScreen& cells) override;
    void finish() override;

private:
    std::FILE* out;
    std::uint32_t atMs;
    // Blank until a frame is presented.
    CellScreen screen{};
};

// `text` as the body of a JSON string (without the quotes): quotes,
// backslashes and control bytes escaped, other bytes as they are.
void appendJsonString(std::string& out, std::string_view text);

// Seconds with three decimals: 12345 -> "12.345".
std::string castSeconds(std::uint32_t timeMs);
