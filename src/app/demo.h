#pragma once
// The application object: owns the screen, the music, the font and the
// scenes, runs the presentation on the music clock and tears it down.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/console.h"
#include "app/music_stream.h"
#include "assets/font.h"
#include "common/types.h"
#include "contract/platform.h"
#include "scenes/render_target.h"

struct TFX_ConverterSet;

// Makes the scenes in play order, each numbered in `order` as it is created
// (creation order fixes the order keys); throws DemoException when a scene's
// data cannot be loaded.
using SceneMaker = std::function<SceneList(PlayOrder& order, Font& font)>;

struct DemoOptions {
    // The headless recorder skips the countdown; the presentation always runs it.
    bool countdown = true;
    // The name that starts the program's own line after a failure message.
    std::string program = "paintitwarm";
    // The installed data folder, looked in when the working directory has no
    // data/ (see DataFolder); empty for none.
    std::string installedData{};
    // The scenes to play; empty: the presentation's own. Tests play their own.
    SceneMaker scenes = nullptr;
};

// Where the presentation is: counting down, playing, or over (Escape, a
// request to end, or the end of the music).
enum class DemoState { Countdown, Playing, Ended };

class Demo {
public:
    // Loads everything, builds the scenes, prepares the console and writes the
    // countdown's tip; throws DemoException when a step fails.
    Demo(std::string title, Platform& platform, DemoOptions options = {});
    ~Demo();
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    // One step, for a host that owns its loop: a step of the countdown, the
    // start of the music, or one pass of the main loop. Returns the state
    // after it; nothing more happens once it is Ended.
    DemoState pass();
    DemoState state() const { return current; }

    // The main loop, until Escape or the end of the music.
    void run();

    // The scenes in their present order, the one playing in front, and the
    // order they are numbered on (how many are alive): for a host or a test
    // that watches the show.
    const SceneList& scenes() const { return sceneList; }
    const PlayOrder& order() const { return playOrder; }

private:
    void start();
    void play();
    // Shows `cells` on the console, drawn for music time `now`.
    void presentCells(std::uint32_t now);
    void updateTitle(std::uint32_t now, std::uint32_t prev);

    std::unique_ptr<Font> font;
    std::string title;
    bool showStats = false;
    std::unique_ptr<CellScreen> cells;
    // The converters the presentation's scenes use; they outlive the scenes.
    std::unique_ptr<TFX_ConverterSet> converters;
    // Declared before the scenes, which give their count back to it as they go.
    PlayOrder playOrder;
    SceneList sceneList;
    std::unique_ptr<MusicStream> music;

    Platform& platform;
    std::optional<Countdown> counting;
    DemoState current = DemoState::Playing;
    bool started = false;
    // The loop's reference time and the previous elapsed time.
    std::uint32_t t0 = 0;
    std::uint32_t prev = 0;
};

// The entry point's work: build the Demo, run it, tear it down. A start-up
// failure is reported through the console and gives exit code 1.
int runPresentation(Platform& platform, DemoOptions options = {});
