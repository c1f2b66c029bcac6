#include "RedirectRules.h"

#include "AddressRules.h"
#include "DownloadCauses.h"
#include "TerminalText.h"

namespace gleanwright {

TRedirect JudgeRedirect(long status, const char* location, std::string_view from, bool startedPrivate) {
    std::optional<TUrlParts> next;
    if (location && *location) next = ParseUrl(location);
    if (!next)
        return {std::nullopt, HttpStatusText(status) + " without a usable Location: " + EscapeControls(from)};
    if (next->Scheme != "http" && next->Scheme != "https")
        return {std::nullopt, "redirect to a non-http address refused: " + EscapeControls(next->Url)};
    if (IsPrivateHost(next->Host) && !startedPrivate)
        return {std::nullopt, "redirect to a private address refused: " + EscapeControls(next->Url)};
    return {std::move(next), {}};
}

}  // namespace gleanwright
