// paintitwarm.exe: the presentation in the Windows console, with its music.

#include "app/demo.h"
#include "platform/windows/waveout_sound.h"
#include "platform/windows/win_clock.h"
#include "platform/windows/win_console.h"

int main() {
    WinConsole console;
    WinClock clock;
    WaveOutSoundSystem sound;
    Platform platform{console, sound, clock};
    return runPresentation(platform);
}
