#include "app/demo.h"

#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "app/console.h"
#include "app/data_folder.h"
#include "assets/image.h"
#include "common/demo_exception.h"
#include "common/texts.h"
#include "scenes/scene1.h"
#include "scenes/scene2.h"
#include "scenes/scene3.h"
#include "scenes/scene_x.h"
#include "tfx/converter_set.h"

namespace {

// Loads the data file `name` from `data` with `load`. A failure's message
// names the file as data/NAME wherever it was read from, as the messages
// always have, and gains the line that says where it was looked for.
template <class Load>
auto fromDataFolder(const DataFolder& data, std::string_view name, std::string_view what, Load load) {
    const std::string path = data.file(name);
    try {
        return load(path);
    } catch (DemoException& failure) {
        const std::size_t at = failure.message.find(path);
        if (at == std::string::npos) throw;
        failure.message.replace(at, path.size(), "data/" + std::string(name));
        failure.advice = data.explain(name, what);
        throw;
    }
}

// The presentation's scenes, created in play order: creation order fixes the
// order keys. Each takes its converter from the set the demo owns.
SceneList presentationScenes(PlayOrder& order, Font& font, const DataFolder& data, TFX_ConverterSet& converters) {
    SceneList scenes;
    scenes.push_back(std::make_unique<Scene1>(order, font, converters));
    scenes.push_back(std::make_unique<Scene2>(
        order, fromDataFolder(data, "1.bmp", "a BMP picture of 160x100 pixels", [](const std::string& path) {
            return std::make_unique<Image>(path, 160, 100);
        }),
        converters));
    scenes.push_back(std::make_unique<Scene3>(order, converters));
    scenes.push_back(std::make_unique<SceneX>(order, font, converters));
    return scenes;
}

}  // namespace

Demo::Demo(std::string titleText, Platform& platformServices, DemoOptions options)
    : title(std::move(titleText)), platform(platformServices) {
    cells = std::make_unique<CellScreen>();
    cells->fill(0);

    const DataFolder data = DataFolder::find(options.installedData);
    music = fromDataFolder(data, "music.ogg", "Ogg Vorbis music", [&](const std::string& path) {
        return std::make_unique<MusicStream>(path, platform.music, title);
    });

    auto fontImage = fromDataFolder(data, "font.bmp", "a BMP picture of 32x3008 pixels", [](const std::string& path) {
        return std::make_unique<Image>(path, 32, 3008);
    });
    font = std::make_unique<Font>();
    font->glyphSize = fontImage->width;
    font->stripHeight = fontImage->height;
    font->xDivisor = 1;
    font->image = std::move(fontImage);

    if (options.scenes) {
        sceneList = options.scenes(playOrder, *font);
    } else {
        // Every converter table is built here, before the countdown.
        converters = std::make_unique<TFX_ConverterSet>();
        sceneList = presentationScenes(playOrder, *font, data, *converters);
    }

    setupConsole(platform.console, title);
    if (options.countdown) {
        counting.emplace(platform.console, platform.clock);
        current = DemoState::Countdown;
    }
}

Demo::~Demo() {
    // Scenes in their final list order, then the font, then the music (the
    // player closes before its block is freed), then the screen.
    while (!sceneList.empty()) sceneList.pop_front();
    font.reset();
    music.reset();
    cells.reset();
}

void Demo::presentCells(std::uint32_t now) { platform.console.present(*cells, now); }

void Demo::updateTitle(std::uint32_t now, std::uint32_t prev) {
    platform.console.setTitle(statsTitle(title, now, prev));
}

DemoState Demo::pass() {
    switch (current) {
        case DemoState::Countdown:
            if (!counting->step()) {
                counting.reset();
                current = DemoState::Playing;
            }
            // Escape and a request to end are seen at once, not when the count is over.
            if (platform.console.escapePressed()) current = DemoState::Ended;
            break;
        case DemoState::Playing:
            if (started) {
                play();
            } else {
                start();
            }
            break;
        case DemoState::Ended:
            break;
    }
    return current;
}

void Demo::run() {
    while (pass() != DemoState::Ended) {
    }
}

void Demo::start() {
    started = true;
    music->start();
    t0 = static_cast<std::uint32_t>(music->time());
    prev = t0;
    if (platform.console.escapePressed()) current = DemoState::Ended;
}

void Demo::play() {
    const std::uint32_t now = static_cast<std::uint32_t>(music->time()) - t0;
    bool done = false;
    if (now > prev) {
        if (showStats) updateTitle(now, prev);
        const std::uint32_t ticks = (now - prev - 1) / 10 + 1;
        // The front scene stays fixed for the whole pass: a hand-over only
        // changes keys, and the list is re-sorted after the output.
        if (!sceneList.empty()) {
            RenderTarget& front = *sceneList.front();
            for (std::uint32_t i = 0; i < ticks; ++i) front.update(now);
            front.render(*cells, now);
        }
        presentCells(now);
        // The end test reads the music time again, not the elapsed time.
        const std::int32_t time = music->time();
        const std::int32_t length = music->lengthMs();
        if (time >= length) done = true;
        sortScenes(sceneList);
    } else {
        platform.clock.sleep(1);
    }
    prev = now;
    // Escape is tested after every pass; the end of the music takes effect
    // before the next one.
    if (platform.console.escapePressed() || done) current = DemoState::Ended;
}

int runPresentation(Platform& platform, DemoOptions options) {
    std::unique_ptr<Demo> demo;
    const std::string program = options.program;
    try {
        demo = std::make_unique<Demo>(std::string(demoTitle), platform, std::move(options));
        demo->run();
        demo.reset();
        return 0;
    } catch (const DemoException& failure) {
        // A console's refusal is the advice alone.
        std::string text = failure.message;
        if (!failure.advice.empty()) text += (text.empty() ? "" : "\n") + program + ": " + failure.advice + '.';
        platform.console.reportFailure(text);
    } catch (const std::bad_alloc& failure) {
        platform.console.reportFailure(std::string(failure.what()) + "\n" + program +
                                       ": out of memory: close other programs and start it again.");
    } catch (const std::exception& failure) {
        platform.console.reportFailure(std::string(failure.what()) + "\n" + program +
                                       ": the presentation failed unexpectedly.");
    }
    demo.reset();
    return 1;
}
