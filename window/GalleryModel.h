// The gallery's images as a list model: it holds the addresses, in the list's
// order; decoded thumbnails stay only in a bounded cache (what is shown comes
// back from the disk cache when it is gone), so 50,000 images cost little.
#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QStringList>

class TGalleryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum TRole { AddressRole = Qt::UserRole, FailureRole };

    explicit TGalleryModel(QObject* parent = nullptr);

    void SetLinks(const QStringList& links);
    void Append(const QStringList& links);
    void Replace(int row, const QString& link);
    const QStringList& Links() const { return links_; }

    void SetThumbnail(const QString& address, const QImage& image);
    void SetFailure(const QString& address, const QString& cause);
    // Neither a thumbnail kept nor a failure known: it is still to be fetched.
    bool Wanted(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void Changed(const QString& address);

    QStringList links_;
    QHash<QString, int> rowOf_;
    QCache<QString, QPixmap> thumbnails_;  // cost: KiB
    QHash<QString, QString> failures_;
    QPixmap failedMark_;
};
