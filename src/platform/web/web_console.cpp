#include "platform/web/web_console.h"

#include "platform/web/host.h"

ConsoleOpening WebConsole::open(std::string_view title) {
    setTitle(title);
    return {};
}

void WebConsole::present(const CellScreen& cells, std::uint32_t timeMs) {
    drawScreenRgba(cells, pixels);
    pw_host_present(pixels.data(), timeMs);
    ++framesPresented;
}

void WebConsole::setTitle(std::string_view title) { pw_host_set_title(title.data(), title.size()); }

void WebConsole::reportFailure(std::string_view message) { pw_host_failure(message.data(), message.size()); }

void WebConsole::reset() {
    escape = false;
    framesPresented = 0;
}
