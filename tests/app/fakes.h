#pragma once
// Scripted stand-ins for the platform: a console that keeps what it is given,
// a music player whose heard positions the test sets, and a clock the test drives.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "contract/platform.h"
#include "scenes/render_target.h"

struct FakeConsole : Console {
    // The step that fails, and the window size the console reports then.
    std::optional<ConsoleStep> failStep;
    std::optional<WindowSize> window;
    int opens = 0;
    struct Frame {
        CellScreen cells;
        std::uint32_t timeMs;
    };
    std::vector<Frame> frames;
    std::string out;
    std::string failure;
    std::function<bool(int poll)> escape = [](int) { return false; };
    int polls = 0;
    std::string title;

    ConsoleOpening open(std::string_view text) override {
        ++opens;
        title = text;
        return {failStep, failStep ? window : std::nullopt, std::nullopt};
    }
    void present(const CellScreen& cells, std::uint32_t timeMs) override { frames.push_back({cells, timeMs}); }
    void setTitle(std::string_view text) override { title = text; }
    bool escapePressed() override { return escape(polls++); }
    void writeStdout(std::string_view text) override { out += text; }
    void reportFailure(std::string_view message) override { failure = message; }
};

struct FakeMusic : MusicPlayer {
    bool initOk = true;
    bool openOk = true;
    // Successive positions heard; the last one repeats. Heard to the end once
    // a position reaches the length, unless it says so itself.
    std::deque<HeardPosition> positions{{0, false}};
    std::int32_t length = 1000000;
    std::uint32_t grid = 1;
    bool started = false;
    int closes = 0;
    std::span<const std::uint8_t> data;
    std::uint8_t firstByteAtClose = 0;

    bool initialise(std::string_view) override { return initOk; }
    bool open(std::span<const std::uint8_t> block) override {
        data = block;
        return openOk;
    }
    void start() override { started = true; }
    std::int32_t lengthMs() override { return length; }
    HeardPosition heard() override {
        HeardPosition p = positions.front();
        if (positions.size() > 1) positions.pop_front();
        p.ended = p.ended || p.ms >= length;
        return p;
    }
    std::uint32_t gridMs() const override { return grid; }
    void close() override {
        ++closes;
        // The block must still be alive here: it is freed after the player closes.
        if (!data.empty()) firstByteAtClose = data[0];
    }
    // Positions heard in turn, none of them the end unless at the length.
    void hear(std::initializer_list<std::int64_t> ms) {
        positions.clear();
        for (const std::int64_t m : ms) positions.push_back({m, false});
    }
};

struct FakeClock : SystemClock {
    std::uint32_t now = 0;
    std::uint32_t step = 1;  // each sleep moves the clock on by this much
    int sleeps = 0;
    std::uint32_t tickCount() override { return now; }
    void sleep(std::uint32_t) override {
        ++sleeps;
        now += step;
    }
};

// Every call a scene receives, in order, for all scenes.
struct CallLog {
    std::vector<std::string> entries;
};

struct FakeScene : RenderTarget {
    FakeScene(PlayOrder& order, std::string name, CallLog& log)
        : RenderTarget(order), name(std::move(name)), log(log) {}
    ~FakeScene() override { log.entries.push_back(name + " deleted"); }
    void update(std::uint32_t t) override {
        log.entries.push_back(name + " update " + std::to_string(t));
        if (handOverAtUpdate > 0 && ++updates >= handOverAtUpdate) handOver();
    }
    void render(CellScreen& cells, std::uint32_t t) override {
        log.entries.push_back(name + " render " + std::to_string(t));
        cells.fill(static_cast<Cell>(fill));
    }
    std::string name;
    CallLog& log;
    int handOverAtUpdate = 0;  // hands over from this update on (0: never)
    int updates = 0;
    Cell fill = 0;
};

// A working directory with data files the Demo can load (all pixels zero).
class DataDir {
public:
    DataDir();
    ~DataDir();
    void write(const std::string& name, std::size_t bytes);
    void remove(const std::string& name);
    std::filesystem::path path;

private:
    std::filesystem::path previous;
};
