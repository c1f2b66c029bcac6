// The original-size lookups of a run, on a thread of their own beside the
// page fetches: the loop hands over each page's new links with their places
// in the run's list, and takes back the originals found so far after the
// next page, so the result file is never held back for them. At most one
// lookup starts a second; after three answers in a row that say the service
// is limiting requests (HTTP 429), no more are made in the run.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Download.h"

namespace gleanwright {

class THarvestView;
class TMediaImageList;

// What the lookups found since they were last asked.
struct TOriginalFinds {
    std::vector<std::pair<int, std::string>> Found;  // a listed link's index, its original
    bool GaveUp = false;  // the service's limit has just ended the lookups
};

class TOriginalLookups {
public:
    static constexpr int MaxLimitedInARow = 3;

    // options: for each lookup, as for a page (its Stop is the lookups' own);
    // file: where each image page lands; spacing: the least time between the
    // starts of two lookups.
    TOriginalLookups(TDownloadOptions options, std::string file,
                     std::chrono::milliseconds spacing = std::chrono::seconds(1));
    // Stops the lookup under way; the rest are not made.
    ~TOriginalLookups();
    TOriginalLookups(const TOriginalLookups&) = delete;
    TOriginalLookups& operator=(const TOriginalLookups&) = delete;

    // A page's new links, the first at firstIndex in the run's list: each
    // capped one is looked up, but none in atOriginalSize (those the answer
    // said are at their original size).
    void AddPage(int firstIndex, const std::vector<std::string>& links,
                 const std::unordered_set<std::string>& atOriginalSize = {});
    // Lookups asked for and not yet ended.
    int Pending() const;
    // What was found since the last call; does not wait.
    TOriginalFinds Take();
    // Waits until every lookup asked for has ended, or stop is raised (then
    // the one under way is stopped), and gives what was found.
    TOriginalFinds Finish(const std::atomic<bool>* stop);

private:
    struct TAsked {
        int Index;
        std::string Address;
    };
    void Run();

    const TDownloadOptions Options;
    const std::string File;
    const std::chrono::milliseconds Spacing;
    std::atomic<bool> Quit{false};  // the stop of every lookup
    mutable std::mutex Lock;
    std::condition_variable Changed;
    std::deque<TAsked> Queue;     // guarded by Lock, as are the fields below
    bool Busy = false;            // a lookup is under way
    int LimitedInARow = 0;
    bool GaveUp = false;
    bool GaveUpTold = false;
    std::vector<std::pair<int, std::string>> Found;
    std::thread Thread;  // last: started once all above is ready
};

// Lists each found original in place of its capped link (the view's
// ReplaceLink) and says once, through the view's note, when the service's
// limit ended the lookups. Returns how many links changed.
int ApplyOriginals(const TOriginalFinds& finds, TMediaImageList& images, THarvestView& view);

// At the end of the run: says how many lookups are left, if any, waits for
// them (or the run's stop) and applies what they found; returns how many
// links changed.
int FinishOriginals(TOriginalLookups& lookups, TMediaImageList& images, THarvestView& view,
                    const std::atomic<bool>* stop);

// The note when the service's limit ended the lookups.
inline constexpr std::string_view OriginalLookupsLimitedNote =
    "Tumblr is limiting requests (HTTP 429): no more original sizes are looked up in this run";

}  // namespace gleanwright
