// What the window's run tests share: listing pages with known image links,
// the result file as read back, and a private place for the tests' settings
// and page folders, so no test reads or leaves anything of the user's.
#pragma once

#include "HarvestTexts.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

// A Tumblr-like listing page holding the given image links, plus links that are no images.
inline std::string ListingPage(const QStringList& images) {
    std::string page = "<html><head><link rel=\"stylesheet\" href=\"http://assets.tumblr.com/main.css\"></head><body>\n";
    for (const QString& image : images)
        page += "<div class=\"post\"><a href=\"http://myblog.tumblr.com/post/1\"><img src=\"" + image.toStdString() +
                "\" alt=\"\"></a></div>\n";
    return page + "</body></html>\n";
}

inline const QStringList Page1Links{"http://68.media.tumblr.com/a1/tumblr_one_500.jpg",
                                    "https://64.media.tumblr.com/b2/tumblr_two_400.png"};
inline const QStringList Page2Links{"http://66.media.tumblr.com/c3/tumblr_three_250.gif"};
inline const QStringList Page3Links{"http://65.media.tumblr.com/d4/tumblr_four_1280.jpg",
                                    "http://65.media.tumblr.com/d5/tumblr_five_1280.bmp"};

inline QString Lines(const QStringList& links) { return links.join('\n'); }

inline QByteArray CrLfLines(const QStringList& links) {
    QByteArray text;
    for (const QString& link : links) text += link.toUtf8() + "\r\n";
    return text;
}

inline QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The result file in the current folder, or "<missing>".
inline QByteArray ResultFileText() {
    QFile file(Text(gleanwright::ResultFileName));
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll();
}

// The tests' own settings store, temporary folder (where runs make their page
// folders) and working folder (where the result file lands). Make it before
// the first window.
class TTestPlace {
public:
    TTestPlace() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root_.filePath("settings"));
        QDir(root_.path()).mkpath("tmp");
        QDir(root_.path()).mkpath("work");
        qputenv("TMPDIR", root_.filePath("tmp").toLocal8Bit());
        QDir::setCurrent(root_.filePath("work"));
    }
    bool IsValid() const { return root_.isValid(); }
    // The page folders that runs have left behind.
    QStringList PageFolders() const { return QDir(root_.filePath("tmp")).entryList({"gleanwright-*"}, QDir::Dirs); }
    static void ClearSettings() { QSettings(QSettings::UserScope, "gleanwright", "gleanwright").clear(); }

private:
    QTemporaryDir root_;
};
