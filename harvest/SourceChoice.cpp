#include "SourceChoice.h"

namespace gleanwright {

namespace {

struct TNamed {
    TSourceChoice Choice;
    std::string_view Name;
};
constexpr TNamed Names[] = {
    {TSourceChoice::ThemePages, "pages"}, {TSourceChoice::ReadApi, "api"}, {TSourceChoice::WebApp, "web"}};

}  // namespace

std::optional<TSourceChoice> ReadSourceName(std::string_view name) {
    for (const TNamed& named : Names)
        if (named.Name == name) return named.Choice;
    return std::nullopt;
}

std::string_view SourceName(TSourceChoice choice) {
    for (const TNamed& named : Names)
        if (named.Choice == choice) return named.Name;
    return "auto";
}

}  // namespace gleanwright
