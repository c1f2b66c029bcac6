#include "PageSource.h"

#include "BlogAddress.h"
#include "HarvestTexts.h"
#include "ReadApi.h"
#include "RunInputs.h"
#include "TextRules.h"
#include "UrlParts.h"

namespace gleanwright {

std::string TPageSource::Address(std::string_view name, int page) const {
    if (IsApi()) return ApiAddress(name, Tag, FirstPostOf(page));
    if (Tag.empty()) return PageAddress(name, page);
    return BlogHome(name) + "/tagged/" + EscapedTag(Tag) + "/page/" + std::to_string(page);
}

std::int64_t TPageSource::FirstPostOf(int page) { return std::int64_t(page - 1) * ApiPostsPerAnswer; }

bool IsServiceViewOfBlog(std::string_view finalUrl, std::string_view name) {
    const std::optional<TUrlParts> url = ParseUrl(finalUrl);
    if (!url || LowerAscii(url->Host) != ServiceWwwHost) return false;
    std::string_view path = url->Path;
    if (path.empty() || path.front() != '/') return false;
    path.remove_prefix(1);
    const std::string first(path.substr(0, path.find('/')));
    return LowerAscii(first) == name;
}

}  // namespace gleanwright
