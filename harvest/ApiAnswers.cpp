#include "ApiAnswers.h"

#include <algorithm>

#include "MediaLinks.h"
#include "PageProblems.h"
#include "ReadApi.h"
#include "WebApp.h"

namespace gleanwright {

namespace {

// An answer that is not the read API's: what it was instead, and where.
std::string ApiProblemMessage(std::string_view problem, int page, std::string_view url) {
    return "Tumblr sent " + std::string(problem) + " instead of its read API's answer for page " +
           std::to_string(page) + ": " + std::string(url);
}

// Adds the images of the posts the filter takes; true when the last post is
// older than its range.
bool ListChosenPosts(const TPostFilter& filter, const nlohmann::json& posts, std::vector<TAnswerImage>& images) {
    TPostVerdict last = TPostVerdict::Take;
    for (const nlohmann::json& post : posts) {
        last = filter.JudgeApiPost(post);
        if (last != TPostVerdict::Take) continue;
        ForEachMediaMatch(post.dump(), [&images](std::string_view match) { images.push_back({DecodeFoundAddress(match)}); });
    }
    return last == TPostVerdict::Older;
}

}  // namespace

TApiAnswers::TApiAnswers(TSourceContext context, bool webAfter)
    : Context(std::move(context)),
      WebAfter(webAfter),
      Last(Context.Limit),
      Shown(Context.AllPages ? 0 : Context.Limit) {}

std::string TApiAnswers::Address(std::string_view name, int page) const {
    return ApiAddress(name, Context.Tag, FirstPostOf(page));
}

std::optional<std::pair<int, int>> TApiAnswers::KnownAhead() const {
    // A range's start may end the run at any answer: none is fetched ahead.
    if (!TotalKnown || Context.Posts.From) return std::nullopt;
    return std::pair(2, Last);
}

std::int64_t TApiAnswers::FirstPostOf(int page) { return std::int64_t(page - 1) * ApiPostsPerAnswer; }

TPageAnswer TApiAnswers::HandOn(const TFetchedPage& page, const std::string& why) const {
    TPageAnswer answer;
    answer.Instead = std::make_unique<TWebApp>(Context);
    answer.InsteadNote = page.Name + "'s read API " + why + ": reading its posts through Tumblr's web app";
    return answer;
}

TPageAnswer TApiAnswers::Read(const TFetchedPage& page) {
    TPageAnswer answer;
    const bool mayHandOn = WebAfter && page.Page == 1;
    if (const auto problem = PageProblem(page, Context.WallAdvice)) {
        if (mayHandOn && !problem->WebWall.empty()) return HandOn(page, "is behind " + problem->WebWall);
        if (mayHandOn && !problem->Detour && page.Fetched->HttpStatus >= 400)
            return HandOn(page, "answered HTTP " + std::to_string(page.Fetched->HttpStatus));
        return FailedPageAnswer(page, std::move(*problem));
    }
    const TApiAnswer read = ReadApiAnswer(*page.Text);
    if (!read.Ok) {
        if (mayHandOn) return HandOn(page, "sent " + read.Problem);
        answer.Failure = ApiProblemMessage(read.Problem, page.Page, page.FinalUrl);
        return answer;
    }
    PostsRead += read.Posts;
    answer.ListText = !Context.Posts.Active();
    // Only the chosen posts' images; once the last post is older than the
    // range, so is every later answer's.
    if (!answer.ListText && ListChosenPosts(Context.Posts, read.PostList, answer.Images)) {
        answer.End = PastRangeNote(Context.Posts, page.Page);
        return answer;
    }
    if (read.Posts == 0 || FirstPostOf(page.Page) + read.Posts >= read.Total) {
        answer.End = AnswersEndNote(PostsRead, page.Page);
    } else if (page.Page == 1) {
        Last = static_cast<int>(std::min<std::int64_t>(AnswersFor(read.Total), Context.Limit));
        Shown = Last;
        TotalKnown = true;
    }
    return answer;
}

}  // namespace gleanwright
