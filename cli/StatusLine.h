// The one line a terminal keeps updating on standard error (pages read,
// images saved). Whatever else reaches the screen, on standard output or
// standard error, is written above it: the line is erased first and drawn
// again after, so no screen line ever holds progress and other text together.
//
// Every write is queued and made by the line's own thread, in the order
// asked: a reader of standard output that pauses (a pager) holds back no
// transfer. Only text for standard output waits, while a pipe's worth is
// queued: the run's listing is then held back, and the queue never grows
// past that.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace gleanwright {

class TStatusLine {
public:
    // errTerminal: standard error is a terminal, so the line is drawn at all.
    // outTerminal: standard output shows on the same screen, so its text goes
    // above the line too; otherwise it is written as it is.
    TStatusLine(bool errTerminal, bool outTerminal);
    // Writes what is still queued (unless a stop signal cuts it short).
    ~TStatusLine();
    TStatusLine(const TStatusLine&) = delete;
    TStatusLine& operator=(const TStatusLine&) = delete;

    bool Drawn() const { return ErrTerminal; }
    // Draws text in place of what the line showed. Nothing when not a terminal.
    void Show(std::string text);
    // Writes text (whole lines, each ended by '\n') to stream, above the line.
    // For stdout, first waits while MaxQueuedOut bytes are queued for it.
    void Print(std::FILE* stream, std::string_view text);
    // Ends the line: what it shows stays, and what follows starts below it.
    void End();
    // Returns once everything queued so far is written.
    void Flush();

private:
    struct TWrite {
        enum class TKind { Out, Err, Show, End } Kind;
        std::string Text;
    };
    void Queue(TWrite write);
    void WriteAll();            // the writer thread
    void Write(const TWrite& write);  // on the writer thread
    void Erase();
    void Draw();

    static constexpr std::size_t MaxQueuedOut = 64 << 10;

    const bool ErrTerminal;
    const bool OutTerminal;
    std::mutex Lock;  // the queue
    std::condition_variable Changed;
    std::deque<TWrite> Queued;
    std::size_t QueuedOut = 0;  // bytes for stdout not yet written
    bool Writing = false;  // the writer has taken writes it has not finished
    bool Ending = false;
    // The writer's own: what the line shows, and whether it is on the screen
    // and not ended.
    std::string Text;
    bool Open = false;
    std::thread Writer;  // last: it starts once the rest is ready
};

}  // namespace gleanwright
