/*
 * Reads a Tumblr blog page by page the way its web app does. Page 1 is HTML whose embedded state
 * yields a token, an API address, the first posts and the path of the next answer; later pages are
 * JSON answers with more posts and another path. TakePosts turns that path into Next, which
 * Address hands out and which makes RequestOptions add the token. Pages therefore have to be read
 * in order, each one before the next is requested. At the end Next is emptied and the answer
 * carries a note; what goes wrong is told in the answer's Failure.
 */
#include "WebApp.h"

#include "BlogAddress.h"
#include "HarvestTexts.h"
#include "PageProblems.h"
#include "RetryAfter.h"
#include "ServiceDetours.h"
#include "UrlParts.h"
#include "WebState.h"

namespace gleanwright {

namespace {

constexpr int RateLimitCode = 5029;

// The first of an error answer's errors ({"errors":[{"code":…,"detail":…}]}),
// or null.
nlohmann::json FirstError(std::string_view body) {
    const std::optional<nlohmann::json> answer = ReadLooseJson(body);
    if (!answer || !answer->is_object()) return nullptr;
    const nlohmann::json& errors = FieldOf(*answer, "errors", "errors");
    if (!errors.is_array() || errors.empty() || !errors.front().is_object()) return nullptr;
    // Returned as a copy, because answer dies with this call.
    return errors.front();
}

// -1 stands for no usable code. The null that FirstError gives ends there too, since FieldOf
// answers null for whatever is no object.
int CodeOf(const nlohmann::json& error) {
    const nlohmann::json& code = FieldOf(error, "code", "code");
    return code.is_number_integer() ? code.get<int>() : -1;
}

// Compares the paths alone: scheme, host and query may differ. An address that does not parse
// matches nothing.
bool SamePath(std::string_view one, std::string_view other) {
    const std::optional<TUrlParts> a = ParseUrl(one);
    const std::optional<TUrlParts> b = ParseUrl(other);
    return a && b && a->Path == b->Path;
}

// The text with every copy of the secret taken out.
std::string Without(std::string text, const std::string& secret) {
    // An empty secret would match at every position, and the loop below would never end.
    if (secret.empty()) return text;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
        text.replace(at, secret.size(), "…");
    return text;
}

std::string WhatItWas(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    return start != std::string_view::npos && text[start] == '<' ? "an HTML page" : "an answer that is not its API's";
}

}  // namespace

TWebApp::TWebApp(TSourceContext context) : Context(std::move(context)) {}

std::string TWebApp::Address(std::string_view name, int page) const {
    // Page 1 starts from the blog's own address whatever Next holds; a later page does so only
    // when Next is empty.
    if (page > 1 && !Next.empty()) return Next;
    std::string address = std::string(Context.HasCookies ? "http://www.tumblr.com/dashboard/blog/"
                                                         : "http://www.tumblr.com/") + std::string(name);
    if (!Context.Tag.empty()) address += "/tagged/" + EscapedTag(Context.Tag);
    return address;
}

TDownloadOptions TWebApp::RequestOptions(const TDownloadOptions& run) const {
    TDownloadOptions options = run;
    // Next doubles as the sign that the API is being read: while it is empty the request is for
    // the app's page and goes without the token.
    if (Next.empty()) return options;
    options.ServiceHeaders = {"Authorization: Bearer " + Token, "Accept: application/json"};
    // MarkWait and ReadApiAnswer look for the API's error code in the text of a refusal, so the
    // body of an error answer is asked for.
    options.KeepErrorBody = true;
    return options;
}

void TWebApp::MarkWait(TDownloadResult& fetched) const {
    // A success, a wait already known and any other error code are left alone. A refusal that is
    // no JSON has code -1 and leaves here too.
    if (fetched || fetched.RetryAfterSeconds || CodeOf(FirstError(fetched.RefusalText)) != RateLimitCode) return;
    fetched.RetryAfterSeconds = fetched.RateLimitReset.value_or(DefaultRetrySeconds);
    fetched.HttpStatus = 429;  // said as the service's rate limit
}

TPageAnswer TWebApp::Read(const TFetchedPage& page) {
    return page.Page == 1 ? ReadAppPage(page) : ReadApiAnswer(page);
}

std::string TWebApp::CookiesMessage(const TFetchedPage& page) const {
    return "The cookies given are not logged in to Tumblr or cannot see " + page.Name + " (page " +
           std::to_string(page.Page) + ": " + page.FinalUrl +
           ")\nExport them again from a browser where the blog opens";
}

TPageAnswer TWebApp::ReadAppPage(const TFetchedPage& page) {
    TPageAnswer answer;
    std::optional<TPageProblem> problem = PageProblem(page, Context.HasCookies ? "" : Context.WallAdvice);
    // The dashboard's view of the blog is the page asked for, no detour.
    if (problem && problem->Detour && SamePath(page.Url, page.FinalUrl)) problem.reset();
    if (problem) {
        // With cookies given, a wall means that they did not open the blog, so the message asks
        // for a new export instead.
        answer.Failure = Context.HasCookies && !problem->WebWall.empty() ? CookiesMessage(page) : problem->Message;
        answer.ShowText = !problem->Detour;
        return answer;
    }
    const std::optional<TWebState> state = ReadWebState(*page.Text);
    if (!state) {
        answer.Failure = "Tumblr sent " + WhatItWas(*page.Text) + " without its web app's state instead of " +
                         page.Name + "'s posts: " + page.FinalUrl;
        return answer;
    }
    // Masked before the checks that follow, so each return from here on hands back the page text
    // without the token.
    answer.ShownText = Without(*page.Text, state->Token);
    // Only an explicit false fails here; a state that does not say goes on to the timeline check.
    if (Context.HasCookies && state->LoggedIn == false) {
        answer.Failure = CookiesMessage(page);
        return answer;
    }
    if (!state->HasTimeline) {
        answer.Failure = "Tumblr's web app showed no posts of " + page.Name + " on its page: " + page.FinalUrl;
        if (!Context.HasCookies && state->LoggedIn != true && !Context.WallAdvice.empty())
            *answer.Failure += "\n" + Context.WallAdvice;
        return answer;
    }
    // Kept for later requests, but unused until TakePosts sets Next, which comes after the checks
    // below.
    Token = state->Token;
    // Trailing slashes are dropped because TakePosts appends an href that begins with one: "/v2/"
    // and "/blog" would join as "/v2//blog".
    ApiUrl = state->ApiUrl;
    while (!ApiUrl.empty() && ApiUrl.back() == '/') ApiUrl.pop_back();
    // Without a next path no API request follows, so a missing API address or token is no failure
    // then, and a blog that fits on one page still gives its posts.
    if (!state->NextHref.empty()) {
        // The token goes to the service's own hosts and nowhere else.
        const std::optional<TUrlParts> api = ParseUrl(ApiUrl);
        if (!api || (api->Scheme != "http" && api->Scheme != "https") || !IsServiceHost(api->Host)) {
            answer.Failure = "Tumblr's web app names an API that is not on tumblr.com: \"" + ApiUrl + "\"";
            return answer;
        }
        if (Token.empty()) {
            answer.Failure = "Tumblr's web app page holds no token for its API: " + page.FinalUrl;
            return answer;
        }
    }
    TPageAnswer taken = TakePosts(page, state->Posts, state->NextHref);
    // TakePosts builds a fresh answer, so the masked text has to be moved over.
    taken.ShownText = std::move(answer.ShownText);
    return taken;
}

TPageAnswer TWebApp::ReadApiAnswer(const TFetchedPage& page) {
    TPageAnswer answer;
    const TDownloadResult& fetched = *page.Fetched;
    // The API's own error is tried first, as it names the cause. A refusal without one, or a
    // failure with a status below 400, goes on to PageProblem.
    if (!fetched) {
        const nlohmann::json error = FirstError(fetched.RefusalText);
        if (!error.is_null() && fetched.HttpStatus >= 400) {
            answer.Failure = ErrorMessage(page, error);
            return answer;
        }
    }
    if (const auto problem = PageProblem(page, Context.HasCookies ? "" : Context.WallAdvice)) {
        answer.Failure = problem->Message;
        answer.ShowText = !problem->Detour;
        return answer;
    }
    // read owns the parsed tree. response, next and the posts handed on all point into it, so it
    // must live until TakePosts returns.
    const std::optional<nlohmann::json> read = ReadLooseJson(*page.Text);
    const nlohmann::json* response = read && read->is_object() && read->contains("response") ? &(*read)["response"] : nullptr;
    if (!response || !response->is_object()) {
        const nlohmann::json error = FirstError(*page.Text);
        answer.Failure = !error.is_null() ? ErrorMessage(page, error)
                                          : "Tumblr sent " + WhatItWas(*page.Text) +
                                                " instead of its web app's answer for page " +
                                                std::to_string(page.Page) + ": " + page.FinalUrl;
        return answer;
    }
    // A missing or malformed link leaves next null, and the empty href then tells TakePosts that
    // the blog has ended.
    const nlohmann::json* next = nullptr;
    if (const auto links = response->find("_links"); links != response->end() && links->is_object())
        if (const auto found = links->find("next"); found != links->end() && found->is_object()) next = &*found;
    return TakePosts(page, FieldOf(*response, "posts", "posts"), next ? TextOf(FieldOf(*next, "href", "href")) : "");
}

TPageAnswer TWebApp::TakePosts(const TFetchedPage& page, const nlohmann::json& posts, const std::string& href) {
    TPageAnswer answer;
    bool pastRange = false;
    const int added = Posts.Read(posts, answer.Images, Context.Posts, &pastRange);
    // Added before the end is judged, so the note below counts this answer's posts too.
    PostsRead += added;
    // An answer without posts ends the blog even when it gives a next path, which could otherwise
    // lead through empty answers one after another.
    const bool empty = !posts.is_array() || posts.empty();
    // A path given before would read the same posts again.
    const bool repeats = !href.empty() && !Paths.insert(href).second;
    // Tested first because leaving the wanted range has its own note, whatever the href says. Both
    // endings clear Next, which takes Address and RequestOptions back to the blog's own page,
    // without the token.
    if (pastRange) {
        Next.clear();
        answer.End = PastRangeNote(Context.Posts, page.Page);
    } else if (empty || href.empty() || repeats || href.front() != '/') {
        Next.clear();
        answer.End = AnswersEndNote(PostsRead, page.Page);
    } else {
        // The leading slash demanded above keeps the host that ReadAppPage checked: an href of
        // ".example/x" would lengthen the host name itself, and the token would go there.
        Next = ApiUrl + href;
    }
    return answer;
}

std::string TWebApp::ErrorMessage(const TFetchedPage& page, const nlohmann::json& error) const {
    const int code = CodeOf(error);
    const std::string where = page.FinalUrl;
    const std::string advice = Context.HasCookies ? "" : Context.WallAdvice;
    // Codes with a known remedy get a message that says what to do; the others, -1 included, fall
    // through to the API's own words.
    switch (code) {
        case 4012:  // only viewable within the dashboard
            return Context.HasCookies ? CookiesMessage(page)
                                      : DetourMessage("its dashboard-only view", page.Page, where, advice);
        case 401:  // not allowed
            return Context.HasCookies ? CookiesMessage(page) : DetourMessage("its login page", page.Page, where, advice);
        case 4013:
            return DetourMessage("its password page", page.Page, where,
                                 Context.HasCookies ? "Enter the blog's password in your browser, then export its "
                                                      "cookies again"
                                                    : advice);
        default:
            break;
    }
    std::string detail = TextOf(FieldOf(error, "detail", "detail"));
    if (detail.empty()) detail = TextOf(FieldOf(error, "title", "title"));
    std::string message = FailedPageMessage(*page.Fetched, page.Page, page.Url);
    // Only the first line of that message stays, and the API's error takes the place of the rest.
    const std::size_t lineEnd = message.find('\n');
    if (lineEnd != std::string::npos) message.erase(lineEnd);
    return message + "\nTumblr's API answered error " + std::to_string(code) +
           (detail.empty() ? "" : " (" + detail + ")") + ": " + where;
}

}  // namespace gleanwright
