/*
 * Picks the about page's location on the first call and keeps the address in a static for later
 * calls.
 */
#include "MakerPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QUrl MakerPageUrl() {
    static const QUrl url = [] {
        const QString installed =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(GLEANWRIGHT_DATA_FROM_BIN "/") + MakerPageFile);
        const QString source = QStringLiteral(GLEANWRIGHT_SOURCE_DOCS "/") + MakerPageFile;
        // When neither copy exists the installed path is still returned.
        const QString page = QFileInfo::exists(installed) || !QFileInfo::exists(source) ? installed : source;
        return QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(page).absoluteFilePath()));
    }();
    return url;
}
