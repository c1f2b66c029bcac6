// Fetches the gallery's thumbnails: from the disk cache where it has them,
// else over the downloads' own pool and rules (private addresses refused,
// deadlines, a size limit), a few at once, the smallest size the service
// offers first. Bodies are decoded at thumbnail size on the pool's thread;
// results come back on the fetcher's.
#pragma once

#include "CookieJar.h"
#include "TransferPool.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <deque>
#include <memory>

class TThumbnailCache;

class TThumbnailFetcher : public QObject {
    Q_OBJECT
public:
    static constexpr int Jobs = 4;

    TThumbnailFetcher(TThumbnailCache& cache, std::shared_ptr<const gleanwright::TCookieJar> cookies,
                      QObject* parent = nullptr);
    ~TThumbnailFetcher() override;  // stops every fetch under way

    // The thumbnails wanted now, most wanted first: they replace those still
    // waiting. One already under way is not asked again.
    void Want(const QStringList& addresses);
    // Stops everything at once; nothing more is fetched or reported.
    void Stop();
    int UnderWay() const { return int(underWay_.size()); }

signals:
    void Ready(const QString& address, const QImage& thumbnail);
    void Failed(const QString& address, const QString& cause);

private:
    void StartNext();
    // Asks for candidates[next] of address; the listed address is the last one.
    void Fetch(const QString& address, const QStringList& candidates, int next);
    void Arrived(const QString& address, const QStringList& candidates, int next, const QImage& image,
                 const QString& cause, bool tryNext);

    TThumbnailCache& cache_;
    std::shared_ptr<const gleanwright::TCookieJar> cookies_;
    QTemporaryDir bodies_;  // each body until it is decoded
    std::deque<QString> waiting_;
    QHash<QString, bool> underWay_;
    qint64 serial_ = 0;
    std::atomic<bool> stop_{false};
    std::unique_ptr<gleanwright::TTransferPool> pool_;  // made on the first fetch
};
