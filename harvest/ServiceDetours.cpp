#include "ServiceDetours.h"

#include "HarvestTexts.h"
#include "TextRules.h"
#include "UrlParts.h"

namespace gleanwright {

namespace {

// True when path begins with the segment (followed by "/" or nothing).
bool StartsWithSegment(std::string_view path, std::string_view segment) {
    return path.starts_with(segment) && (path.size() == segment.size() || path[segment.size()] == '/');
}

bool IsServiceUrl(std::string_view address) {
    const std::optional<TUrlParts> url = ParseUrl(address);
    return url && IsServiceHost(url->Host);
}

bool HasSegment(std::string_view path, std::string_view segment) {
    for (std::size_t at = path.find('/'); at != std::string_view::npos; at = path.find('/', at + 1))
        if (StartsWithSegment(path.substr(at + 1), segment)) return true;
    return false;
}

}  // namespace

// Host names are case-insensitive and may end in the root's dot.
bool IsServiceHost(std::string_view name) {
    std::string host = LowerAscii(name);
    if (!host.empty() && host.back() == '.') host.pop_back();
    if (host == BlogServiceDomain) return true;
    return host.size() > BlogServiceDomain.size() && host.ends_with(BlogServiceDomain) &&
           host[host.size() - BlogServiceDomain.size() - 1] == '.';
}

std::optional<std::string_view> ServiceDetour(std::string_view finalUrl) {
    const std::optional<TUrlParts> url = ParseUrl(finalUrl);
    if (!url || !IsServiceHost(url->Host)) return std::nullopt;
    const std::string_view path = url->Path;
    if (StartsWithSegment(path, "/privacy/consent")) return "its consent page";
    if (HasSegment(path, "login_required")) return "its login page";
    if (StartsWithSegment(path, "/safe-mode")) return "its safe-mode page";
    if (StartsWithSegment(path, "/dashboard")) return "its dashboard";
    if (HasSegment(path, "blog_auth")) return "its password page";
    if (StartsWithSegment(path, "/blog/view")) return "its dashboard-only view";
    return std::nullopt;
}

std::optional<std::string_view> RefusalWall(const TDownloadResult& fetched) {
    if (fetched.HttpStatus != 403 || !IsServiceUrl(fetched.FinalUrl))
        return std::nullopt;
    if (LowerAscii(fetched.RefusalText).find("checking your browser") == std::string::npos) return std::nullopt;
    return "its browser check (HTTP 403)";
}

std::string DetourMessage(std::string_view detour, int page, std::string_view finalUrl, std::string_view advice) {
    std::string message = "Tumblr showed " + std::string(detour) + " instead of page " + std::to_string(page) + ": " +
                          std::string(finalUrl);
    if (!advice.empty()) {
        message += '\n';
        message += advice;
    }
    return message;
}

}  // namespace gleanwright
