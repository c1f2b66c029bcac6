// The run's fixed values and texts, and the error that carries a failed run's
// message: the little that every part of the harvester shares.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace gleanwright {

inline constexpr std::string_view AppName = "Gleanwright";
inline constexpr std::string_view AppVersion = "2.1.0.0";
// What the program's requests name themselves as: "Gleanwright/2.1.0.0".
inline std::string ProgramUserAgent() { return std::string(AppName) + "/" + std::string(AppVersion); }
inline constexpr std::string_view BlogServiceDomain = "tumblr.com";
// The service's own site, where it shows blogs without a theme of their own.
inline constexpr std::string_view ServiceWwwHost = "www.tumblr.com";
inline constexpr std::string_view LinkPattern =
    R"(https?://([-\w\.]+)+(:\d+)?(/([\w/_\.]*(\?\S+)?)?)?)";
inline constexpr std::string_view ResultFileName = "VeriZezu-result.txt";
inline constexpr std::string_view TempPageFileName = "page.tmp";
inline constexpr std::string_view MessageNoConnection =
    "Unable to connect to the Internet, make sure you are connected!";
// A page the run could not read, and then why: " of gone.tumblr.com" (the
// server answered, but not with the page), " (URL): why" (the engine gave up
// on it).
inline std::string PageNotReadMessage(int page, std::string_view why) {
    return "Could not read page " + std::to_string(page) + std::string(why);
}
inline constexpr std::string_view MessageNoFile = "Can't locate the file!";
inline constexpr std::string_view MessageBadBlogName =
    "Invalid blog name: use letters, digits and hyphens only, or the blog's address "
    "(NAME.tumblr.com, https://www.tumblr.com/NAME), with /tagged/TAG after the name for a tag.";
// How past a wall, said at the end of its message: the command line's words;
// the window names its own menu item.
inline constexpr std::string_view WallAdviceCli =
    "Open the blog in your browser, export its cookies (cookies.txt) and give them with --cookies FILE";
inline constexpr std::string_view WallAdviceWindow =
    "Open the blog in your browser, export its cookies (cookies.txt) and choose them with Cookies file… in the "
    "Links menu";
// What reads a blog without a theme of its own, said after "NAME has no
// theme pages; ": the command line's words, then the window's.
inline constexpr std::string_view ThemelessAdviceCli = "Modern Tumblr images (--media) reads it through Tumblr's API";
inline constexpr std::string_view ThemelessAdviceWindow =
    "Modern Tumblr images in the Links menu reads it through Tumblr's API";

// A failed run: its message is what the user sees.
class THarvestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace gleanwright
