// paintitwarm.exe: the presentation in the Windows console, with its music.

#include <cstdio>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/demo.h"
#include "platform/windows/waveout_player.h"
#include "platform/windows/win_clock.h"
#include "platform/windows/win_console.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    // The data are read from the working directory's data/ only.
    const CommandLine command = readCommandLine(args, "paintitwarm", "");
    if (command.action != CommandLine::Action::Play) return answerCommandLine(command, "paintitwarm");
    WinConsole console;
    WinClock clock;
    WaveOutPlayer music;
    Platform platform{console, music, clock};
    return runPresentation(platform);
}
