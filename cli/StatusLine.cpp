#include "StatusLine.h"

#include <utility>

#include "Output.h"
#include "TerminalText.h"

namespace gleanwright {

namespace {
// Back to the start of the line and clear it to its end ("\x1b[K" clears what
// a longer earlier text left behind).
constexpr char EraseLine[] = "\r\x1b[K";
}  // namespace

void TStatusLine::Show(std::string text) {
    if (!ErrTerminal) return;
    std::lock_guard<std::mutex> guard(Lock);
    Text = std::move(text);
    Draw();
}

void TStatusLine::Print(std::FILE* stream, std::string_view text) {
    std::lock_guard<std::mutex> guard(Lock);
    const bool toErr = stream == stderr;
    const bool onScreen = Open && (toErr || OutTerminal);
    if (onScreen) Erase();
    // Messages may quote a server's bytes or the user's: on standard error
    // their control characters never act. The list on standard output is the
    // caller's to escape (on a terminal only).
    if (toErr)
        WriteErr(EscapeLines(text));
    else
        WriteOut(text);
    if (onScreen) Draw();
}

void TStatusLine::End() {
    std::lock_guard<std::mutex> guard(Lock);
    if (Open) WriteErr("\n");
    Open = false;
}

void TStatusLine::Erase() { WriteErr(EraseLine); }

void TStatusLine::Draw() {
    WriteErr(EraseLine + EscapeControls(Text));
    Open = true;
}

}  // namespace gleanwright
