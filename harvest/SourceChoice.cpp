#include "SourceChoice.h"

namespace gleanwright {

std::optional<TSourceChoice> ReadSourceName(std::string_view name) {
    if (name == "pages") return TSourceChoice::ThemePages;
    if (name == "api") return TSourceChoice::ReadApi;
    if (name == "web") return TSourceChoice::WebApp;
    return std::nullopt;
}

}  // namespace gleanwright
