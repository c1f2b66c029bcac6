/*
 * Finds larger originals for capped image links on a worker thread, so the thread that lists the
 * links needn't wait for the network. AddPage queues capped links with their list index, Run takes
 * them one by one, and Take or Finish hands back what was found for ApplyOriginals to write into
 * the list and the view. Queue, results and flags share one mutex, and the one condition variable
 * signals every change of them.
 */
#include "OriginalLookups.h"

#include "Harvest.h"
#include "MediaImageList.h"
#include "OriginalSize.h"

namespace gleanwright {

namespace {
// How often a wait for the lookups looks at the run's stop.
constexpr std::chrono::milliseconds StopCheck(100);
}  // namespace

TOriginalLookups::TOriginalLookups(TDownloadOptions options, std::string file, std::chrono::milliseconds spacing)
    : Options([&options, this] {
          // Only the address of Quit is taken here, before Quit itself is initialized; the first
          // read comes from the thread, which is the last member to start.
          options.Stop = &Quit;
          return std::move(options);
      }()),
      File(std::move(file)), Spacing(spacing), Thread([this] { Run(); }) {}

TOriginalLookups::~TOriginalLookups() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Quit = true;
    }
    Changed.notify_all();
    Thread.join();
}

void TOriginalLookups::AddPage(int firstIndex, const std::vector<std::string>& links,
                               const std::unordered_set<std::string>& atOriginalSize) {
    {
        std::lock_guard<std::mutex> guard(Lock);
        if (GaveUp) return;
        // The index counts skipped links too: with firstIndex 40 and three links of which the
        // second is not capped, 40 and 42 are queued.
        for (std::size_t i = 0; i < links.size(); ++i)
            if (IsCappedAddress(links[i]) && !atOriginalSize.contains(links[i]))
                Queue.push_back({firstIndex + static_cast<int>(i), links[i]});
    }
    Changed.notify_all();
}

int TOriginalLookups::Pending() const {
    std::lock_guard<std::mutex> guard(Lock);
    return static_cast<int>(Queue.size()) + (Busy ? 1 : 0);
}

TOriginalFinds TOriginalLookups::Take() {
    std::lock_guard<std::mutex> guard(Lock);
    TOriginalFinds finds;
    finds.Found = std::exchange(Found, {});
    finds.GaveUp = GaveUp && !GaveUpTold;
    // The limit is reported by one call only; later calls see GaveUpTold set and return GaveUp
    // false.
    GaveUpTold = GaveUp;
    return finds;
}

TOriginalFinds TOriginalLookups::Finish(const std::atomic<bool>* stop) {
    {
        std::unique_lock<std::mutex> lock(Lock);
        // The caller's stop flag cannot signal Changed, so the wait wakes every StopCheck to look
        // at it. Raising Quit also stops the running lookup through Options.Stop, and the lock is
        // released before Take locks it again.
        while (!Queue.empty() || Busy) {
            if (StopRaised(stop)) {
                Quit = true;
                Queue.clear();
                Changed.notify_all();
                Changed.wait(lock, [this] { return !Busy; });
                break;
            }
            Changed.wait_for(lock, StopCheck);
        }
    }
    return Take();
}

void TOriginalLookups::Run() {
    TDownloadSession session;
    // The first lookup may start at once.
    std::chrono::steady_clock::time_point nextStart{};
    std::unique_lock<std::mutex> lock(Lock);
    for (;;) {
        Changed.wait(lock, [this] { return Quit || !Queue.empty(); });
        if (Quit) return;
        // A new link also wakes this wait, but only Quit ends it early. With a spacing of 1 s, a
        // lookup that took 300 ms is followed by a 700 ms pause, one that took 1.4 s by none.
        if (Changed.wait_until(lock, nextStart, [this] { return Quit.load(); })) return;
        const TAsked asked = std::move(Queue.front());
        Queue.pop_front();
        Busy = true;
        nextStart = std::chrono::steady_clock::now() + Spacing;
        lock.unlock();
        const TOriginalLookup lookup = LookUpOriginal(session, asked.Address, File, Options);
        lock.lock();
        // Busy falls and the result is stored under one hold of the lock, so whoever sees Busy
        // false can already take the result.
        Busy = false;
        if (lookup.Original) Found.emplace_back(asked.Index, *lookup.Original);
        LimitedInARow = lookup.RateLimited ? LimitedInARow + 1 : 0;
        if (LimitedInARow == MaxLimitedInARow) {
            GaveUp = true;
            Queue.clear();
        }
        Changed.notify_all();
    }
}

int ApplyOriginals(const TOriginalFinds& finds, TMediaImageList& images, THarvestView& view) {
    for (const auto& [index, original] : finds.Found) {
        images.SetOriginal(static_cast<std::size_t>(index), original);
        view.ReplaceLink(index, original);
    }
    if (finds.GaveUp) view.ShowNote(OriginalLookupsLimitedNote);
    return static_cast<int>(finds.Found.size());
}

int FinishOriginals(TOriginalLookups& lookups, TMediaImageList& images, THarvestView& view,
                    const std::atomic<bool>* stop) {
    // What is already found is shown before the wait; Take empties the list, so the two counts
    // never overlap.
    int changed = ApplyOriginals(lookups.Take(), images, view);
    if (const int left = lookups.Pending(); left > 0)
        view.ShowNote("Looking up the original size of " + std::to_string(left) +
                      (left == 1 ? " more image" : " more images") + ", one a second");
    return changed + ApplyOriginals(lookups.Finish(stop), images, view);
}

}  // namespace gleanwright
