/*
 * Holds the addresses by row, but thumbnails and failures by address, so results may arrive in any
 * order. rowOf_ leads from an address back to its row, which Changed uses to announce a repaint. A
 * thumbnail can drop out of the bounded cache when another is inserted, and Wanted then turns true
 * for it again.
 */
#include "GalleryModel.h"

#include <QApplication>
#include <QStyle>

#include "GalleryDecode.h"

namespace {

// At four bytes a pixel a 128×128 thumbnail costs 64 KiB, so about 1,024 fit.
constexpr int ThumbnailCacheKiB = 64 * 1024;
constexpr int MarkSide = 48;

}  // namespace

TGalleryModel::TGalleryModel(QObject* parent)
    : QAbstractListModel(parent),
      thumbnails_(ThumbnailCacheKiB),
      failedMark_(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(MarkSide, MarkSide)) {}

void TGalleryModel::SetLinks(const QStringList& links) {
    // Views see an empty list first; Append then announces the new rows. Thumbnails are kept, for
    // links listed again.
    beginResetModel();
    links_.clear();
    rowOf_.clear();
    failures_.clear();
    endResetModel();
    Append(links);
}

void TGalleryModel::Append(const QStringList& links) {
    if (links.isEmpty()) return;
    beginInsertRows({}, int(links_.size()), int(links_.size() + links.size() - 1));
    for (const QString& link : links) rowOf_.insert(link, int(links_.size())), links_ << link;
    endInsertRows();
}

void TGalleryModel::Replace(int row, const QString& link) {
    if (row < 0 || row >= links_.size()) return;
    rowOf_.remove(links_[row]);
    links_[row] = link;
    rowOf_.insert(link, row);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

void TGalleryModel::SetThumbnail(const QString& address, const QImage& image) {
    auto* pixmap = new QPixmap(QPixmap::fromImage(image));
    // The cache owns the pixmap from here and may delete it, so it must not be used afterwards.
    // The cost is at least 1, so tiny images count too.
    thumbnails_.insert(address, pixmap, std::max(1, int(qint64(image.sizeInBytes()) / 1024)));
    failures_.remove(address);
    Changed(address);
}

void TGalleryModel::SetFailure(const QString& address, const QString& cause) {
    failures_.insert(address, cause);
    Changed(address);
}

void TGalleryModel::Changed(const QString& address) {
    const auto found = rowOf_.constFind(address);
    // A result for a link replaced meanwhile finds no row: it is kept, and nothing is repainted.
    if (found == rowOf_.constEnd()) return;
    const QModelIndex changed = index(*found);
    emit dataChanged(changed, changed);
}

bool TGalleryModel::Wanted(int row) const {
    const QString& address = links_.at(row);
    return !thumbnails_.contains(address) && !failures_.contains(address);
}

int TGalleryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(links_.size()); }

QVariant TGalleryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= links_.size()) return {};
    const QString& address = links_.at(index.row());
    const auto failure = failures_.constFind(address);
    switch (role) {
    case Qt::SizeHintRole: return QSize(MaxThumbnailSide, MaxThumbnailSide);  // shown or not, one size
    case AddressRole: return address;
    case FailureRole: return failure == failures_.constEnd() ? QVariant() : QVariant(*failure);
    case Qt::ToolTipRole: return failure == failures_.constEnd() ? address : *failure;
    case Qt::DecorationRole:
        // object() also marks the thumbnail as recently used, so those being drawn are the last to
        // be evicted.
        if (const QPixmap* thumbnail = thumbnails_.object(address)) return *thumbnail;
        return failure == failures_.constEnd() ? QVariant() : QVariant(failedMark_);
    default: return {};
    }
}
