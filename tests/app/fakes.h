#pragma once
// Scripted stand-ins for the platform: a console that keeps what it is given,
// a sound system whose play position the test sets, and a clock the test drives.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/platform.h"
#include "scenes/render_target.h"

struct FakeConsole : ConsoleDevice {
    int failAtStep = 0;  // 1..6: that set-up call fails
    std::vector<std::string> calls;
    std::vector<std::vector<CharInfo>> frames;
    std::string out;
    std::string failure;
    std::function<bool(int poll)> escape = [](int) { return false; };
    int polls = 0;
    std::string title;
    int windowColumns = 0;  // 0: the size cannot be measured
    int windowRows = 0;

    bool step(int n, const char* name) {
        calls.emplace_back(name);
        return failAtStep != n;
    }
    bool getStdHandle() override { return step(1, "handle"); }
    bool setScreenBufferSize(ConsoleCoord size) override {
        return size.x == 80 && size.y == 50 && step(2, "buffer");
    }
    bool setWindowInfo(bool absolute, const ConsoleRect& r) override {
        return absolute && r.left == 0 && r.top == 0 && r.right == 79 && r.bottom == 49 &&
               step(3, "window");
    }
    bool windowSize(int& columns, int& rows) override {
        columns = windowColumns;
        rows = windowRows;
        return windowColumns > 0;
    }
    bool setOutputCP(unsigned cp) override { return cp == 437 && step(4, "codepage"); }
    bool setTitle(const char* text) override {
        title = text;
        return step(5, "title");
    }
    bool setCursorInfo(unsigned size, bool visible) override {
        return size == 1 && !visible && step(6, "cursor");
    }
    bool writeOutput(const CharInfo* records, ConsoleCoord, ConsoleCoord, ConsoleRect&) override {
        frames.emplace_back(records, records + 4000);
        return true;
    }
    bool escapePressed() override { return escape(polls++); }
    void writeStdout(std::string_view text) override { out += text; }
    void reportFailure(std::string_view message) override { failure = message; }
};

struct FakeStream : SoundStream {};

struct FakeSound : SoundSystem {
    bool initOk = true;
    bool openOk = true;
    // Successive readings of the play position; the last one repeats.
    std::deque<std::int32_t> times{0};
    std::int32_t length = 1000000;
    FakeStream stream;
    bool played = false;
    int closes = 0;
    const std::uint8_t* data = nullptr;
    std::int32_t dataLength = 0;
    std::uint8_t firstByteAtClose = 0;
    std::vector<std::int32_t> readings;

    bool init(int rate, int channels, unsigned flags) override {
        return rate == 48000 && channels == 64 && flags == 1 && initOk;
    }
    SoundStream* streamOpen(const std::uint8_t* d, unsigned mode, int offset, std::int32_t len) override {
        data = d;
        dataLength = len;
        return openOk && mode == kStreamFromMemory && offset == 0 ? &stream : nullptr;
    }
    bool streamPlay(int channel, SoundStream* s) override {
        played = channel == 0 && s == &stream;
        return true;
    }
    std::int32_t streamGetTime(SoundStream*) override {
        const std::int32_t t = times.front();
        if (times.size() > 1) times.pop_front();
        readings.push_back(t);
        return t;
    }
    std::int32_t streamGetLengthMs(SoundStream*) override { return length; }
    void close() override {
        ++closes;
        // The block must still be alive here: it is freed after the library closes.
        if (data != nullptr && dataLength > 0) firstByteAtClose = data[0];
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
