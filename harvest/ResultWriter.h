// How a run keeps its result file current: every page's new links appended
// whole after the page, and media mode's upgrades (an earlier link replaced by
// a larger size) brought in by rewriting the file, but only once they make up
// a fixed share of it, and always when the run ends, however it ends (a run
// that ends by an exception has them written as the writer goes). So the
// bytes a run writes grow with its links, not with its pages times its links.
// A pipe or a device cannot take a rewrite: there a run that may upgrade
// writes its list once, whole, when it ends.
#pragma once

#include <string>
#include <vector>

#include "KnownLinks.h"
#include "ResultFile.h"

namespace gleanwright {

class TResultWriter {
public:
    // The file is rewritten once the upgrades since its last rewrite reach
    // 1/UpgradeShare of its lines.
    static constexpr int UpgradeShare = 4;

    // file: null when the run keeps no file (the list goes to standard
    // output). all: every link of the run as it stands (the list the file is
    // to hold); it outlives the writer. mayUpgrade: the run's pages can
    // replace earlier links (media mode's rules read them).
    TResultWriter(TResultFile* file, const std::vector<std::string>& all, bool mayUpgrade)
        : File(file), All(all), MayUpgrade(mayUpgrade), HoldToEnd(file && mayUpgrade && !file->Rewritable()) {}
    // Brings pending upgrades in; a failure to, while an exception ends the
    // run, does not hide why the run ended.
    ~TResultWriter();
    TResultWriter(const TResultWriter&) = delete;
    TResultWriter& operator=(const TResultWriter&) = delete;

    // After a page: added, its new links; upgrades, how many earlier links it
    // replaced. The first page replaces the file.
    void PageDone(const std::vector<std::string>& added, int upgrades);

    // Earlier links replaced between pages: brought in as a page's upgrades are.
    void Upgraded(int upgrades) { Pending += upgrades; }

    // A run with --new: the file holds the run's links first, then the lines
    // it held before (known's), rewritten whole after each page that changes it.
    void SetKnown(TKnownLinks* known) { Known = known; }

    // The file then holds exactly the run's links (and known's lines after them).
    void Finish();

private:
    TResultFile* File;
    const std::vector<std::string>& All;
    const bool MayUpgrade;
    const bool HoldToEnd;  // a stream that the run may upgrade
    bool Held = false;     // pages kept back from such a stream
    bool Started = false;
    long long Lines = 0;    // in the file now
    long long Pending = 0;  // upgrades not yet in the file
    TKnownLinks* Known = nullptr;
    std::vector<std::string> Fresh;  // with known, by the link pattern: the run's links
};

}  // namespace gleanwright
