#pragma once
// The sound library of the Windows build: the music decoded from its memory
// block and played through the system's wave output. Without a wave device
// the music plays silently, on time, so the presentation keeps its clock.

#include <memory>
#include <vector>

#include "app/platform.h"

class WaveOutSoundSystem : public SoundSystem {
public:
    WaveOutSoundSystem();
    ~WaveOutSoundSystem() override;
    WaveOutSoundSystem(const WaveOutSoundSystem&) = delete;
    WaveOutSoundSystem& operator=(const WaveOutSoundSystem&) = delete;

    bool init(int mixRate, int maxSoftwareChannels, unsigned flags) override;
    SoundStream* streamOpen(const std::uint8_t* data, unsigned mode, int offset,
                            std::int32_t length) override;
    bool streamPlay(int channel, SoundStream* stream) override;
    std::int32_t streamGetTime(SoundStream* stream) override;
    std::int32_t streamGetLengthMs(SoundStream* stream) override;
    void close() override;

    class Stream;

private:
    std::vector<std::unique_ptr<Stream>> streams;
};
