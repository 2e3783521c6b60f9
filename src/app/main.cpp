// paintitwarm: the presentation in a terminal, with its music.

#include "app/demo.h"
#include "platform/posix_clock.h"
#include "platform/sdl_sound.h"
#include "platform/terminal_console.h"

int main() {
    TerminalConsole console;
    PosixClock clock;
    SdlSoundSystem sound;
    Platform platform{console, sound, clock};
    return runPresentation(platform);
}
