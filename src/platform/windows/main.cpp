// paintitwarm.exe: the presentation in the Windows console, with its music.

#include "app/demo.h"
#include "platform/windows/waveout_player.h"
#include "platform/windows/win_clock.h"
#include "platform/windows/win_console.h"

int main() {
    WinConsole console;
    WinClock clock;
    WaveOutPlayer music;
    Platform platform{console, music, clock};
    return runPresentation(platform);
}
