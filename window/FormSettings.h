// What the window remembers between sessions: the last blog name and page
// count, whether modern Tumblr images are collected, all pages read, the
// read API used, images looked up at their original size, and which cookies
// file is given; and how many pages
// (and images) go at once, set only in the store ("harvest/jobs", 1 to 8,
// default 1: one page at a time, as the window always fetched). Kept with QSettings
// under "gleanwright"; nothing is stored before the user runs or closes the
// window, so a first start shows the window as laid out.
#pragma once

#include <QString>

#include <optional>

struct TFormSettings {
    std::optional<QString> BlogName;
    std::optional<QString> PageCount;
    bool MediaMode = false;
    bool AllPages = false;    // every page to the blog's end; the count greyed
    bool ReadApi = false;     // the blog's read API instead of its theme pages
    bool OriginalSize = false;  // images looked up at their original size
    QString CookiesFile;      // the user's cookies.txt; empty: none
    int Jobs = 1;  // read only: the window never writes it

    static TFormSettings Load();
    void Save() const;  // the inputs only when set
};
