// tfxconv's animations and streaming: the decoders' frames composed as the
// files say, the player's redraw of the cells that changed, and the tool as
// a process writing each picture as it comes, ending by a stop signal with
// its sequences whole, and quietly by SIGPIPE.

#include <gtest/gtest.h>

#include <stb_image_write.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "animation_fixtures.h"
#include "temp_folder_test.h"
#include "tfxconv/animation.h"
#include "tfxconv/animation_player.h"
#include "tfxconv/stream_output.h"
#include "tfxconv/tfxconv.h"

namespace {

namespace fs = std::filesystem;
using Rgba = std::vector<std::uint8_t>;

// Tests tfxconv's animation decoding, its in-place redraw, the cutting of streamed output, its
// animation options, and the tool run as a separate process. The in-process tests build GIF, APNG
// and WebP bytes with the animtest helpers, decode them through openAnimation, and compare the
// composed canvases, play counts and delays against hand-traced results. Tests that call
// tfxconv::run pass an Environment that says whether output is a terminal, and compare the
// collected text. The process tests fork and exec the built binary at TFXCONV_PATH, read its
// stdout and stderr through pipes, then signal it, close its output or stall its input, and check
// how it ended.
constexpr std::uint32_t kRed = 0xFF0000FFu;
constexpr std::uint32_t kGreen = 0x00FF00FFu;
constexpr std::uint32_t kBlue = 0x0000FFFFu;
constexpr std::uint32_t kClear = 0x00000000u;

// A 4x2 canvas from its pixels, row by row.
Rgba canvas(std::initializer_list<std::uint32_t> pixels) {
    // Each 32-bit value is written as RRGGBBAA and split high byte first, so kRed becomes the
    // bytes 255, 0, 0, 255; nothing checks that exactly eight pixels are given.
    Rgba out;
    for (const std::uint32_t p : pixels) {
        for (const int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(p >> shift));
    }
    return out;
}

// Clear pixels compare by their alpha alone: their colour is not shown.
Rgba normalised(Rgba pixels) {
    // Steps one RGBA pixel at a time and zeroes the colour of pixels whose alpha byte is 0, so two
    // clear pixels with different leftover colours compare equal.
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        if (pixels[i + 3] == 0) pixels[i] = pixels[i + 1] = pixels[i + 2] = 0;
    }
    return pixels;
}

// On a failed open, plays stays -1, frameCount stays 0 and error holds the reason; on success
// error stays empty.
struct Decoded {
    std::vector<Rgba> frames;
    std::vector<int> delays;
    int plays = -1;
    int frameCount = 0;
    std::string error;
};

// Decodes every frame twice, calling restart before each pass. The first pass records frames and
// delays; the second compares each frame with the recorded one at the same index. A still picture,
// where openAnimation succeeds but leaves the pointer null, is reported here as an error. next
// returning false with an empty error marks the end of a pass.
Decoded decodeAll(const std::string& bytes) {
    Decoded d;
    tfxconv::ByteSource source(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::unique_ptr<tfxconv::Animation> animation;
    if (!tfxconv::openAnimation(source, "the test", animation, d.error)) return d;
    if (!animation) {
        d.error = "not an animation";
        return d;
    }
    d.plays = animation->plays();
    d.frameCount = animation->frameCount();
    // Twice through, as a loop plays it: the second time must match the first.
    for (int pass = 0; pass < 2; ++pass) {
        animation->restart();
        std::size_t index = 0;
        while (animation->next(d.error)) {
            const Rgba frame = normalised(animation->canvas().rgba);
            if (pass == 0) {
                d.frames.push_back(frame);
                d.delays.push_back(animation->delayMs());
            } else if (index >= d.frames.size() || d.frames[index] != frame) {
                d.error = "the second play differs at frame " + std::to_string(index);
                return d;
            }
            ++index;
        }
        if (!d.error.empty()) return d;
    }
    return d;
}

// Builds a frame of one solid colour; numerator over denominator is the frame's delay in seconds,
// so 1/10 gives 100 ms and 3/100 gives 30 ms in the expected delays below.
animtest::PngFrame pngFrame(int left, int top, int width, int height, std::uint32_t rgba, int dispose, int blend,
                            int numerator, int denominator) {
    return {left, top, width, height, animtest::solid(width, height, rgba), dispose, blend, numerator, denominator};
}

// Every decoder against the frames its format's rules give: disposal to the
// background and to the previous frame, transparency, blending, frames
// reaching outside the canvas, loop counts and delays.
TEST(TfxconvAnimation, DecodersComposeFramesAsTheFileSays) {
    // Palette: 0 black, 1 red, 2 green, 3 blue.
    const std::vector<std::uint8_t> palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    // The delay field is in hundredths of a second: 20, 5, 0, 7 and 1 become the expected 200, 50,
    // 0, 70 and 10 ms. The fourth frame's transparent index 3 covers all its pixels, so it changes
    // nothing.
    const std::vector<animtest::GifFrame> gifFrames = {
        {0, 0, 4, 2, std::vector<std::uint8_t>(8, 1), 1, 20, -1},    // red, kept
        {1, 0, 2, 1, {2, 2}, 2, 5, -1},                               // green, then cleared
        {0, 1, 1, 1, {3}, 3, 0, -1},                                  // blue, then put back
        {3, 1, 3, 3, std::vector<std::uint8_t>(9, 3), 0, 7, 3},       // all transparent, mostly outside
        {3, 0, 2, 2, {2, 2, 2, 2}, 0, 1, -1},                         // green, cut to the canvas
    };
    // Traced: all red; green at (1,0) and (2,0) is then cleared; blue at (0,1) is restored to red;
    // the transparent frame adds nothing; green at column 3 of both rows is kept, with its part
    // past width 4 cut off.
    const Rgba gifEnd = canvas({kRed, kClear, kClear, kGreen, kRed, kRed, kRed, kGreen});

    // Alpha 0x80 with blend 1 lays this frame over the red beneath instead of replacing it, and
    // dispose 1 clears its area afterwards.
    const animtest::PngFrame halfGreen = pngFrame(1, 0, 2, 1, 0x00FF0080u, 1, 1, 0, 0);
    const std::vector<animtest::PngFrame> pngFrames = {
        pngFrame(0, 0, 4, 2, kRed, 0, 0, 1, 10),   // red, 100 ms
        halfGreen,                                  // half green over red, then cleared; 0/0 is 0 ms
        pngFrame(0, 1, 1, 1, kBlue, 2, 0, 3, 100),  // blue, then put back
        pngFrame(3, 1, 1, 1, kClear, 0, 0, 1, 1),   // clear by replacing (blend source)
    };
    // Half green over red: red 255 times 127/255 gives 0x7F, green 255 times 128/255 gives 0x80,
    // and the result is opaque.
    const std::uint32_t mixed = 0x7F8000FFu;  // half green laid over red
    // Traced: red; the blended cells are cleared at (1,0) and (2,0); blue at (0,1) is put back to
    // red; the last frame's clear pixel replaces red at (3,1) because it uses source blending.
    const Rgba pngEnd = canvas({kRed, kClear, kClear, kRed, kRed, kRed, kRed, kClear});

    const std::vector<Rgba> webpFrames = {canvas({kRed, kRed, kGreen, kGreen, kRed, kRed, kGreen, kGreen}),
                                          canvas({kBlue, kClear, kRed, kRed, kBlue, kClear, kRed, kRed}),
                                          canvas({kGreen, kGreen, kGreen, kGreen, kRed, kRed, kRed, kRed})};

    struct Case {
        const char* what;
        std::string bytes;
        int plays;
        std::vector<int> delays;
        std::vector<Rgba> frames;  // the frames checked, from the first; the last also at the end
    };
    // A GIF loop count of 3 means three repeats after the first play, hence 4 plays; with no loop
    // block it plays once; 0 means for ever. APNG and WebP store the play count itself. An empty
    // frames list checks only the delays and the frame count.
    const std::vector<Case> cases = {
        {"GIF looping 3 times more", animtest::makeGif(4, 2, palette, gifFrames, 3), 4, {200, 50, 0, 70, 10},
         {canvas({kRed, kRed, kRed, kRed, kRed, kRed, kRed, kRed}),
          canvas({kRed, kGreen, kGreen, kRed, kRed, kRed, kRed, kRed}),
          canvas({kRed, kClear, kClear, kRed, kBlue, kRed, kRed, kRed}),
          canvas({kRed, kClear, kClear, kRed, kRed, kRed, kRed, kRed}), gifEnd}},
        {"GIF without a loop block", animtest::makeGif(4, 2, palette, gifFrames, -1), 1, {200, 50, 0, 70, 10}, {}},
        {"GIF for ever", animtest::makeGif(4, 2, palette, gifFrames, 0), 0, {200, 50, 0, 70, 10}, {}},
        {"APNG played twice", animtest::makeApng(4, 2, pngFrames, 2), 2, {100, 0, 30, 1000},
         {canvas({kRed, kRed, kRed, kRed, kRed, kRed, kRed, kRed}),
          canvas({kRed, mixed, mixed, kRed, kRed, kRed, kRed, kRed}),
          canvas({kRed, kClear, kClear, kRed, kBlue, kRed, kRed, kRed}), pngEnd}},
        {"APNG whose default picture is no frame", animtest::makeApng(4, 2, pngFrames, 0, true), 0,
         {100, 0, 30, 1000}, {canvas({kRed, kRed, kRed, kRed, kRed, kRed, kRed, kRed})}},
        {"WebP", animtest::makeWebp(4, 2, webpFrames, {70, 30, 250}, 5), 5, {70, 30, 250}, webpFrames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = decodeAll(c.bytes);
        ASSERT_EQ(d.error, "");
        EXPECT_EQ(d.plays, c.plays);
        EXPECT_EQ(d.delays, c.delays);
        EXPECT_EQ(d.frameCount, static_cast<int>(c.delays.size()));
        ASSERT_EQ(d.frames.size(), c.delays.size());
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_EQ(d.frames[i], normalised(c.frames[i])) << "frame " << i;
        }
    }
}

// A one-frame GIF or APNG and bytes that are no picture all count as success with no animation, so
// the caller handles them as still pictures.
TEST(TfxconvAnimation, StillPicturesAreNoAnimation) {
    const std::vector<std::uint8_t> palette = {0, 0, 0, 255, 0, 0};
    struct Case {
        const char* what;
        std::string bytes;
    };
    for (const Case& c : std::vector<Case>{
             {"a GIF of one frame", animtest::makeGif(2, 2, palette, {{0, 0, 2, 2, {1, 1, 1, 1}, 0, 0, -1}}, 0)},
             {"an APNG of one frame", animtest::makeApng(2, 2, {pngFrame(0, 0, 2, 2, kRed, 0, 0, 1, 1)}, 0)},
             {"not a picture", "hello"},
         }) {
        SCOPED_TRACE(c.what);
        tfxconv::ByteSource source(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
        std::unique_ptr<tfxconv::Animation> animation;
        std::string error;
        EXPECT_TRUE(tfxconv::openAnimation(source, "x", animation, error)) << error;
        EXPECT_FALSE(animation);
    }
}

// File delays of 0 and 10 ms are shown as 100 ms before speed applies: 0 at speed 4 gives 25.
// Speed divides the delay (100 at 2 gives 50), and 20 ms at speed 100 comes out as 5 ms.
TEST(TfxconvAnimation, DelaysFollowBrowsersAndTheSpeed) {
    struct Case {
        int fileMs;
        double speed;
        int shownMs;
    };
    for (const Case& c : std::vector<Case>{
             {0, 1, 100}, {10, 1, 100}, {20, 1, 20}, {100, 2, 50}, {100, 0.5, 200}, {20, 100, 5}, {0, 4, 25}}) {
        EXPECT_EQ(tfxconv::frameDelayMs(c.fileMs, c.speed), c.shownMs) << c.fileMs << " ms at " << c.speed;
    }
}

// Only the cells that changed, reached by the shortest moves from the row
// below the picture; a short unchanged stretch is written again.
TEST(TfxconvAnimation, ChangesRedrawOnlyTheCellsThatChanged) {
    using tfxconv::TextCell;
    // Six cells as 3 columns by 2 rows; the cursor starts on the row below the picture.
    const TermColour red = rgbColour(255, 0, 0);
    const TermColour blue = rgbColour(0, 0, 255);
    const std::vector<TextCell> shown(6, TextCell{" ", 0, red});
    std::vector<TextCell> next = shown;
    next[1].bg = blue;
    next[3].bg = blue;
    next[5].bg = blue;
    // A space's foreground is not seen: no change.
    next[2].fg = blue;
    std::string out;
    tfxconv::appendChanges(shown, next, 3, 2, out);
    // Traced: a synchronized update starts, the cursor goes 2 rows up to column 2 for cell 1, then
    // 1 down to column 1 for cell 3. Unchanged cell 4 is rewritten in red because that is shorter
    // than moving past it, then cell 5 follows. A reset and ESC 8 close the update.
    EXPECT_EQ(out,
              "\x1b[?2026h"
              "\x1b[2A\x1b[2G\x1b[48;2;0;0;255m "
              "\x1b[1B\x1b[1G \x1b[48;2;255;0;0m \x1b[48;2;0;0;255m "
              "\x1b[0m\x1b\x38\x1b[?2026l");
    // Identical frames produce no output at all, not even the synchronized-update brackets.
    out.clear();
    tfxconv::appendChanges(shown, shown, 3, 2, out);
    EXPECT_EQ(out, "");
}

// The escape sequence or character a cut leaves open, completed.
TEST(TfxconvStream, CutsCompleteTheSequenceInProgress) {
    // The text holds a colour SGR, a three-byte UTF-8 glyph, and a DCS string of 100 bytes ended
    // by ESC backslash.
    const std::string text = "ab\x1b[38;2;1;2;3mX\xE2\x96\x80Y\x1bP" + std::string(100, 'q') + "\x1b\\Z";
    struct Case {
        std::size_t cut;
        std::size_t end;
        bool close;
    };
    const std::size_t sgr = 2;
    const std::size_t glyph = text.find('\xE2');
    const std::size_t dcs = text.find("\x1bP");
    // Each case gives a cut position and where sequenceEnd must extend it: cuts before an escape
    // or on a character boundary stay, a cut inside the SGR moves past its final 'm', a cut inside
    // the glyph moves to its end, and a cut inside the DCS moves past its terminator. close is
    // expected false in every case.
    for (const Case& c : std::vector<Case>{
             {0, 0, false},
             {sgr, sgr, false},
             {sgr + 1, text.find('m') + 1, false},
             {text.find('m'), text.find('m') + 1, false},
             {glyph + 1, glyph + 3, false},
             {glyph + 3, glyph + 3, false},
             {dcs + 5, text.find("\x1b\\") + 2, false},
         }) {
        bool close = true;
        EXPECT_EQ(tfxconv::stream::sequenceEnd(text, c.cut, 1000, close), c.end) << "cut at " << c.cut;
        EXPECT_EQ(close, c.close);
    }
    // A string sequence too long to complete is left to be closed.
    bool close = false;
    // With a limit of 10 the DCS terminator lies too far off, so the cut stays where it was and
    // close reports that the string must be closed.
    EXPECT_EQ(tfxconv::stream::sequenceEnd(text, dcs + 5, 10, close), dcs + 5);
    EXPECT_TRUE(close);
}

TEST(TfxconvOptions, AnimationOptions) {
    const tfxconv::ParseResult parsed = tfxconv::parseOptions({"--loops", "0", "--speed=2.5", "--frame", "3", "a"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->loops, 0);
    EXPECT_EQ(parsed.options->speed, 2.5);
    EXPECT_EQ(parsed.options->frame, 3);
    const tfxconv::ParseResult defaults = tfxconv::parseOptions({"a"});
    EXPECT_EQ(defaults.options->loops, -1);
    EXPECT_EQ(defaults.options->speed, 1.0);
    EXPECT_EQ(defaults.options->frame, 0);
    // Rejected: negative or non-numeric loops, speed 0 and speed 1000 in either spelling, frame 0
    // (frames count from 1), a frame of 2000000, and --frame with no value.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--loops", "-1", "a"}, {"--loops", "x", "a"}, {"--speed", "0", "a"}, {"--speed", "1e3", "a"},
             {"--speed", "1000", "a"}, {"--frame", "0", "a"}, {"--frame", "2000000", "a"}, {"--frame"}}) {
        EXPECT_FALSE(tfxconv::parseOptions(bad).options) << bad[0] << " " << bad.back();
    }
}

class TfxconvProcessTest : public tfxtest::TempFolderTest {
protected:
    // Writes raw bytes unchanged, for animation files that writePng cannot make.
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

// Any stderr output fails the calling test, so every run here must be silent.
std::string runCollected(const std::vector<std::string>& args, const tfxconv::Environment& environment,
                         int& status) {
    std::string out;
    std::string err;
    status = tfxconv::run(args, environment, out, err);
    EXPECT_EQ(err, "");
    return out;
}

// Into a pipe or a file the first frame (or --frame N) is a picture like any
// other: the same text as a still picture of that frame.
TEST_F(TfxconvProcessTest, OffATerminalAFrameIsWrittenLikeAStillPicture) {
    const std::vector<Rgba> frames = {canvas({kRed, kRed, kGreen, kGreen, kRed, kRed, kGreen, kGreen}),
                                      canvas({kBlue, kClear, kRed, kRed, kBlue, kClear, kRed, kRed})};
    std::vector<animtest::PngFrame> png;
    for (const Rgba& f : frames) png.push_back({0, 0, 4, 2, f, 0, 0, 1, 10});
    const std::vector<std::string> animations = {write("a.webp", animtest::makeWebp(4, 2, frames, {100, 100}, 0)),
                                                 write("a.png", animtest::makeApng(4, 2, png, 0))};
    // A default Environment stands for output that is not a terminal.
    const tfxconv::Environment pipe;
    for (const std::string& animation : animations) {
        SCOPED_TRACE(animation);
        for (int frame = 1; frame <= 2; ++frame) {
            int status = 0;
            // Each animation frame is also written as a still PNG, and its output is the expected
            // text for --frame N; frame 1 uses no --frame at all.
            const std::string still = writePng("still.png", 4, 2, frames[static_cast<std::size_t>(frame - 1)]);
            const std::string expected = runCollected({"-c", "24", "-s", "8x", still}, pipe, status);
            ASSERT_EQ(status, 0);
            std::vector<std::string> args = {"-c", "24", "-s", "8x", animation};
            if (frame > 1) args.insert(args.begin(), {"--frame", std::to_string(frame)});
            EXPECT_EQ(runCollected(args, pipe, status), expected) << "frame " << frame;
            EXPECT_EQ(status, 0);
        }
        std::string out;
        std::string err;
        // A frame past the end exits with status 1 and names the frame count in the error.
        EXPECT_EQ(tfxconv::run({"--frame", "3", animation}, pipe, out, err), 1);
        EXPECT_NE(err.find("has 2 frames"), std::string::npos) << err;
    }
}

// On a terminal: the cursor hidden, the first frame as lines, every later
// one in place (no new line), then the cursor shown below the picture.
TEST_F(TfxconvProcessTest, OnATerminalFramesRedrawInPlace) {
    const std::vector<Rgba> frames = {canvas({kRed, kRed, kGreen, kGreen, kRed, kRed, kGreen, kGreen}),
                                      canvas({kGreen, kGreen, kRed, kRed, kGreen, kGreen, kRed, kRed})};
    const std::string file = write("a.webp", animtest::makeWebp(4, 2, frames, {100, 100}, 0));
    tfxconv::Environment terminal;
    terminal.outputIsTerminal = true;
    terminal.terminalColumns = 40;
    terminal.terminalRows = 10;
    int status = 0;
    // Speed 20 divides the 100 ms delays down to 5 ms, and --loops 2 gives two plays of two
    // frames.
    const std::string out = runCollected({"-c", "24", "--loops", "2", "--speed", "20", file}, terminal, status);
    ASSERT_EQ(status, 0);
    // The output must open by hiding the cursor and close with a reset, ESC 8 and the cursor shown
    // again.
    const std::string end = "\x1b[0m\x1b\x38\x1b[?25h";
    ASSERT_EQ(out.rfind("\x1b[?25l", 0), 0u);
    ASSERT_GE(out.size(), end.size());
    EXPECT_EQ(out.substr(out.size() - end.size()), end);
    // ESC 7 saves the cursor after the first frame; everything before it is the first frame as
    // ordinary lines, at most 9 on a 10-row terminal.
    const std::size_t firstFrameEnd = out.find("\x1b\x37");
    ASSERT_NE(firstFrameEnd, std::string::npos);
    const std::string firstFrame = out.substr(0, firstFrameEnd);
    const int rows = static_cast<int>(std::count(firstFrame.begin(), firstFrame.end(), '\n'));
    EXPECT_GE(rows, 1);
    EXPECT_LE(rows, 9);
    // Four frames in all (two plays of two), three of them in place.
    const std::string rest = out.substr(firstFrameEnd);
    EXPECT_EQ(rest.find('\n'), std::string::npos);
    std::size_t updates = 0;
    for (std::size_t at = rest.find("\x1b[?2026h"); at != std::string::npos; at = rest.find("\x1b[?2026h", at + 1)) {
        ++updates;
    }
    EXPECT_EQ(updates, 3u);
}

struct Process {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

// Forks and runs the tool with stdout and stderr sent to new pipes. The child puts SIGPIPE and
// SIGINT back to their default action before execv, so these signals can end it, and exits with
// 127 if execv fails. The parent closes the write ends so that reads see end of file once the
// child is gone.
Process start(const std::vector<std::string>& args) {
    int out[2];
    int err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    Process p;
    p.pid = ::fork();
    if (p.pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(TFXCONV_PATH));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(TFXCONV_PATH, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    p.out = out[0];
    p.err = err[0];
    return p;
}

std::string readAll(int fd) {
    std::string all;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return all;
}

int waitFor(pid_t pid) {
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return status;
}

// Every CSI sequence in `text` ends with its final byte.
bool sequencesWhole(const std::string& text) {
    for (std::size_t at = text.find("\x1b["); at != std::string::npos; at = text.find("\x1b[", at + 1)) {
        std::size_t i = at + 2;
        while (i < text.size() && (text[i] < 0x40 || text[i] > 0x7E)) ++i;
        if (i == text.size()) return false;
    }
    return true;
}

// A large output read slowly; a stop signal once the first bytes are in.
TEST_F(TfxconvProcessTest, AStopSignalMidWriteCompletesTheSequenceAndResets) {
    const Rgba noise = [] {
        Rgba pixels(160 * 100 * 4);
        // A fixed pattern of bytes, different from cell to cell, so that the output holds many
        // colour sequences.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7919 % 251);
        return pixels;
    }();
    const std::string picture = writePng("noise.png", 160, 100, noise);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Four copies at 400 columns give far more output than a pipe holds, so the tool is still
        // writing when the signal comes.
        Process p = start({"-c", "24", "-s", "400x", picture, picture, picture, picture});
        std::string out;
        char buffer[512];
        bool sent = false;
        ssize_t n;
        // The signal goes once, after the first read. The short sleeps between reads keep the pipe
        // full, so the tool is blocked partway through a write when the signal arrives.
        while ((n = ::read(p.out, buffer, sizeof buffer)) > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
            if (!sent) {
                ::kill(p.pid, signal);
                sent = true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::close(p.out);
        const std::string err = readAll(p.err);
        const int status = waitFor(p.pid);
        // The tool must die by the same signal it received, with nothing on stderr, after
        // finishing the open sequence and writing a reset.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(err, "");
        const std::string reset = "\x1b[0m\x1b[?25h";
        ASSERT_GT(out.size(), reset.size());
        EXPECT_EQ(out.substr(out.size() - reset.size()), reset);
        EXPECT_TRUE(sequencesWhole(out));
        // Cut in the middle, not after all of it.
        EXPECT_LT(out.size(), 4 * 400 * 125 * 20u);
    }
}

TEST_F(TfxconvProcessTest, ABrokenPipeEndsQuietlyBySigpipe) {
    const std::string picture = writePng("p.png", 64, 64, animtest::solid(64, 64, kRed));
    // Twenty copies at 300 columns keep the tool writing long after the reader has left.
    std::vector<std::string> args = {"-c", "24", "-s", "300x"};
    for (int i = 0; i < 20; ++i) args.push_back(picture);
    Process p = start(args);
    char buffer[1000];
    ASSERT_GT(::read(p.out, buffer, sizeof buffer), 0);
    ::close(p.out);  // the reader goes away, as head -c 1000 does
    const std::string err = readAll(p.err);
    const int status = waitFor(p.pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // Dying by SIGPIPE with nothing on stderr is the quiet ending expected after the reader
    // closes.
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_EQ(err, "");
}

// The first picture is out while the second cannot even be opened yet (a
// FIFO no one writes): nothing waits for the end.
TEST_F(TfxconvProcessTest, EachPictureIsWrittenAsSoonAsItIsConverted) {
    const std::string picture = writePng("p.png", 8, 8, animtest::solid(8, 8, kRed));
    const std::string fifo = (dir / "later.png").string();
    // Opening a FIFO for reading blocks until someone opens it for writing, so the tool stalls on
    // the second file until the test writes to it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Process p = start({"-c", "24", "-s", "4x", picture, fifo, picture});
    std::string first;
    char buffer[4096];
    // Reads until at least two lines have ended and the last byte read is a newline, which is
    // taken as the whole of the first picture.
    while (first.find('\n') == std::string::npos || first.back() != '\n' ||
           std::count(first.begin(), first.end(), '\n') < 2) {
        const ssize_t n = ::read(p.out, buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        first.append(buffer, static_cast<std::size_t>(n));
    }
    // Now give it the second picture.
    const std::string bytes = [&] {
        std::ifstream in(picture, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    {
        // The stream is closed at the end of this block, which gives the tool end of file on the
        // FIFO.
        std::ofstream(fifo, std::ios::binary) << bytes;
    }
    const std::string rest = readAll(p.out);
    readAll(p.err);
    const int status = waitFor(p.pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The second and third files hold the same picture as the first, so what follows is the first
    // picture's text twice.
    EXPECT_EQ(rest, first + first);
}

}  // namespace
