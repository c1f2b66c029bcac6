/*
 * Turns each answer into links for the view and the run, by one of two routes. Media rules gather
 * a page's images first and report them together at its end, while the link pattern reports each
 * match as it is found. Both routes raise the same count and, when known links are set, check
 * against them. Lookups of originals are optional: LookUpOriginals has to run before the pages
 * whose images it should cover, and without it the two calls that collect results return 0.
 */
#include "PageLister.h"

#include "HarvestTexts.h"
#include "LinkFilter.h"
#include "MediaLinks.h"
#include "PageScan.h"
#include "TextRules.h"

namespace gleanwright {

TPageLister::TPageLister(THarvestView& view, bool mediaMode, bool hint) : View(view), MediaMode(mediaMode) {
    if (!mediaMode && hint) Hint.emplace();
}

void TPageLister::List(const TPageAnswer& answer, std::string&& text, bool byMediaRules,
                       std::vector<std::string>& links, int& upgrades) {
    upgrades = 0;
    // The media route replaces what links held, the pattern route appends to it. An answer whose
    // text is not listed still goes through media rules with an empty text, because its Images
    // count there.
    if (MediaMode || byMediaRules)
        links = ListByMediaRules(answer, answer.ListText ? text : std::string(), upgrades);
    else if (answer.ListText)
        ListByPattern(std::move(text), links);
}

// The page's new images go to the view once each, at the page's largest
// size, after the scan; earlier links it offers larger are replaced.
std::vector<std::string> TPageLister::ListByMediaRules(const TPageAnswer& answer, const std::string& text,
                                                       int& upgrades) {
    // The decoded address is used only for the comparison with the known links; Images gets the
    // match as it was found.
    const auto offer = [this](std::string_view match) {
        if (Known) {
            const std::string address = DecodeFoundAddress(match);
            if (IsMediaImageLink(address) && Known->Holds(address)) return;
        }
        Images.Offer(match);
    };
    if (!text.empty()) ForEachMediaMatch(text, offer);
    for (const TAnswerImage& image : answer.Images) offer(image.Url);
    TPageChanges changes = Images.EndPage();
    // The indexes count through the whole run's list, not this page's links, so the larger address
    // is read from Images after EndPage has put it there.
    for (int index : changes.Replaced) View.ReplaceLink(index, Images.Links()[static_cast<std::size_t>(index)]);
    for (const std::string& link : changes.Added) View.AddLink(link);
    upgrades = static_cast<int>(changes.Replaced.size());
    Listed += static_cast<int>(changes.Added.size());
    if (Originals) {
        std::unordered_set<std::string> atOriginalSize;
        for (const TAnswerImage& image : answer.Images)
            if (image.OriginalSize) atOriginalSize.insert(image.Url);
        // New links stand at the end of the run's list: with 50 links in all and 3 just added, the
        // first has index 47. The lookups need that index to replace the right link later.
        const int firstIndex = static_cast<int>(Images.Links().size() - changes.Added.size());
        Originals->AddPage(firstIndex, changes.Added, atOriginalSize);
    }
    return std::move(changes.Added);
}

// The filter sees the trimmed match, the list gets it as matched.
void TPageLister::ListByPattern(std::string&& text, std::vector<std::string>& links) {
    ScanPage(text, LinkPattern, [&](std::string match) {
        if (!IsImageLink(TrimControls(match)) || (Known && Known->Holds(TrimControls(match)))) return;
        ++Listed;
        View.AddLink(match);
        links.push_back(std::move(match));
    });
    if (Hint) Hint->ReadPage(std::move(text), links);  // the page's last use
}

void TPageLister::LookUpOriginals(const TDownloadOptions& options, std::string file) {
    Originals.emplace(options, std::move(file));
}

int TPageLister::TakeOriginals() { return Originals ? ApplyOriginals(Originals->Take(), Images, View) : 0; }

int TPageLister::FinishOriginals(const std::atomic<bool>* stop) {
    // The qualified name is needed: inside the class, plain FinishOriginals would mean this method
    // and not the free function.
    return Originals ? gleanwright::FinishOriginals(*Originals, Images, View, stop) : 0;
}

void TPageLister::Finish() {
    if (!Hint) return;
    if (const int more = Hint->MoreImages(); more != 0) View.ShowMediaHint(more);
}

}  // namespace gleanwright
