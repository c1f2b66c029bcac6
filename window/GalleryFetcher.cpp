/*
 * Serves thumbnails from the disk cache or the network, fetching at most Jobs addresses at a time.
 * Want replaces the waiting queue and StartNext drains it: a cached image is reported at once,
 * another address goes to Fetch. The pool's callback decodes the body and queues Arrived onto the
 * fetcher's thread, where waiting_, underWay_ and the cache are used without a lock. Arrived tries
 * the next candidate, or reports the result and calls StartNext for the freed place. Stop is
 * final, as stop_ is never cleared.
 */
#include "GalleryFetcher.h"

#include "GalleryCache.h"
#include "GalleryDecode.h"
#include "HarvestTexts.h"
#include "MediaLinks.h"

#include <QFile>

namespace {

// A thumbnail's body: the largest size a fallback may bring, with room.
constexpr std::int64_t MaxThumbnailBodyBytes = std::int64_t(32) << 20;

gleanwright::TDownloadOptions ThumbnailDownload(std::shared_ptr<const gleanwright::TCookieJar> cookies) {
    gleanwright::TDownloadOptions options;
    options.MaxBytes = MaxThumbnailBodyBytes;
    options.BodyName = "image";
    options.AddressFromPage = true;  // the list's addresses came from pages
    options.UserAgent = gleanwright::ProgramUserAgent();
    options.Cookies = std::move(cookies);
    return options;
}

// A smaller size the service refused may still exist at the listed size.
bool WorthTheListedSize(const gleanwright::TTransferOutcome& outcome) {
    // So a 403 or 404 leads on to the next candidate, while a 503 does not.
    return outcome.HttpStatus >= 400 && outcome.HttpStatus < 500;
}

}  // namespace

TThumbnailFetcher::TThumbnailFetcher(TThumbnailCache& cache, std::shared_ptr<const gleanwright::TCookieJar> cookies,
                                     QObject* parent)
    : QObject(parent), cache_(cache), cookies_(std::move(cookies)) {}

TThumbnailFetcher::~TThumbnailFetcher() { Stop(); }

void TThumbnailFetcher::Stop() {
    // Set before the pool goes, so that an Arrived still queued cannot start a fetch and make the
    // pool anew.
    stop_ = true;
    waiting_.clear();
    pool_.reset();  // its thread ends; what it still reports is dropped with this object's events
}

void TThumbnailFetcher::Want(const QStringList& addresses) {
    if (stop_) return;
    waiting_.clear();
    for (const QString& address : addresses)
        if (!underWay_.contains(address)) waiting_.push_back(address);
    StartNext();
}

void TThumbnailFetcher::StartNext() {
    while (!stop_ && !waiting_.empty() && underWay_.size() < Jobs) {
        const QString address = waiting_.front();
        waiting_.pop_front();
        const QImage cached = cache_.Find(address);
        if (!cached.isNull()) {
            emit Ready(address, cached);
            continue;
        }
        QStringList candidates{QString::fromStdString(gleanwright::SmallerImageAddress(address.toStdString(), MaxThumbnailSide))};
        // The listed address is added only when it differs, so the same one is not asked twice.
        if (candidates.front() != address) candidates << address;
        // Keyed by the listed address whichever candidate is fetched, so Want recognises it.
        underWay_.insert(address, true);
        Fetch(address, candidates, 0);
    }
}

void TThumbnailFetcher::Fetch(const QString& address, const QStringList& candidates, int next) {
    if (!pool_) pool_ = std::make_unique<gleanwright::TTransferPool>(Jobs, &stop_);
    gleanwright::TTransferRequest request;
    request.Url = candidates[next].toStdString();
    // The serial number gives each try its own file, so bodies fetched at once never overwrite
    // each other.
    const QString file = bodies_.filePath(QString::number(++serial_));
    request.File = QFile::encodeName(file).toStdString();
    request.Options = ThumbnailDownload(cookies_);
    pool_->Start(std::move(request), [this, address, candidates, next, file](const gleanwright::TTransferOutcome& outcome) {
        if (outcome.Stopped) return;
        QImage image;
        QString cause;
        if (outcome.Ok) {
            TDecodedThumbnail decoded = DecodeThumbnail(file, MaxThumbnailSide);
            QFile::remove(file);
            image = std::move(decoded.Image);
            if (image.isNull()) cause = decoded.Cause + ": " + candidates[next];
        } else {
            cause = QString::fromStdString(outcome.Cause);
        }
        const bool tryNext = image.isNull() && next + 1 < candidates.size() && WorthTheListedSize(outcome);
        QMetaObject::invokeMethod(
            this, [=, this] { Arrived(address, candidates, next, image, cause, tryNext); }, Qt::QueuedConnection);
    });
}

void TThumbnailFetcher::Arrived(const QString& address, const QStringList& candidates, int next, const QImage& image,
                                const QString& cause, bool tryNext) {
    if (stop_) return;
    // The address stays in underWay_ meanwhile and so keeps its place among the Jobs.
    if (tryNext) {
        Fetch(address, candidates, next + 1);
        return;
    }
    underWay_.remove(address);
    if (image.isNull()) {
        emit Failed(address, cause);
    } else {
        // The result is ignored: a thumbnail that cannot be kept on disk is still reported.
        cache_.Store(address, image);
        emit Ready(address, image);
    }
    StartNext();
}
