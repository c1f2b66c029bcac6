// "Images": a window of its own with a grid of thumbnails of the listed
// images, in the list's order, that follows the list while a run adds to it.
// The images chosen there open with the desktop's opener, are saved through
// the window's image download, or have their addresses copied.
#pragma once

#include "CookieJar.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QListView;
class QPushButton;
class QTimer;
class QUrl;
class TGalleryModel;
class TThumbnailCache;
class TThumbnailFetcher;

struct TGalleryHooks {
    std::function<bool(const QUrl&)> Open;           // the desktop's opener
    // "Save selected…": the main window's image download, its dialogs over this one.
    std::function<void(const QStringList&, QWidget*)> Save;
    std::shared_ptr<const gleanwright::TCookieJar> Cookies;  // sent with the thumbnails' requests
    QString CacheFolder;  // empty: the user's cache folder
};

class TGalleryWindow : public QWidget {
    Q_OBJECT
public:
    explicit TGalleryWindow(TGalleryHooks hooks, QWidget* parent = nullptr);
    ~TGalleryWindow() override;

    // The list as it stands, and as a run changes it.
    void SetLinks(const QStringList& links);
    void Append(const QStringList& links);
    void Replace(int row, const QString& link);
    // Shows the image of the list's line row, chosen.
    void ShowImage(int row);

    QStringList SelectedAddresses() const;  // in the list's order

    QListView* view;
    QPushButton* btnSave;
    QPushButton* btnCopy;
    TGalleryModel* model;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateTitle();
    void FetchVisible();     // soon: once the view has laid itself out
    void WantVisible();
    void OpenImage(const QModelIndex& index);
    void EnableButtons();
    QList<int> VisibleRows() const;

    TGalleryHooks hooks_;
    std::unique_ptr<TThumbnailCache> cache_;
    TThumbnailFetcher* fetcher_;
    QTimer* visibleTimer_;
};
