/*
 * Decides whether a fetched page can be read as the blog's and words the reason when it can't.
 * PageProblem tests for a wall, a failed download, a missing file and a detour, in that order, and
 * the first that fits wins. FailedPageAnswer then turns such a problem into an answer the run loop
 * can handle, with Detour deciding whether the page's text is shown and listed.
 */
#include "PageProblems.h"

#include "HarvestTexts.h"
#include "ServiceDetours.h"
#include "UrlParts.h"

namespace gleanwright {

namespace {

// The walls the service's web app shows the blog behind, given the cookies.
bool WebAppPasses(std::string_view detour) {
    // These are compared as whole texts with the name ServiceDetour returns, so a change of
    // wording there has to be made here too, or WebWall stays empty.
    return detour == "its login page" || detour == "its dashboard-only view" || detour == "its dashboard";
}

}  // namespace

std::string FailedPageMessage(const TDownloadResult& fetched, int page, const std::string& url) {
    const std::optional<TUrlParts> parts = ParseUrl(url);
    // The host can be named only if a status came back and the address parses; otherwise the
    // message speaks of no connection.
    std::string message = fetched.HttpStatus != 0 && parts ? PageNotReadMessage(page, " of " + parts->Host)
                                                           : std::string(MessageNoConnection);
    if (!fetched.Cause.empty()) message += "\n" + fetched.Cause;
    return message;
}

std::optional<TPageProblem> PageProblem(const TFetchedPage& page, std::string_view advice) {
    const TDownloadResult& fetched = *page.Fetched;
    // Asked before the general failure, so that a refusal recognised as a wall gets the wall's own
    // message and advice. Detour stays false here, which lets the text that came with the refusal
    // be shown.
    if (const auto wall = RefusalWall(fetched))
        return TPageProblem{DetourMessage(*wall, page.Page, page.FinalUrl, advice), std::string(*wall), false};
    if (!fetched) return TPageProblem{FailedPageMessage(fetched, page.Page, page.Url), {}, false};
    if (!page.HaveFile) return TPageProblem{std::string(MessageNoFile), {}, false};
    if (const auto detour = ServiceDetour(page.FinalUrl))
        return TPageProblem{DetourMessage(*detour, page.Page, page.FinalUrl, advice),
                            WebAppPasses(*detour) ? std::string(*detour) : std::string(), true};
    return std::nullopt;
}

std::string Counted(long long count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string AnswersEndNote(long long posts, int answers) {
    return "End of the blog: " + Counted(posts, "post", "posts") + " in " + Counted(answers, "answer", "answers") +
           ".";
}

TPageAnswer FailedPageAnswer(const TFetchedPage& page, TPageProblem problem) {
    TPageAnswer answer;
    answer.Failure = std::move(problem.Message);
    answer.ShowText = !problem.Detour;
    // A detour is no page of the blog.
    answer.ListText = page.HaveFile && !problem.Detour;
    return answer;
}

}  // namespace gleanwright
