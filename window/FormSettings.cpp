#include "FormSettings.h"

#include <QSettings>

namespace {

constexpr char BlogNameKey[] = "BlogName";
constexpr char PageCountKey[] = "PageCount";
constexpr char MediaModeKey[] = "ModernTumblrImages";

QSettings Store() { return QSettings(QSettings::UserScope, QStringLiteral("gleanwright"), QStringLiteral("gleanwright")); }

std::optional<QString> Text(const QSettings& store, const char* key) {
    if (!store.contains(key)) return std::nullopt;
    return store.value(key).toString();
}

}  // namespace

TFormSettings TFormSettings::Load() {
    const QSettings store = Store();
    return {Text(store, BlogNameKey), Text(store, PageCountKey), store.value(MediaModeKey, false).toBool()};
}

void TFormSettings::Save() const {
    QSettings store = Store();
    if (BlogName) store.setValue(BlogNameKey, *BlogName);
    if (PageCount) store.setValue(PageCountKey, *PageCount);
    store.setValue(MediaModeKey, MediaMode);
}
