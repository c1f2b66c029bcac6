/*
 * Opens a raw terminal pair, collects what a child process writes to one end until it has ended,
 * and separately works out which lines a screen would show for such text.
 */
#include "PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace gleanwright::testing {

TPseudoTerminal::TPseudoTerminal() {
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&Master, &Slave, nullptr, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
    // Non-blocking, so a read with nothing waiting returns at once and the loop can check the
    // child again.
    fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
}

TPseudoTerminal::~TPseudoTerminal() {
    if (Slave >= 0) ::close(Slave);
    ::close(Master);
}

std::string TPseudoTerminal::ReadUntilEnd(TCliProcess& cli) {
    if (Slave >= 0) ::close(Slave);
    Slave = -1;
    std::string text;
    char buffer[4096];
    for (;;) {
        // Asked before the read: if the child had already ended, its output was all written, so a
        // read that gets nothing is the end.
        const bool running = cli.Running();
        pollfd ready{Master, POLLIN, 0};
        ::poll(&ready, 1, 50);
        const ssize_t got = ::read(Master, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (!running) {
            return text;
        }
    }
}

std::vector<std::string> ScreenLines(const std::string& text) {
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        std::string& line = lines.back();
        if (text[at] == '\r') {
            column = 0;
        } else if (text[at] == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (text.compare(at, 3, "\x1b[K") == 0) {
            // For "abc\rX\x1b[K" the line is "Xbc" with the column at 1, and is cut to "X".
            if (column < line.size()) line.resize(column);
            at += 2;
        } else {
            if (column >= line.size()) line.resize(column + 1, ' ');
            line[column++] = text[at];
        }
    }
    // A final newline opens an empty line, dropped here: "a\n" gives one line, empty text none.
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

}  // namespace gleanwright::testing
