// How the command line shows a run: links on standard output, progress on
// standard error.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "CliImages.h"
#include "Harvest.h"
#include "StatusLine.h"

namespace gleanwright {

struct TCliOutput {
    bool ErrTerminal = false;  // progress as one updating line, not a line a page
    bool OutTerminal = false;  // links' control characters shown escaped, not acted on
    bool Quiet = false;        // standard error carries errors only
    // "-o -": standard output carries the result list itself, CR LF lines as
    // in the file.
    bool ListOnStdout = false;
    // Media mode's rules read the pages (--media, --api), so a later page can
    // offer a listed image larger: then the list on standard output comes
    // whole at the end, each image once at its largest, unless standard
    // output is a terminal (where links show as found).
    bool MayUpgrade = false;
};

class TCliView : public THarvestView {
public:
    // pages: as given, 0 for all of them.
    TCliView(std::string blogName, int pages, const TCliOutput& output);

    std::string BlogNameText() override { return BlogName; }
    std::string PageCountText() override { return std::to_string(Pages); }
    void AddLink(std::string_view link) override;
    // Media mode's larger size of a listed image: in the list held to the
    // end, never printed again on a terminal, and saved in place of the
    // smaller one when images are downloaded.
    void ReplaceLink(int index, std::string_view link) override;
    void ShowCount(int) override {}
    void PageStarted(int page, int pages) override;  // the first, on a terminal
    void ShowWait(int seconds, std::string_view reason) override;
    void PageDone(int page, int pages, int count) override;
    void ShowNote(std::string_view note) override;  // a line on stderr
    void ShowMediaHint(int moreImages) override;

    // An error on standard error, on a line of its own.
    void PrintError(const std::string& message);
    // Ends the progress line, writes a list held back to the end, and
    // returns once all is written (or a stop signal came).
    void Finish();
    // Each link is also handed to images, which then shows the progress line.
    void DownloadImagesWith(TCliImages& images) { Images = &images; }
    TStatusLine& Line() { return StatusLine; }

private:
    void PrintLink(std::string_view link);

    std::string BlogName;
    int Pages;
    TCliOutput Output;
    TStatusLine StatusLine;
    bool HoldList;                    // the list waits for the end of the run
    std::vector<std::string> Listed;  // with MayUpgrade: the list as it stands
    TCliImages* Images = nullptr;
};

}  // namespace gleanwright
