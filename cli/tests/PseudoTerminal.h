// A pseudo-terminal for runs whose output must be a terminal, and what a
// terminal's screen would show of the bytes written to it.
#pragma once

#include <string>
#include <vector>

#include "CliProcess.h"

namespace gleanwright::testing {

class TPseudoTerminal {
public:
    TPseudoTerminal();  // raw: the bytes arrive as written
    ~TPseudoTerminal();
    TPseudoTerminal(const TPseudoTerminal&) = delete;
    TPseudoTerminal& operator=(const TPseudoTerminal&) = delete;

    // The child's end, for TCliRun::StdoutFd or StderrFd.
    int ChildFd() const { return Slave; }
    // Closes the child's end here (once the child has it) and reads what it
    // writes until it has ended.
    std::string ReadUntilEnd(TCliProcess& cli);

private:
    int Master = -1;
    int Slave = -1;
};

// The screen's lines after text: "\r" goes back to the start of the line,
// "\x1b[K" clears to its end, "\n" starts the next line (as the terminal's
// usual output mode makes it), other bytes overwrite what is under the cursor.
std::vector<std::string> ScreenLines(const std::string& text);

}  // namespace gleanwright::testing
