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
#include <string_view>
#include <vector>

#include "common/standard_descriptors.h"
#include "tfxconv/output.h"
#include "tfxconv/stream_output.h"
#include "tfxconv/tfxconv.h"

namespace {

// Standard output written as each picture is ready, standard error each line
// as it comes.
class StandardStreams final : public tfxconv::Sink {
public:
    bool output(std::string_view bytes) override { return tfxconv::stream::writeWhole(1, bytes); }
    void error(std::string_view line) override { (void)tfxconv::writeAll(2, line); }  // nowhere left to report to
};

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // A stop signal while a picture is written completes its sequence and
    // puts the terminal back; a reader that goes away ends the tool quietly.
    tfxconv::stream::takeSignals();
    if (!openClosedStandardDescriptors()) return 1;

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
    if (environment.outputIsTerminal) {
        environment.outputFd = 1;
        // The keys that stop an animation: standard input's terminal, or the
        // controlling one when a picture comes down a pipe.
        environment.keysFd = environment.inputIsTerminal ? 0 : ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    }
    if (const char* colorterm = std::getenv("COLORTERM")) environment.colorterm = colorterm;
    if (const char* term = std::getenv("TERM")) environment.term = term;
    if (const char* program = std::getenv("TERM_PROGRAM")) environment.termProgram = program;
    if (const char* terminal = std::getenv("LC_TERMINAL")) environment.lcTerminal = terminal;
    // Questions go to the terminal only where its answers come back to us.
    tfxconv::TtyTerminal terminal(0, 1);
    if (tfxconv::mayAskTerminal(0, 1)) environment.terminal = &terminal;

    const std::vector<std::string> args(argv + 1, argv + argc);
    StandardStreams streams;
    return tfxconv::run(args, environment, streams);
}
