#include "StatusLine.h"

#include <utility>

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
    const bool onScreen = Open && (stream == stderr || OutTerminal);
    if (onScreen) Erase();
    std::fwrite(text.data(), 1, text.size(), stream);
    if (!onScreen) return;
    std::fflush(stream);
    Draw();
}

void TStatusLine::End() {
    std::lock_guard<std::mutex> guard(Lock);
    if (Open) std::fputc('\n', stderr);
    std::fflush(stderr);
    Open = false;
}

void TStatusLine::Erase() {
    std::fputs(EraseLine, stderr);
    std::fflush(stderr);
}

void TStatusLine::Draw() {
    std::fputs(EraseLine, stderr);
    std::fwrite(Text.data(), 1, Text.size(), stderr);
    std::fflush(stderr);
    Open = true;
}

}  // namespace gleanwright
