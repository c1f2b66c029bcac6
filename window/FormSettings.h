// What the window remembers between sessions: the last blog name and page
// count, and whether modern Tumblr images are collected. Kept with QSettings
// under "gleanwright"; nothing is stored before the user runs or closes the
// window, so a first start shows the window as laid out.
#pragma once

#include <QString>

#include <optional>

struct TFormSettings {
    std::optional<QString> BlogName;
    std::optional<QString> PageCount;
    bool MediaMode = false;

    static TFormSettings Load();
    void Save() const;  // the inputs only when set
};
