/*
 * Shows the list as a grid and fetches only the thumbnails in view. Scrolling, resizing, showing
 * and changes of the list lead to FetchVisible, which starts a zero-length timer; when it fires,
 * WantVisible asks the model which visible rows are still wanted and hands their addresses to the
 * fetcher. The fetcher's signals go straight to the model, whose dataChanged repaints the view.
 * Opening and saving are left to the hooks, either of which may be empty.
 */
#include "GalleryWindow.h"

#include "GalleryCache.h"
#include "GalleryDecode.h"
#include "GalleryFetcher.h"
#include "GalleryModel.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int CellSide = MaxThumbnailSide + 12;

}  // namespace

// The members are initialised in the order declared: hooks_ gives the cache its folder, and the
// fetcher then takes a reference to the cache.
TGalleryWindow::TGalleryWindow(TGalleryHooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window),
      view(new QListView(this)),
      btnSave(new QPushButton("Save selected…", this)),
      btnCopy(new QPushButton("Copy addresses", this)),
      model(new TGalleryModel(this)),
      hooks_(std::move(hooks)),
      cache_(std::make_unique<TThumbnailCache>(hooks_.CacheFolder)),
      fetcher_(new TThumbnailFetcher(*cache_, hooks_.Cookies, this)),
      visibleTimer_(new QTimer(this)) {
    setObjectName("Gallery");
    // Closing deletes the window object, so whoever keeps a pointer to it must notice its end.
    setAttribute(Qt::WA_DeleteOnClose);
    view->setObjectName("GalleryView");
    // A wrapped list of cells of one size: laid out by arithmetic, however long.
    view->setViewMode(QListView::ListMode);
    view->setFlow(QListView::LeftToRight);
    view->setWrapping(true);
    view->setResizeMode(QListView::Adjust);
    // Lets the view measure one item for all, which holds because the model gives every row the
    // same size hint.
    view->setUniformItemSizes(true);
    view->setGridSize({CellSide, CellSide});
    view->setIconSize({MaxThumbnailSide, MaxThumbnailSide});
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setModel(model);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCopy);
    buttons->addWidget(btnSave);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view);
    layout->addLayout(buttons);
    resize(5 * CellSide + 40, 3 * CellSide + 80);

    // Several requests made before the event loop runs again end in one WantVisible.
    visibleTimer_->setSingleShot(true);
    connect(visibleTimer_, &QTimer::timeout, this, &TGalleryWindow::WantVisible);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &TGalleryWindow::FetchVisible);
    connect(model, &QAbstractItemModel::rowsInserted, this, &TGalleryWindow::FetchVisible);
    connect(model, &QAbstractItemModel::modelReset, this, &TGalleryWindow::FetchVisible);
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from) {
        // A thumbnail or failure just set also sends dataChanged, but Wanted is then false, so a
        // result does not start another round.
        if (model->Wanted(from.row())) FetchVisible();  // a link replaced by a larger size
    });
    connect(fetcher_, &TThumbnailFetcher::Ready, model, &TGalleryModel::SetThumbnail);
    connect(fetcher_, &TThumbnailFetcher::Failed, model, &TGalleryModel::SetFailure);
    // Enter and double-click.
    connect(view, &QAbstractItemView::activated, this, &TGalleryWindow::OpenImage);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TGalleryWindow::EnableButtons);
    connect(btnCopy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(SelectedAddresses().join('\n')); });
    connect(btnSave, &QPushButton::clicked, this, [this] {
        if (hooks_.Save) hooks_.Save(SelectedAddresses(), this);
    });
    UpdateTitle();
    EnableButtons();
}

// The fetcher is a child, deleted by QWidget's destructor only after cache_ is gone. Stopping it
// first keeps it from using the cache it refers to.
TGalleryWindow::~TGalleryWindow() { fetcher_->Stop(); }

void TGalleryWindow::SetLinks(const QStringList& links) {
    model->SetLinks(links);
    UpdateTitle();
}

void TGalleryWindow::Append(const QStringList& links) {
    model->Append(links);
    UpdateTitle();
}

void TGalleryWindow::Replace(int row, const QString& link) { model->Replace(row, link); }

void TGalleryWindow::ShowImage(int row) {
    // A row outside the list gives an invalid index, and nothing happens.
    const QModelIndex index = model->index(row);
    if (!index.isValid()) return;
    view->setCurrentIndex(index);
    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    view->scrollTo(index, QAbstractItemView::PositionAtCenter);
    FetchVisible();
}

QStringList TGalleryWindow::SelectedAddresses() const {
    // The selection model promises no order by row, hence the sort.
    QModelIndexList chosen = view->selectionModel()->selectedIndexes();
    std::sort(chosen.begin(), chosen.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList addresses;
    for (const QModelIndex& index : chosen) addresses << model->Links().at(index.row());
    return addresses;
}

void TGalleryWindow::UpdateTitle() {
    const qsizetype count = model->Links().size();
    setWindowTitle(count == 1 ? QString("Images (1 image)") : QString("Images (%1 images)").arg(count));
}

void TGalleryWindow::EnableButtons() {
    const bool chosen = view->selectionModel()->hasSelection();
    btnSave->setEnabled(chosen && hooks_.Save);
    btnCopy->setEnabled(chosen);
}

void TGalleryWindow::OpenImage(const QModelIndex& index) {
    if (index.isValid() && hooks_.Open) hooks_.Open(QUrl(index.data(TGalleryModel::AddressRole).toString()));
}

// Closing stops the fetches at once, not when the window object goes.
void TGalleryWindow::closeEvent(QCloseEvent* event) {
    fetcher_->Stop();
    visibleTimer_->stop();
    QWidget::closeEvent(event);
}

void TGalleryWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FetchVisible();
}

void TGalleryWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FetchVisible();
}

void TGalleryWindow::FetchVisible() {
    // While the window is hidden nothing is asked for; showEvent asks again.
    if (isVisible()) visibleTimer_->start(0);
}

// The rows the view shows now, top left first.
QList<int> TGalleryWindow::VisibleRows() const {
    QList<int> rows;
    QModelIndex first;
    // With cells of 140 this tries x = 70 and y = 0, 35, 70 and so on to 245, since a point
    // between items has no index. If none hits, the walk starts at row 0.
    for (int y = 0; y < 2 * CellSide && !first.isValid(); y += CellSide / 4) first = view->indexAt({CellSide / 2, y});
    const QRect shown = view->viewport()->rect();
    for (int row = first.isValid() ? first.row() : 0; row < model->rowCount(); ++row) {
        const QRect cell = view->visualRect(model->index(row));
        // Rows fill the grid left to right, so the tops never decrease and the first cell below
        // the view ends the walk.
        if (cell.top() >= shown.bottom()) break;
        if (cell.intersects(shown)) rows << row;
    }
    return rows;
}

void TGalleryWindow::WantVisible() {
    QStringList wanted;
    for (int row : VisibleRows())
        if (model->Wanted(row)) wanted << model->Links().at(row);
    // Sent even when empty, as that drops the addresses still waiting from an earlier scroll
    // position.
    fetcher_->Want(wanted);
}
