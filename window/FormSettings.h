// What the window remembers between sessions: the last blog name and page
// count, whether modern Tumblr images are collected, all pages read, how
// blogs are read, whether images are looked up at their original size, and
// which cookies file is given; and how many pages (and images) go at once,
// set only in the store ("harvest/jobs", 1 to 8). Without it pages go one at
// a time, as the window always fetched them, and images as many at once as
// the command line's default. Kept with QSettings
// under "gleanwright"; nothing is stored before the user runs or closes the
// window, so a first start shows the window as laid out.
#pragma once

#include <QString>

#include <optional>

#include "SourceChoice.h"

struct TFormSettings {
    std::optional<QString> BlogName;
    std::optional<QString> PageCount;
    bool MediaMode = false;
    bool AllPages = false;    // every page to the blog's end; the count greyed
    // How blogs are read; an older store's "Read through Tumblr's API"
    // switch, on, is the read API.
    gleanwright::TSourceChoice Source = gleanwright::TSourceChoice::Automatic;
    bool OriginalSize = false;  // images looked up at their original size
    QString CookiesFile;      // the user's cookies.txt; empty: none
    std::optional<int> Jobs;  // "harvest/jobs" when set; read only: the window never writes it

    static TFormSettings Load();
    void Save() const;  // the inputs only when set
};
