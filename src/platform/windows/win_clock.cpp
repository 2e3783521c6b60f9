/*
 * Forwards the SystemClock calls directly to GetTickCount and Sleep.
 */
#include "platform/windows/win_clock.h"

#include <windows.h>

std::uint32_t WinClock::tickCount() { return GetTickCount(); }

void WinClock::sleep(std::uint32_t milliseconds) { Sleep(milliseconds); }
