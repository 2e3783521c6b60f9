#pragma once
// The Windows system clock: the millisecond tick counter since the machine
// started (GetTickCount, wrapping after about 49 days) and Sleep, whose
// millisecond may last up to the system timer's period (often 15.6 ms unless
// a program asked for a finer one).

#include "contract/platform.h"

class WinClock : public SystemClock {
public:
    std::uint32_t tickCount() override;
    void sleep(std::uint32_t milliseconds) override;
};
