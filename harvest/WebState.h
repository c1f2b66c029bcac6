// The state the service's web app puts into its page: in a
// <script type="application/json" id="___INITIAL_STATE___"> element, or in
// the older form "window['___INITIAL_STATE___'] = {…};", where a value may
// be a bare undefined. It holds the token the app reads its API with, the
// API's base address, whether the visitor is logged in, and the blog's
// first posts with the path of the next answer.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace gleanwright {

struct TWebState {
    std::string Token;   // apiFetchStore.API_TOKEN; empty: none
    std::string ApiUrl;  // the API's base address
    std::optional<bool> LoggedIn;  // isLoggedIn.isLoggedIn, when given
    bool HasTimeline = false;      // PeeprRoute.initialTimeline with its objects
    nlohmann::json Posts = nlohmann::json::array();  // the timeline's objects
    std::string NextHref;  // nextLink.href; empty: no more
};

// The whole state, an object, of any page of the web app (a blog's, an
// image's); nothing when the page holds none in either form (or it does not
// parse).
std::optional<nlohmann::json> ReadPageState(std::string_view page);

// Nothing when the page holds no state in either form (or it does not parse).
std::optional<TWebState> ReadWebState(std::string_view page);

// The JSON value that begins at text's start (blanks before it allowed),
// with every bare undefined made null; nothing when it does not parse.
std::optional<nlohmann::json> ReadLooseJson(std::string_view text);

// A field by either of its spellings: the state's camelCase or the API's
// snake_case; null when neither is there.
const nlohmann::json& FieldOf(const nlohmann::json& object, std::string_view snake, std::string_view camel);

// The text of a string field, or empty.
std::string TextOf(const nlohmann::json& value);

}  // namespace gleanwright
