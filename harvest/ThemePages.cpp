/*
 * Reads a blog through its numbered theme pages and judges each fetched page. Read tests for a
 * problem first, then for a blog without a theme, then for the end of the blog; only a page that
 * passes all three has its text listed. An answer may instead carry another source to take over.
 */
#include "ThemePages.h"

#include "ApiAnswers.h"
#include "BlogAddress.h"
#include "PageProblems.h"
#include "RunInputs.h"
#include "WebApp.h"

namespace gleanwright {

// Posts is built from Context, not from the parameter, which has been moved from by then; this
// relies on Context being declared first.
TThemePages::TThemePages(TSourceContext context) : Context(std::move(context)), Posts(Context.Name) {}

std::string TThemePages::Address(std::string_view name, int page) const {
    if (Context.Tag.empty()) return PageAddress(name, page);
    return BlogHome(name) + "/tagged/" + EscapedTag(Context.Tag) + "/page/" + std::to_string(page);
}

TPageAnswer TThemePages::Read(const TFetchedPage& page) {
    TPageAnswer answer;
    if (const auto problem = PageProblem(page, Context.WallAdvice)) {
        // Only the first page can hand over to the web app; a wall met on a later page is an
        // ordinary failure.
        if (Context.Automatic && page.Page == 1 && !problem->WebWall.empty()) {
            answer.Instead = std::make_unique<TWebApp>(Context);
            answer.InsteadNote = "Tumblr showed " + problem->WebWall + " for " + page.Name +
                                 ": reading its posts through Tumblr's web app";
            return answer;
        }
        return FailedPageAnswer(page, std::move(*problem));
    }
    // Comes after the problem test, so a wall on page 1 is handled as a wall even when its final
    // address is the service's own view.
    if (page.Page == 1 && IsServiceViewOfBlog(page.FinalUrl, page.Name)) {
        // No theme of its own: every page would be the same first posts.
        if (Context.Automatic) {
            answer.Instead = std::make_unique<TApiAnswers>(Context, true);
            answer.InsteadNote = page.Name + " has no theme pages: reading its posts through Tumblr's API";
        } else {
            answer.Failure = page.Name + " has no theme pages; " +
                             (Context.MediaMode ? std::string("Tumblr's API or web app reads it")
                                                : Context.ThemelessAdvice);
        }
        return answer;
    }
    // Posts is fed only in a run over all pages; with a page limit, repeated posts end nothing. If
    // page 5 brings nothing new, the message counts 4 pages.
    if (Context.AllPages && !Posts.AddPage(*page.Text, page.FinalUrl)) {
        // A page past the end, or the front page again: nothing of it is new.
        answer.End = "End of the blog after " + Counted(page.Page - 1, "page", "pages") + " with posts.";
        return answer;
    }
    answer.ListText = true;
    return answer;
}

}  // namespace gleanwright
