/*
 * Keeps thumbnails as PNG files in one folder and uses their modification times as the record of
 * use. Store writes a file and adds its growth to bytes_; once that passes the cap, Trim recounts
 * the folder and deletes from the oldest. Find renews the time of the file it returns, which moves
 * it to the end of that order.
 */
#include "GalleryCache.h"

#include "GalleryDecode.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

constexpr char Ending[] = ".png";

QString UserCacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/gleanwright/thumbnails";
}

// QDir::Time alone lists the newest first; Reversed puts the oldest first, the order Trim deletes
// in.
QFileInfoList CachedFiles(const QString& folder) {
    return QDir(folder).entryInfoList({QString("*") + Ending}, QDir::Files, QDir::Time | QDir::Reversed);
}

}  // namespace

TThumbnailCache::TThumbnailCache(QString folder, std::int64_t capBytes)
    : folder_(folder.isEmpty() ? UserCacheFolder() : std::move(folder)), capBytes_(capBytes) {
    for (const QFileInfo& file : CachedFiles(folder_)) bytes_ += file.size();
}

QString TThumbnailCache::FileOf(const QString& address) const {
    const QByteArray hash = QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder_ + '/' + QString::fromLatin1(hash) + Ending;
}

QImage TThumbnailCache::Find(const QString& address) {
    const QString name = FileOf(address);
    if (!QFileInfo::exists(name)) return {};
    // The folder is the user's, yet anything may have been put there: read
    // under the same limits as an image from the network.
    const TDecodedThumbnail decoded = DecodeThumbnail(name, MaxThumbnailSide);
    if (decoded.Image.isNull()) return {};
    QFile file(name);
    // setFileTime needs the file open; if opening fails the thumbnail is still returned, with its
    // old place in the order.
    if (file.open(QIODevice::ReadWrite)) file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    return decoded.Image;
}

bool TThumbnailCache::Store(const QString& address, const QImage& image) {
    if (!QDir().mkpath(folder_)) return false;
    const QString name = FileOf(address);
    // Zero for a new file; replacing 10 KiB by 12 KiB adds only 2 KiB to bytes_.
    const qint64 before = QFileInfo(name).size();
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) return false;
    bytes_ += QFileInfo(name).size() - before;
    if (bytes_ > capBytes_) Trim();
    return true;
}

// Oldest first, until under the cap; counted anew, as other windows may share the folder.
void TThumbnailCache::Trim() {
    const QFileInfoList files = CachedFiles(folder_);
    bytes_ = 0;
    for (const QFileInfo& file : files) bytes_ += file.size();
    for (const QFileInfo& file : files) {
        if (bytes_ <= capBytes_) break;
        if (QFile::remove(file.filePath())) bytes_ -= file.size();
    }
}
