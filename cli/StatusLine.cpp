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

TStatusLine::TStatusLine(bool errTerminal, bool outTerminal)
    : ErrTerminal(errTerminal), OutTerminal(outTerminal), Writer([this] { WriteAll(); }) {}

TStatusLine::~TStatusLine() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Ending = true;
    }
    Changed.notify_all();
    Writer.join();
}

void TStatusLine::Show(std::string text) {
    if (ErrTerminal) Queue({TWrite::TKind::Show, std::move(text)});
}

void TStatusLine::Print(std::FILE* stream, std::string_view text) {
    if (stream == stderr) return Queue({TWrite::TKind::Err, std::string(text)});
    {
        std::unique_lock<std::mutex> guard(Lock);
        Changed.wait(guard, [this] { return QueuedOut < MaxQueuedOut; });
        QueuedOut += text.size();
    }
    Queue({TWrite::TKind::Out, std::string(text)});
}

void TStatusLine::End() { Queue({TWrite::TKind::End, {}}); }

void TStatusLine::Flush() {
    std::unique_lock<std::mutex> guard(Lock);
    Changed.wait(guard, [this] { return Queued.empty() && !Writing; });
}

void TStatusLine::Queue(TWrite write) {
    {
        std::lock_guard<std::mutex> guard(Lock);
        // Only the latest text of the line is worth drawing.
        if (write.Kind == TWrite::TKind::Show && !Queued.empty() && Queued.back().Kind == TWrite::TKind::Show)
            Queued.back() = std::move(write);
        else
            Queued.push_back(std::move(write));
    }
    Changed.notify_all();
}

void TStatusLine::WriteAll() {
    std::unique_lock<std::mutex> guard(Lock);
    for (;;) {
        Changed.wait(guard, [this] { return !Queued.empty() || Ending; });
        if (Queued.empty()) return;  // ending, with nothing left
        std::deque<TWrite> taken;
        taken.swap(Queued);
        Writing = true;
        guard.unlock();
        std::size_t written = 0;
        for (const TWrite& write : taken) {
            Write(write);
            if (write.Kind == TWrite::TKind::Out) written += write.Text.size();
        }
        guard.lock();
        QueuedOut -= written;
        Writing = false;
        Changed.notify_all();
    }
}

void TStatusLine::Write(const TWrite& write) {
    switch (write.Kind) {
    case TWrite::TKind::Show:
        Text = write.Text;
        Draw();
        return;
    case TWrite::TKind::End:
        if (Open) WriteErr("\n");
        Open = false;
        return;
    case TWrite::TKind::Out:
    case TWrite::TKind::Err: {
        const bool toErr = write.Kind == TWrite::TKind::Err;
        const bool onScreen = Open && (toErr || OutTerminal);
        if (onScreen) Erase();
        // Messages may quote a server's bytes or the user's: on standard error
        // their control characters never act. The list on standard output is
        // the caller's to escape (on a terminal only).
        if (toErr)
            WriteErr(EscapeLines(write.Text));
        else
            WriteOut(write.Text);
        if (onScreen) Draw();
        return;
    }
    }
}

void TStatusLine::Erase() { WriteErr(EraseLine); }

void TStatusLine::Draw() {
    WriteErr(EraseLine + EscapeControls(Text));
    Open = true;
}

}  // namespace gleanwright
