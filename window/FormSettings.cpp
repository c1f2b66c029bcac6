/*
 * Reads and writes the window's inputs in the per-user settings store. Load and Save each open the
 * store through Store() and share the keys below, so a key changed here loses what was kept under
 * the old one. An input never saved loads as absent or as its default.
 */
#include "FormSettings.h"

#include <QSettings>

#include <algorithm>

#include "Limits.h"

namespace {

constexpr char BlogNameKey[] = "BlogName";
constexpr char PageCountKey[] = "PageCount";
constexpr char MediaModeKey[] = "ModernTumblrImages";
constexpr char AllPagesKey[] = "AllPages";
constexpr char ReadApiKey[] = "ReadThroughApi";  // older stores' switch
constexpr char SourceKey[] = "ReadThrough";       // pages, api, web or auto
constexpr char OriginalSizeKey[] = "OriginalSize";
constexpr char CookiesFileKey[] = "CookiesFile";
constexpr char JobsKey[] = "harvest/jobs";

QSettings Store() { return QSettings(QSettings::UserScope, QStringLiteral("gleanwright"), QStringLiteral("gleanwright")); }

// Tells a text never stored (nullopt) from one stored empty.
std::optional<QString> Text(const QSettings& store, const char* key) {
    if (!store.contains(key)) return std::nullopt;
    return store.value(key).toString();
}

// Anything but a number gives 1; a number outside 1..8 is brought within.
std::optional<int> StoredJobs(const QSettings& store) {
    if (!store.contains(JobsKey)) return std::nullopt;
    bool number = false;
    const int jobs = store.value(JobsKey).toInt(&number);
    return number ? std::clamp(jobs, 1, gleanwright::MaxJobs) : 1;
}

// A name stored under SourceKey wins, and one not recognised gives Automatic. The older switch
// counts only while SourceKey is absent: on gives ReadApi, off or missing gives Automatic.
gleanwright::TSourceChoice StoredSource(const QSettings& store) {
    if (!store.contains(SourceKey))
        return store.value(ReadApiKey, false).toBool() ? gleanwright::TSourceChoice::ReadApi
                                                       : gleanwright::TSourceChoice::Automatic;
    return gleanwright::ReadSourceName(store.value(SourceKey).toString().toStdString())
        .value_or(gleanwright::TSourceChoice::Automatic);
}

}  // namespace

TFormSettings TFormSettings::Load() {
    const QSettings store = Store();
    // Filled by position, so the order must stay that of the struct's fields.
    return {Text(store, BlogNameKey),
            Text(store, PageCountKey),
            store.value(MediaModeKey, false).toBool(),
            store.value(AllPagesKey, false).toBool(),
            StoredSource(store),
            store.value(OriginalSizeKey, false).toBool(),
            store.value(CookiesFileKey).toString(),
            StoredJobs(store)};
}

void TFormSettings::Save() const {
    QSettings store = Store();
    // An unset name or count leaves the stored one untouched.
    if (BlogName) store.setValue(BlogNameKey, *BlogName);
    if (PageCount) store.setValue(PageCountKey, *PageCount);
    store.setValue(MediaModeKey, MediaMode);
    store.setValue(AllPagesKey, AllPages);
    store.setValue(SourceKey, QString::fromUtf8(gleanwright::SourceName(Source)));
    // Written beside SourceKey, so the old switch is on just when the read API is chosen.
    store.setValue(ReadApiKey, Source == gleanwright::TSourceChoice::ReadApi);
    store.setValue(OriginalSizeKey, OriginalSize);
    if (CookiesFile.isEmpty())
        store.remove(CookiesFileKey);
    else
        store.setValue(CookiesFileKey, CookiesFile);
}
