// What the default rule misses: during a run with the link pattern, media
// mode's rules also read each page, and at the end tell how many images they
// would have listed of which the default rule listed no size at all. Nothing
// of this reaches the list, the count or the result file.
//
// The media rules cost more than the link pattern, so they read the pages on
// a thread of their own while the run fetches the next one; at most
// MaxQueuedPages wait for them, so a fast run waits for them rather than
// piling pages up.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace gleanwright {

class TMediaHint {
public:
    static constexpr std::size_t MaxQueuedPages = 2;

    TMediaHint();
    ~TMediaHint();  // drops what is still queued
    TMediaHint(const TMediaHint&) = delete;
    TMediaHint& operator=(const TMediaHint&) = delete;

    // text: the page as scanned; listed: the default rule's links on it.
    void ReadPage(std::string text, std::vector<std::string> listed);

    // Once every page given is read: the images media mode would list that no
    // listed link shows; 0 when a page could not be read (the engine gave up
    // on it), since the number would then be wrong.
    int MoreImages();

private:
    struct TPage {
        std::string Text;
        std::vector<std::string> Listed;
    };
    void Work();
    void Read(const TPage& page);

    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<TPage> Queue;  // guarded by Lock
    bool Busy = false;        // a page is being read, guarded by Lock
    bool Ending = false;      // guarded by Lock
    bool Failed = false;      // guarded by Lock
    // The worker's own, read by MoreImages once it is idle. Image keys kept
    // as 64-bit hashes: a whole blog's keys would take hundreds of MB, and two
    // keys sharing a hash (about one chance in 10^7 for a million images)
    // would only make the count one short.
    std::unordered_set<std::size_t> Found;   // image keys media mode finds
    std::unordered_set<std::size_t> Listed;  // image keys the default rule listed
    std::thread Worker;  // last: starts when the rest is ready
};

}  // namespace gleanwright
