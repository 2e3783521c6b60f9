// paintitwarm: the presentation in a terminal, with its music.

#include "app/demo.h"
#include "platform/terminal/posix_clock.h"
#include "platform/sdl/sdl_sound.h"
#include "platform/terminal/terminal_console.h"

int main() {
    int status = 0;
    int signal = 0;
    {
        TerminalConsole console;
        PosixClock clock;
        SdlMusicPlayer music;
        Platform platform{console, music, clock};
        status = runPresentation(platform);
        signal = console.endingSignal();
    }
    // Ended by Ctrl-C or another termination signal: with the music closed and
    // the terminal back, end by that signal, so that a shell loop stops and a
    // supervisor sees the interruption.
    TerminalConsole::endBySignal(signal);
    return status;
}
