// The one line a terminal keeps updating on standard error (pages read,
// images saved). Whatever else reaches the screen, on standard output or
// standard error, is written above it: the line is erased first and drawn
// again after, so no screen line ever holds progress and other text together.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace gleanwright {

class TStatusLine {
public:
    // errTerminal: standard error is a terminal, so the line is drawn at all.
    // outTerminal: standard output shows on the same screen, so its text goes
    // above the line too; otherwise it is written as it is.
    TStatusLine(bool errTerminal, bool outTerminal) : ErrTerminal(errTerminal), OutTerminal(outTerminal) {}

    bool Drawn() const { return ErrTerminal; }
    // Draws text in place of what the line showed. Nothing when not a terminal.
    void Show(std::string text);
    // Writes text (whole lines, each ended by '\n') to stream, above the line.
    void Print(std::FILE* stream, std::string_view text);
    // Ends the line: what it shows stays, and what follows starts below it.
    void End();

private:
    void Erase();  // with Lock held
    void Draw();   // with Lock held

    const bool ErrTerminal;
    const bool OutTerminal;
    std::mutex Lock;  // the line is drawn from the run's and the images' threads
    std::string Text;
    bool Open = false;  // the line is on the screen and not ended
};

}  // namespace gleanwright
