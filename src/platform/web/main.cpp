// The browser's entry points. The page owns the loop: it opens the show,
// calls pw_web_frame on every animation frame and closes it at the end. The
// still pictures and the node test run the recorder's headless back-ends on
// their virtual clock instead, so that they draw what the recorder draws.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <emscripten/emscripten.h>

#include "app/demo.h"
#include "audio/ogg_pages.h"
#include "common/regular_file.h"
#include "scenes/render_target.h"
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
// What pw_web_seek_run returns; the page has the same numbers.
enum SeekResult : int { kSeekGoing = 0, kSeekLanded = 1, kSeekEnded = 2 };

// A seek runs the show ahead in steps of at least this many milliseconds,
// and larger ones for a long way, so that any seek takes about as many
// passes as this: a pass draws a scene, a millisecond or so.
constexpr std::int64_t kSeekMinStepMs = 10;
constexpr std::int64_t kSeekPasses = 500;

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
    // The scenes in the order they were made, for telling which one plays.
    std::vector<const RenderTarget*> scenesMade;
    // The seek under way: where it goes, the step and the position reached.
    std::int64_t seekTarget = 0;
    std::int64_t seekStep = kSeekMinStepMs;
    std::int64_t seekAt = 0;
};

Show& show() {
    static Show instance;
    return instance;
}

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
// `lengthOverride`: the music's length to run by instead of the file's, for
// a run on the music's opening part alone.
std::optional<std::int32_t> runHeadless(const char* stepList,
                                        const std::function<bool(const CellScreen&, std::uint32_t)>& onFrame,
                                        std::optional<std::int32_t> lengthOverride = std::nullopt) {
    const auto steps = stepsFrom(stepList);
    if (!steps) return std::nullopt;
    HeadlessRun run(*steps, lengthOverride);
    // Failures shown on the page instead of standard error.
    run.console.onFailure = [](std::string_view message) { pw_host_failure(message.data(), message.size()); };
    run.handleFrames(onFrame);
    if (runPresentation(run.platform, DemoOptions{.countdown = false}) != 0) return std::nullopt;
    return run.music.length();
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
        s.scenesMade.clear();
        for (const auto& scene : s.demo->scenes()) s.scenesMade.push_back(scene.get());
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

// Starts running the show ahead, silently, from where it is to music time
// `targetMs` (the page has stopped the sound); pw_web_seek_run does the work.
// The steps are the largest of kSeekMinStepMs and a kSeekPasses'th of the
// way, so that a long seek costs no more passes than a short one: the scenes
// then hand over and take their times on those steps, as they would on a
// machine drawing that few pictures. 0 without a show.
EMSCRIPTEN_KEEPALIVE int pw_web_seek_begin(std::uint32_t targetMs) {
    Show& s = show();
    if (!s.demo) return 0;
    s.seekTarget = targetMs;
    s.seekAt = std::min<std::int64_t>(s.music.lastHeardMs(), s.seekTarget);
    const std::int64_t way = s.seekTarget - s.seekAt;
    // Whole steps of the music clock's 10 ms grid, so that every step is taken as it is.
    const std::int64_t step = std::max(kSeekMinStepMs, (way + kSeekPasses - 1) / kSeekPasses);
    s.seekStep = (step + kSeekMinStepMs - 1) / kSeekMinStepMs * kSeekMinStepMs;
    s.music.runAt(s.seekAt);
    s.console.hold();
    return 1;
}

// Runs the seek on for about `sliceMs` of wall time, a pass at a time. Once
// the show stands at the target its screen there is drawn whole and the
// page starts the sound from dataset.musicMs; the music heard is then the
// page's again (kSeekLanded). kSeekEnded: the target was the end.
EMSCRIPTEN_KEEPALIVE int pw_web_seek_run(double sliceMs) {
    Show& s = show();
    if (!s.demo || !s.music.running()) return kSeekEnded;
    const double until = emscripten_get_now() + sliceMs;
    do {
        // The first pass of a new show only starts it, at its present position.
        const bool started = s.music.started();
        const bool there = s.seekAt >= s.seekTarget;
        if (s.demo->pass() == DemoState::Ended) {
            s.music.live();
            s.console.release();
            return kSeekEnded;
        }
        if (started && there) {
            s.music.live();
            s.console.release();
            return kSeekLanded;
        }
        if (started) {
            s.seekAt = std::min(s.seekAt + s.seekStep, s.seekTarget);
            s.music.runAt(s.seekAt);
        }
    } while (emscripten_get_now() < until);
    return kSeekGoing;
}

// The whole music has come and is /data/music.ogg: the core checks it and
// learns its length. 0 after a failure, which the page has been shown.
EMSCRIPTEN_KEEPALIVE int pw_web_music_whole() {
    // Read with the C library: the C++ streams would add half again to the program's size.
    std::uint64_t size = 0;
    std::FILE* file = openRegularFile("/data/music.ogg", size);
    std::vector<std::uint8_t> bytes;
    bool read = file != nullptr;
    if (read) {
        bytes.resize(static_cast<std::size_t>(size));
        read = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
        std::fclose(file);
    }
    if (!read || !show().music.openWhole(bytes)) {
        fail("unable to open data/music.ogg");
        return 0;
    }
    return 1;
}

// The music time the show stands at: where the page's seeks start from.
EMSCRIPTEN_KEEPALIVE double pw_web_position() { return static_cast<double>(show().music.lastHeardMs()); }

// Which scene plays now, numbered from 1 in the order they were made; 0
// without a show. For the benchmark that times the passes scene by scene.
EMSCRIPTEN_KEEPALIVE int pw_web_scene() {
    const Show& s = show();
    if (!s.demo || s.demo->scenes().empty()) return 0;
    const auto made = std::find(s.scenesMade.begin(), s.scenesMade.end(), s.demo->scenes().front().get());
    return made == s.scenesMade.end() ? 0 : static_cast<int>(made - s.scenesMade.begin()) + 1;
}

// Of the music come so far (the page's copy, `size` bytes at `data`), the
// pages that hold more than `seconds` of it, as a stream of their own: their
// length in bytes, the last marked in place as the stream's end; 0 while
// there are no such pages.
EMSCRIPTEN_KEEPALIVE double pw_web_music_opening(std::uint8_t* data, std::size_t size, double seconds) {
    const auto found = ogg_pages::opening(data, size, seconds);
    if (!found) return 0;
    ogg_pages::markEnd(data + found->lastPage, found->end - found->lastPage);
    return static_cast<double>(found->end);
}

// The music's length in milliseconds, -1 while only its opening is known.
EMSCRIPTEN_KEEPALIVE int pw_web_music_length() {
    WebMusicPlayer& music = show().music;
    return music.lengthKnown() ? music.lengthMs() : -1;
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

// The poster under the prompt: the still at `atMs` on the steps of
// `stepList`, drawn from the data files as they are, which may hold only the
// music's opening. 0 after a failure.
EMSCRIPTEN_KEEPALIVE int pw_web_poster(std::uint32_t atMs, const char* stepList) {
    CellScreen screen{};
    std::uint32_t shownMs = 0;
    const auto length = runHeadless(
        stepList,
        [&](const CellScreen& cells, std::uint32_t timeMs) {
            if (timeMs > atMs) return false;
            screen = cells;
            shownMs = timeMs;
            return true;
        },
        std::numeric_limits<std::int32_t>::max());
    if (!length) return 0;
    show().console.reset();
    show().console.present(screen, shownMs);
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
