// Why a fetched page is no page of the blog, said the same way whichever
// source asked for it: a wall, a failed download, a detour to another of the
// service's pages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Download.h"
#include "PageSource.h"

namespace gleanwright {

struct TPageProblem {
    std::string Message;
    // A wall that the web app passes (its login or dashboard pages, a
    // browser check; not a password), by name: "its login page"; else empty.
    std::string WebWall;
    // The service showed another page of its own: its text is not the blog's.
    bool Detour = false;
};

// advice: said under a wall's message. Nothing when the page arrived from
// the blog (or from the service's own view of it).
std::optional<TPageProblem> PageProblem(const TFetchedPage& page, std::string_view advice);

// A failed download's message: its first line tells whether the server
// answered at all (PageNotReadMessage) or not (MessageNoConnection), then
// what happened, on a line of its own.
std::string FailedPageMessage(const TDownloadResult& fetched, int page, const std::string& url);

// "2 posts", "1 answer".
std::string Counted(long long count, std::string_view one, std::string_view many);

// The note of an API source whose answers ran out: how many posts in how
// many answers.
std::string AnswersEndNote(long long posts, int answers);

// A page of the blog that failed: its message, its text shown unless the
// service sent another page of its own, and what a failed download left
// still listed.
TPageAnswer FailedPageAnswer(const TFetchedPage& page, TPageProblem problem);

}  // namespace gleanwright
