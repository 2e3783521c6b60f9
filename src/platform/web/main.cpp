// The browser's entry points. The page owns the loop: it opens the show,
// calls pw_web_frame on every animation frame and closes it at the end. The
// still pictures and the node test run the recorder's headless back-ends on
// their virtual clock instead, so that they draw what the recorder draws.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <emscripten/emscripten.h>

#include "app/demo.h"
#include "common/texts.h"
#include "pixels/screen_picture.h"
#include "platform/headless/headless.h"
#include "platform/headless/step_list.h"
#include "platform/web/host.h"
#include "platform/web/web_console.h"
#include "platform/web/web_music.h"

namespace {

// What pw_web_frame returns; the page has the same numbers.
enum FrameResult : int { kFramePlaying = 1, kFrameEnded = 2 };

// A frame is one screen: the page calls again on its next animation frame.
// A pass that starts the music or sees no advance presents nothing, so a
// frame may take a few.
constexpr int kPassesPerFrame = 4;

struct Show {
    WebConsole console;
    WebMusicPlayer music;
    WebClock clock;
    Platform platform{console, music, clock};
    std::unique_ptr<Demo> demo;
};

Show& show() {
    static Show instance;
    return instance;
}

// The headless console, with failures shown on the page instead of standard error.
class PageHeadlessConsole : public HeadlessConsole {
public:
    void reportFailure(std::string_view message) override { pw_host_failure(message.data(), message.size()); }
};

void fail(const std::string& message) { pw_host_failure(message.data(), message.size()); }

std::optional<std::vector<std::uint32_t>> stepsFrom(const char* list) {
    auto steps = parseSteps(list);
    if (!steps) fail(std::string("step=") + list + " is not a list of positive milliseconds (such as 10 or 7,13)");
    return steps;
}

// The show as the recorder runs it: headless, on a virtual clock moving in
// the steps of `stepList`, each presented screen handed to `onFrame`, which
// stops the run by returning false. The music's length; nullopt after a
// failure, which the page has been shown.
std::optional<std::int32_t> runHeadless(const char* stepList,
                                        const std::function<bool(const CellScreen&, std::uint32_t)>& onFrame) {
    const auto steps = stepsFrom(stepList);
    if (!steps) return std::nullopt;
    PageHeadlessConsole console;
    VirtualClock clock;
    VirtualMusicPlayer player(clock, *steps);
    Platform platform{console, player, clock};
    // No one is at the keyboard: music heard out ends the run.
    console.endWhen = [&] { return player.ended(); };
    console.onFrame = [&](const CellScreen& cells, std::uint32_t timeMs) {
        if (!onFrame(cells, timeMs)) console.requestStop();
    };
    if (runPresentation(platform, DemoOptions{.countdown = false}) != 0) return std::nullopt;
    return player.length();
}

}  // namespace

extern "C" {

// Loads the data files from the page's file system, builds the scenes and
// opens the canvas; the music starts on the first frame. 0 after a failure,
// which the page has been shown.
EMSCRIPTEN_KEEPALIVE int pw_web_open() {
    Show& s = show();
    s.demo.reset();
    s.console.reset();
    try {
        s.demo = std::make_unique<Demo>(std::string(demoTitle), s.platform, DemoOptions{.countdown = false});
        return 1;
    } catch (const std::exception& failure) {
        s.console.reportFailure(failure.what());
        return 0;
    }
}

// Moves the show on to the music heard now and presents one screen.
EMSCRIPTEN_KEEPALIVE int pw_web_frame() {
    Show& s = show();
    if (!s.demo) return kFrameEnded;
    const std::uint64_t before = s.console.presented();
    for (int i = 0; i < kPassesPerFrame; ++i) {
        if (s.demo->pass() == DemoState::Ended) return kFrameEnded;
        if (s.console.presented() != before) break;
    }
    return kFramePlaying;
}

// Escape: the next pass ends the show.
EMSCRIPTEN_KEEPALIVE void pw_web_escape() { show().console.pressEscape(); }

// The canvas's size in device pixels; the screen shown is presented again at
// that size. 0 where a side is out of range.
EMSCRIPTEN_KEEPALIVE int pw_web_canvas_size(int width, int height) {
    return show().console.resizeCanvas(width, height) ? 1 : 0;
}

// Stops the music and lets go of everything the show loaded.
EMSCRIPTEN_KEEPALIVE void pw_web_close() { show().demo.reset(); }

// Presents the screen `paintitwarm-record --format png --step LIST --at MS`
// draws: the last one presented at or before `atMs`. 0 after a failure.
EMSCRIPTEN_KEEPALIVE int pw_web_still(std::uint32_t atMs, const char* stepList) {
    CellScreen screen{};
    const auto length = runHeadless(stepList, [&](const CellScreen& cells, std::uint32_t timeMs) {
        if (timeMs > atMs) return false;
        screen = cells;
        return true;
    });
    if (!length) return 0;
    if (atMs > static_cast<std::uint32_t>(*length)) {
        fail("at=" + std::to_string(atMs) + " is past the end of the music (" + std::to_string(*length) + " ms)");
        return 0;
    }
    show().console.reset();
    show().console.present(screen, atMs);
    return 1;
}

// The whole show on the recorder's virtual clock, every presented screen
// handed to the host with its music time. 0 after a failure.
EMSCRIPTEN_KEEPALIVE int pw_web_record(const char* stepList) {
    return runHeadless(stepList, [](const CellScreen& cells, std::uint32_t timeMs) {
        pw_host_frame(timeMs, cells.data());
        return true;
    }) ? 1 : 0;
}

}  // extern "C"
