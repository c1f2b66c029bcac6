// How a run lists what an answer holds, and keeps its count: by media mode's
// rules (one link per image, at its largest, earlier links upgraded) or by
// the link pattern (every match, as found), with the hint of what media mode
// would have added.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Harvest.h"
#include "KnownLinks.h"
#include "MediaHint.h"
#include "MediaImageList.h"
#include "OriginalLookups.h"
#include "PageSource.h"

namespace gleanwright {

class TPageLister {
public:
    // hint: the default rule's run tells the view what media mode would add.
    TPageLister(THarvestView& view, bool mediaMode, bool hint);

    // What the page added to the view and the run's list: its new links
    // (links), and how many earlier links it upgraded (upgrades). text is
    // the page's own, read when the answer lists it. An engine error
    // (ERegExpr) goes on to the caller; the links listed before it stay.
    void List(const TPageAnswer& answer, std::string&& text, bool byMediaRules, std::vector<std::string>& links,
              int& upgrades);

    // A run with --new: the links known hold are not listed again.
    void SetKnown(TKnownLinks* known) { Known = known; }

    int Count() const { return Listed; }
    // Media mode's list: every link of the run, one per image.
    const std::vector<std::string>& MediaLinks() const { return Images.Links(); }
    // After a run that ended normally.
    void Finish();

    // Each capped image listed from now on is looked up at its original size
    // beside the page fetches (with options; each image page lands in file).
    void LookUpOriginals(const TDownloadOptions& options, std::string file);
    // After a page: the originals found so far listed in place of their
    // capped links; how many links changed.
    int TakeOriginals();
    // At the end of the run: the lookups left waited for (or the stop), and
    // what they found listed; how many links changed.
    int FinishOriginals(const std::atomic<bool>* stop);

private:
    std::vector<std::string> ListByMediaRules(const TPageAnswer& answer, const std::string& text, int& upgrades);
    void ListByPattern(std::string&& text, std::vector<std::string>& links);

    THarvestView& View;
    const bool MediaMode;
    TMediaImageList Images;
    std::optional<TMediaHint> Hint;
    std::optional<TOriginalLookups> Originals;
    TKnownLinks* Known = nullptr;
    int Listed = 0;
};

}  // namespace gleanwright
