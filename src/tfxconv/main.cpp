// tfxconv: see tfxconv.h.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tfxconv/output.h"
#include "tfxconv/tfxconv.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // A reader that goes away is a failed write, reported like any other.
    std::signal(SIGPIPE, SIG_IGN);
    // A closed standard stream gets /dev/null opened for reading in its place:
    // no file the tool opens lands there, and writes to it still fail.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && ::open("/dev/null", O_RDONLY) != fd) return 1;
    }

    tfxconv::Environment environment;
    environment.inputFd = 0;
    environment.inputIsTerminal = ::isatty(0) == 1;
    environment.outputIsTerminal = ::isatty(1) == 1;
    winsize size{};
    if (environment.outputIsTerminal && ::ioctl(1, TIOCGWINSZ, &size) == 0) {
        environment.terminalColumns = size.ws_col;
        environment.terminalRows = size.ws_row;
        if (size.ws_col > 0 && size.ws_row > 0) {
            environment.cellPixelWidth = size.ws_xpixel / size.ws_col;
            environment.cellPixelHeight = size.ws_ypixel / size.ws_row;
        }
    }
    if (const char* colorterm = std::getenv("COLORTERM")) environment.colorterm = colorterm;
    if (const char* term = std::getenv("TERM")) environment.term = term;
    if (const char* program = std::getenv("TERM_PROGRAM")) environment.termProgram = program;
    if (const char* terminal = std::getenv("LC_TERMINAL")) environment.lcTerminal = terminal;
    // Questions go to the terminal only where its answers come back to us.
    tfxconv::TtyTerminal terminal(0, 1);
    if (tfxconv::mayAskTerminal(0, 1)) environment.terminal = &terminal;

    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string out;
    std::string err;
    int status = tfxconv::run(args, environment, out, err);
    if (!out.empty() && !tfxconv::writeAll(1, out)) {
        err = std::string("tfxconv: cannot write the standard output: ") + std::strerror(errno) + "\n";
        status = 1;
    }
    if (!err.empty()) (void)tfxconv::writeAll(2, err);  // nowhere left to report a failure here
    return status;
}
