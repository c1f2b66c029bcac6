// Which way a run reads a blog, as the user names it ("pages", "api", "web")
// or leaves it to the run.
#pragma once

#include <optional>
#include <string_view>

namespace gleanwright {

enum class TSourceChoice {
    Automatic,   // media mode: theme pages, then the API or the web app as the blog needs
    ThemePages,  // "http://NAME.tumblr.com/page/k"
    ReadApi,     // "http://NAME.tumblr.com/api/read/json", 50 posts an answer
    WebApp,      // the service's web app and the API it reads, by cursor
};

// "pages", "api" or "web"; nothing for anything else.
std::optional<TSourceChoice> ReadSourceName(std::string_view name);

// The name of a choice as ReadSourceName reads it; "auto" for Automatic,
// which it does not read (so that anything unknown is Automatic too).
std::string_view SourceName(TSourceChoice choice);

// The names ReadSourceName reads, for help texts: "pages|api|web".
inline constexpr std::string_view SourceNames = "pages|api|web";

}  // namespace gleanwright
