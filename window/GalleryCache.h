// The gallery's thumbnails on disk, under the user's cache folder
// ($XDG_CACHE_HOME/gleanwright/thumbnails), so that opening the gallery again
// asks the network for nothing. Capped: past the cap the least recently used
// go first. One file per address, named by a hash of it.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>

class TThumbnailCache {
public:
    static constexpr std::int64_t DefaultCapBytes = std::int64_t(200) << 20;

    // folder empty: the user's cache folder.
    explicit TThumbnailCache(QString folder = {}, std::int64_t capBytes = DefaultCapBytes);

    // The thumbnail kept for address, marked as just used; null when none
    // (or it cannot be read).
    QImage Find(const QString& address);
    // Keeps image for address; false when the folder cannot take it.
    bool Store(const QString& address, const QImage& image);
    const QString& Folder() const { return folder_; }
    std::int64_t Bytes() const { return bytes_; }

private:
    QString FileOf(const QString& address) const;
    void Trim();

    QString folder_;
    std::int64_t capBytes_;
    std::int64_t bytes_ = 0;  // of the files in the folder, as last counted or added
};
