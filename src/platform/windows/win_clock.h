#pragma once
// The system's millisecond counter and sleep.

#include "app/platform.h"

class WinClock : public SystemClock {
public:
    std::uint32_t tickCount() override;
    void sleep(std::uint32_t milliseconds) override;
};
