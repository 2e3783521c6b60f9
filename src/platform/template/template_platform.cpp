// A new platform, in one file: copy this folder to src/platform/<name>/, fill
// in each function with the platform's own calls, list the folder in
// src/platform/CMakeLists.txt (pw_backends_<name>) and choose it with
// -DPW_PLATFORM=<name>. Nothing here is built.
//
// The core asks for three services (src/contract/platform.h) and never sees
// how they are made; a back-end includes the contract, the platform's own
// headers and nothing of the core but the entry point's runPresentation (or,
// for a host that owns its loop, Demo::pass).

#include <cstdint>
#include <span>
#include <string_view>

#include "app/demo.h"
#include "contract/platform.h"

namespace {

// Shows 80x50 cells of CP437 glyphs in 16 colours (common/types.h: the
// character in the low byte, the colours in the high one), and reports keys.
class TemplateConsole : public Console {
public:
    // Take each step in order and stop at the first that fails, naming it:
    // the core turns the step into the message the user sees.
    ConsoleOpening open(std::string_view title) override {
        (void)title;
        return {};
    }
    // The whole screen at once; `timeMs` is the music time it was drawn for.
    // Drawing pixels? src/pixels draws cells as a terminal shows them.
    void present(const CellScreen& cells, std::uint32_t timeMs) override {
        (void)cells;
        (void)timeMs;
    }
    void setTitle(std::string_view title) override { (void)title; }
    // True once Escape was pressed or the user asked the program to end.
    bool escapePressed() override { return false; }
    // The tip and the countdown, unbuffered.
    void writeStdout(std::string_view text) override { (void)text; }
    // A start-up failure: give the screen back, show the message, wait for a key.
    void reportFailure(std::string_view message) override { (void)message; }
};

// Plays the Ogg Vorbis block (src/audio decodes it, or the platform does) and
// tells how much of it the listener has heard.
class TemplateMusic : public MusicPlayer {
public:
    // `appName` is what the platform's sound settings list the program as.
    bool initialise(std::string_view appName) override {
        (void)appName;
        return true;
    }
    bool open(std::span<const std::uint8_t> data) override { return !data.empty(); }
    void start() override {}
    std::int32_t lengthMs() override { return 0; }
    // The position as near to the speakers as the platform can tell; `ended`
    // once everything has been heard.
    HeardPosition heard() override { return {}; }
    void close() override {}
};

// A millisecond counter (wrapping at 2^32) and a sleep.
class TemplateClock : public SystemClock {
public:
    std::uint32_t tickCount() override { return 0; }
    void sleep(std::uint32_t milliseconds) override { (void)milliseconds; }
};

}  // namespace

// The entry point: the core on this platform's back-ends. A host that owns
// its loop (a browser's animation frames) builds a Demo instead and calls
// pass() from its own callback until it returns DemoState::Ended.
int main() {
    TemplateConsole console;
    TemplateMusic music;
    TemplateClock clock;
    Platform platform{console, music, clock};
    return runPresentation(platform);
}
