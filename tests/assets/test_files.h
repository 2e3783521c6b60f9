#pragma once
// Scratch files for the loader tests, removed when the helper goes.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

class ScratchFile {
public:
    explicit ScratchFile(const std::vector<std::uint8_t>& bytes) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("pw_assets_") + info->test_suite_name() + "_" + info->name() + "_" +
                           std::to_string(counter()++) + ".bin";
        for (char& ch : name) {
            if (ch == '/') ch = '_';  // parameterised test names contain slashes
        }
        path = ::testing::TempDir() + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~ScratchFile() { std::remove(path.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    std::string path;

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
};

// A FIFO nobody writes to. A loader that opens it blocking would wait for
// ever: after `release` a writer comes and goes, so such a loader fails the
// test by its time instead of hanging it.
class ScratchFifo {
public:
    explicit ScratchFifo(std::chrono::milliseconds release = std::chrono::seconds(3)) {
        path = ::testing::TempDir() + "pw_fifo_" + std::to_string(::getpid()) + "_" +
               std::to_string(counter()++);
        std::remove(path.c_str());
        if (::mkfifo(path.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << path;
        releaser_ = std::thread([this, release] {
            const auto end = std::chrono::steady_clock::now() + release;
            while (!done_ && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Read and write at once: never blocks, and ends a blocked open.
            const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        });
    }
    ~ScratchFifo() {
        done_ = true;
        releaser_.join();
        std::remove(path.c_str());
    }
    ScratchFifo(const ScratchFifo&) = delete;
    ScratchFifo& operator=(const ScratchFifo&) = delete;

    std::string path;

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::atomic<bool> done_{false};
    std::thread releaser_;
};
