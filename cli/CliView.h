// How the command line shows a run: links on standard output, progress on
// standard error.
#pragma once

#include <cstdio>
#include <string>

#include "CliImages.h"
#include "Harvest.h"

namespace gleanwright {

class TCliView : public THarvestView {
public:
    // pages: as given, 0 for all of them.
    // progressLine: one updating line (a terminal) instead of one line a page.
    // escapeLinks: links go to a terminal, where their control characters are
    // shown escaped rather than acted on.
    TCliView(std::string blogName, int pages, bool progressLine, bool escapeLinks);

    std::string BlogNameText() override { return BlogName; }
    std::string PageCountText() override { return std::to_string(Pages); }
    void AddLink(std::string_view link) override;
    // Media mode's larger size of a listed image: not printed again (the
    // result file holds it), but saved too when images are downloaded.
    void ReplaceLink(int index, std::string_view link) override;
    void ShowCount(int) override {}
    void ShowWait(int seconds, std::string_view reason) override;
    void PageDone(int page, int pages, int count) override;
    void ShowNote(std::string_view note) override;  // a line on stderr
    void ShowMediaHint(int moreImages) override;

    // Ends the updating line so that what follows starts on a line of its own.
    void FinishProgress();
    // Each link is also handed to images, which then shows the progress line.
    void DownloadImagesWith(TCliImages& images) { Images = &images; }

private:
    std::string BlogName;
    int Pages;
    bool ProgressLine;
    bool EscapeLinks;
    bool LineOpen = false;
    TCliImages* Images = nullptr;
};

}  // namespace gleanwright
