// paintitwarm: the presentation in a terminal, with its music.

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/demo.h"
#include "common/build_info.h"
#include "common/standard_descriptors.h"
#include "platform/terminal/posix_clock.h"
#include "platform/sdl/sdl_sound.h"
#include "platform/terminal/terminal_console.h"

int main(int argc, char** argv) {
    if (!openClosedStandardDescriptors()) return 1;
    const std::string installedData = installedDataFolder();
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const CommandLine command = readCommandLine(args, "paintitwarm", installedData);
    if (command.action != CommandLine::Action::Play) return answerCommandLine(command, "paintitwarm");
    int status = 0;
    int signal = 0;
    // The console reports on a standard error stream of its own: the sound
    // device opens on a thread, with the process's standard error sent to
    // /dev/null meanwhile to keep the drivers' chatter off the picture, and
    // a server that does not answer can keep it there for the whole show.
    const int errorFd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    {
        TerminalConsole console(STDIN_FILENO, STDOUT_FILENO, errorFd >= 0 ? errorFd : STDERR_FILENO);
        PosixClock clock;
        SdlMusicPlayer music;
        Platform platform{console, music, clock};
        status = runPresentation(platform, DemoOptions{.installedData = installedData});
        signal = console.endingSignal();
    }
    if (errorFd >= 0) ::close(errorFd);
    // Ended by Ctrl-C or another termination signal: with the music closed and
    // the terminal back, end by that signal, so that a shell loop stops and a
    // supervisor sees the interruption.
    TerminalConsole::endBySignal(signal);
    return status;
}
