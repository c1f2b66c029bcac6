// The gallery window on its own: thumbnails asked for the visible images only,
// at the service's small size; a second opening answered by the disk cache;
// failures shown as a mark with their cause; selection, copying and opening.
// Images come from a server on 127.0.0.1 used as the proxy; the cache lives in
// a temporary XDG_CACHE_HOME.
#include "GalleryCache.h"
#include "GalleryImages.h"
#include "GalleryModel.h"
#include "GalleryWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

namespace {

using namespace gleanwright::testing;

// The number n stands in the path twice and in the file name, so ModernLink(7) ends in "p7.png"
// and RowAsked can read it back. The links name the large size s1280x1920, which tells them apart
// from the requests for thumbnails.
QString ModernLink(int n) {
    return QString("http://64.media.tumblr.com/h%1/k%1/s1280x1920/p%1.png").arg(n);
}

// Row i of the gallery holds ModernLink(i), so row numbers and the numbers read from asked
// addresses can be compared directly.
QStringList ModernLinks(int count) {
    QStringList links;
    for (int i = 0; i < count; ++i) links << ModernLink(i);
    return links;
}

// The rows whose thumbnail (or mark) is shown.
bool Shown(const TGalleryWindow& gallery, int row) {
    // True for a failure's mark as much as for a picture: it says that a row is settled, not that
    // its image arrived. Tests that need a real picture also check its size or FailureRole.
    return !gallery.model->index(row).data(Qt::DecorationRole).isNull();
}

// The row of the listed image an address asked for stands for ("p12.png" -> 12).
int RowAsked(const std::string& url) {
    // The last "/p" is taken, so the directories before it, whatever size they name, play no part.
    // The +2 skips those two characters and atoi stops at the dot; an address without "/p" gives
    // -1, which is no row.
    const std::size_t p = url.rfind("/p");
    return p == std::string::npos ? -1 : std::atoi(url.c_str() + p + 2);
}

class GalleryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> cacheHome_;
    std::unique_ptr<TTestServer> images_;
    // Built from the address of images_, so it is made after that server and dropped before it.
    std::unique_ptr<TProxyEnv> proxy_;
    // What the window asked to have opened, in order; the hook set in Open fills it and init
    // empties it.
    QList<QUrl> opened_;

    // Gives null when the window is not exposed in time, since QVERIFY cannot be used in a
    // function that returns a value. Callers therefore check the pointer before anything else.
    std::unique_ptr<TGalleryWindow> Open(const QStringList& links) {
        TGalleryHooks hooks;
        // The hook only records the address and reports success, so no browser starts. It captures
        // this, so a gallery must not outlive the test object.
        hooks.Open = [this](const QUrl& url) {
            opened_ << url;
            return true;
        };
        auto gallery = std::make_unique<TGalleryWindow>(std::move(hooks));
        // closingStopsTheFetches closes the window and then still reads its model; with the
        // attribute on, Qt would delete the object on closing and the unique_ptr would delete it
        // again.
        gallery->setAttribute(Qt::WA_DeleteOnClose, false);  // the test owns it
        gallery->SetLinks(links);
        gallery->show();
        if (!QTest::qWaitForWindowExposed(gallery.get())) return nullptr;
        return gallery;
    }
    // The rows the view shows whole or in part.
    static std::set<int> VisibleRows(const TGalleryWindow& gallery) {
        // Both rectangles are in the viewport's coordinates. The result holds for the present size
        // and scroll position only, so it is taken anew after scrolling.
        std::set<int> rows;
        const QRect shown = gallery.view->viewport()->rect();
        for (int row = 0; row < gallery.model->rowCount(); ++row)
            if (gallery.view->visualRect(gallery.model->index(row)).intersects(shown)) rows.insert(row);
        return rows;
    }
    // An empty set counts as all shown, so a caller needs another check that something was visible
    // at all.
    static bool AllShown(const TGalleryWindow& gallery, const std::set<int>& rows) {
        for (int row : rows)
            if (!Shown(gallery, row)) return false;
        return true;
    }

private slots:
    // Qt Test runs this before each test function, and before each data row of one, so no test
    // finds thumbnails cached by another. The cache folder and the proxy have to be in place
    // before a gallery opens.
    void init() {
        cacheHome_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CACHE_HOME", cacheHome_->path().toLocal8Bit());
        images_ = std::make_unique<TTestServer>(ServeGalleryImage);
        proxy_ = std::make_unique<TProxyEnv>(images_->Address());
        opened_.clear();
    }
    // Undone in the reverse order of init: the proxy setting goes while the server it names still
    // exists.
    void cleanup() {
        proxy_.reset();
        images_.reset();
        cacheHome_.reset();
    }

    void visibleThumbnailsAreAskedFirstAndSmall() {
        const auto gallery = Open(ModernLinks(300));
        QVERIFY(gallery);
        QVERIFY(gallery->windowTitle().startsWith("Images"));
        QCOMPARE(gallery->windowTitle(), QString("Images (300 images)"));
        const std::set<int> visible = VisibleRows(*gallery);
        // Fewer than 100 of 300 rows in view leaves many that must not be asked for; if all were
        // visible, the comparison below would prove nothing.
        QVERIFY(!visible.empty() && visible.size() < 100);
        QTRY_VERIFY(AllShown(*gallery, visible));
        std::set<int> asked;
        for (const std::string& url : images_->Urls()) {
            QVERIFY2(url.find("/s250x400/") != std::string::npos, url.c_str());
            asked.insert(RowAsked(url));
        }
        // Equal sets show both halves: each visible row was asked for, and no row out of view was.
        QCOMPARE(asked, visible);
        QCOMPARE(gallery->model->index(0).data(Qt::ToolTipRole).toString(), ModernLink(0));
        // The server's picture is 300×200; fitted to a width of 128 its height is 200 × 128 / 300
        // = 85.3, hence 85.
        QCOMPARE(gallery->model->index(0).data(Qt::DecorationRole).value<QPixmap>().size(), QSize(128, 85));

        // Scrolled to the end: the last ones now, still none of the middle.
        gallery->view->scrollToBottom();
        const std::set<int> last = VisibleRows(*gallery);
        QVERIFY(last.count(299));
        QTRY_VERIFY(AllShown(*gallery, last));
        // Urls() still lists the requests made before scrolling, so the set is refilled from the
        // whole list and compared with the union of both views.
        asked.clear();
        for (const std::string& url : images_->Urls()) asked.insert(RowAsked(url));
        std::set<int> both = visible;
        both.insert(last.begin(), last.end());
        QCOMPARE(asked, both);
    }

    void theCacheAnswersASecondOpening() {
        const QStringList links = ModernLinks(12);
        {
            // The inner block destroys the first gallery before the requests are counted, so the
            // second one cannot lean on anything that window held.
            const auto gallery = Open(links);
            QVERIFY(gallery);
            QTRY_VERIFY(AllShown(*gallery, VisibleRows(*gallery)));
        }
        const std::size_t asked = images_->Urls().size();
        QVERIFY(asked > 0);
        QVERIFY(!QDir(cacheHome_->filePath("gleanwright/thumbnails")).isEmpty());
        const auto again = Open(links);
        QVERIFY(again);
        const std::set<int> visible = VisibleRows(*again);
        QTRY_VERIFY(AllShown(*again, visible));
        // Compared only after every visible row is shown: the thumbnails are there and the
        // server's count has not moved, so they came from disk.
        QCOMPARE(images_->Urls().size(), asked);
        QCOMPARE(again->model->index(0).data(Qt::DecorationRole).value<QPixmap>().size(), QSize(128, 85));
    }

    // Past its cap the cache lets the least recently used go first.
    void theCacheKeepsWithinItsCap() {
        QImage image(100, 100, QImage::Format_RGB32);
        const auto store = [&](TThumbnailCache& cache, const QString& address, int seed) {
            for (int y = 0; y < image.height(); ++y)  // noise: each file about as large as the others
                for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qHash(x * 7919 + y * 104729 + seed));
            return cache.Store(address, image);
        };
        const QString folder = cacheHome_->filePath("capped");
        // A folder of its own, so that measuring one file leaves nothing in the cache under test.
        TThumbnailCache sizing(folder + "-sizing");
        QVERIFY(store(sizing, "a", 1));
        const std::int64_t one = sizing.Bytes();
        QVERIFY(one > 1000);

        // Room for two and a half files: if one takes 40000 bytes the cap is 100000, so two
        // (80000) fit and a third (120000) forces one out.
        TThumbnailCache cache(folder, one * 5 / 2);
        QVERIFY(store(cache, "a", 1));
        QTest::qWait(20);  // file times a step apart
        QVERIFY(store(cache, "b", 2));
        QTest::qWait(20);
        // Without this lookup a would be the oldest and would go when c is stored; with it the
        // order of use is b, a, c.
        QVERIFY(!cache.Find("a").isNull());  // used: now newer than b
        QTest::qWait(20);
        QVERIFY(store(cache, "c", 3));
        QVERIFY(cache.Bytes() <= one * 5 / 2);
        QVERIFY(!cache.Find("a").isNull());
        QVERIFY(cache.Find("b").isNull());
        QVERIFY(!cache.Find("c").isNull());
        QCOMPARE(cache.Find("c").size(), QSize(100, 100));
        // What another program left there reads as nothing, not as an image.
        QDir().mkpath(folder);
        // The name is the SHA-1 of the address in hex, so that looking up "d" meets this file
        // instead of finding none.
        QFile odd(folder + "/" + QCryptographicHash::hash("d", QCryptographicHash::Sha1).toHex() + ".png");
        QVERIFY(odd.open(QIODevice::WriteOnly) && odd.write("no picture") > 0);
        odd.close();
        QVERIFY(cache.Find("d").isNull());
    }

    void aFailedThumbnailShowsItsCause_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing") << "http://img.example/gone.png" << "HTTP 404 Not Found: http://img.example/gone.png";
        QTest::newRow("no image") << "http://img.example/broken.png"
                                  << "not an image (Unsupported image format): http://img.example/broken.png";
        QTest::newRow("oversized") << "http://img.example/huge.bmp"
                                   << "image too large to show (16000×16000 pixels): http://img.example/huge.bmp";
        // An empty cause means that no failure is expected: the small size answers 404, but the
        // address as given still yields a picture.
        QTest::newRow("no smaller size") << "http://64.media.tumblr.com/a/b/s1280x1920/nosmall.png" << QString();
    }
    void aFailedThumbnailShowsItsCause() {
        QFETCH(QString, link);
        QFETCH(QString, cause);
        const auto gallery = Open({link, "http://img.example/fine.png"});
        QVERIFY(gallery);
        QTRY_VERIFY(Shown(*gallery, 0) && Shown(*gallery, 1));
        const QModelIndex first = gallery->model->index(0);
        // A row without a failure holds a null value here, which reads as an empty string and so
        // matches the empty cause.
        QCOMPARE(first.data(TGalleryModel::FailureRole).toString(), cause);
        QCOMPARE(first.data(Qt::ToolTipRole).toString(), cause.isEmpty() ? link : cause);
        // The other image is not held up, and nothing else shows.
        QVERIFY(gallery->model->index(1).data(TGalleryModel::FailureRole).isNull());
        QVERIFY(gallery->findChild<QMessageBox*>() == nullptr);
        QVERIFY(gallery->isVisible());
    }

    void keysAndClicksChooseCopyAndOpen() {
        const QStringList links = ModernLinks(6);
        const auto gallery = Open(links);
        QVERIFY(gallery);
        QListView* view = gallery->view;
        const auto click = [&](int row, Qt::KeyboardModifiers keys) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, keys, view->visualRect(gallery->model->index(row)).center());
        };
        QVERIFY(!gallery->btnSave->isEnabled() && !gallery->btnCopy->isEnabled());
        // A plain click selects its row alone; the Ctrl clicks add to it, and the addresses come
        // out in list order.
        click(0, {});
        click(2, Qt::ControlModifier);
        click(4, Qt::ControlModifier);
        QCOMPARE(gallery->SelectedAddresses(), (QStringList{links[0], links[2], links[4]}));
        QVERIFY(gallery->btnCopy->isEnabled());
        QTest::mouseClick(gallery->btnCopy, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), links[0] + '\n' + links[2] + '\n' + links[4]);

        // The plain click drops the earlier selection and anchors at row 1; two Shift+Right steps
        // stretch it to row 3, the three links of mid(1, 3).
        click(1, {});
        QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(gallery->SelectedAddresses(), links.mid(1, 3));
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(gallery->SelectedAddresses(), links);

        // Ctrl+A selected all six but left row 3 current, so Return opens that one address and not
        // the whole selection.
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(opened_, QList<QUrl>{QUrl(links[3])});  // the current one
        // Through the window, as the desktop sends it: press, release, press, double-click.
        const QPoint at = view->viewport()->mapTo(gallery.get(), view->visualRect(gallery->model->index(5)).center());
        QTest::mouseDClick(gallery->windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(opened_, (QList<QUrl>{QUrl(links[3]), QUrl(links[5])}));
    }

    // Closed while its first fetches are held by the server: nothing more is
    // asked once they are let go, and nothing arrives.
    void closingStopsTheFetches() {
        std::mutex lock;
        std::condition_variable changed;
        bool released = false;
        TTestServer held([&](const std::string& url, httplib::Response& response) {
            std::unique_lock<std::mutex> guard(lock);
            // Waiting gives up the mutex, so several requests can be held at once. The ten-second
            // limit lets the handlers finish even if a check fails before released is set.
            changed.wait_for(guard, std::chrono::seconds(10), [&] { return released; });
            ServeGalleryImage(url, response);
        });
        TProxyEnv proxy(held.Address());
        auto gallery = Open(ModernLinks(30));
        QVERIFY(gallery);
        QTRY_COMPARE(held.Urls().size(), std::size_t(4));  // a few at once
        gallery->close();
        {
            // Set under the mutex, so a handler cannot test the flag, miss the notification and
            // then sleep on.
            std::lock_guard<std::mutex> guard(lock);
            released = true;
        }
        changed.notify_all();
        // qWait keeps the event loop running, so a late thumbnail or a further request would have
        // its chance to show up before the checks.
        QTest::qWait(500);
        QCOMPARE(held.Urls().size(), std::size_t(4));
        for (int row = 0; row < gallery->model->rowCount(); ++row) QVERIFY(!Shown(*gallery, row));
    }

    // Links added and replaced while the gallery is open show in it.
    void followsTheList() {
        const auto gallery = Open(ModernLinks(2));
        QVERIFY(gallery);
        gallery->Append({ModernLink(7)});
        QCOMPARE(gallery->windowTitle(), QString("Images (3 images)"));
        QTRY_VERIFY(Shown(*gallery, 2));
        gallery->Replace(0, ModernLink(9));
        QCOMPARE(gallery->model->index(0).data(Qt::ToolTipRole).toString(), ModernLink(9));
        QTRY_VERIFY(Shown(*gallery, 0));
        // SetLinks drops the three rows and starts over with one, which also brings the title's
        // singular form.
        gallery->SetLinks({ModernLink(1)});
        QCOMPARE(gallery->windowTitle(), QString("Images (1 image)"));
    }
};

}  // namespace

QTEST_MAIN(GalleryTest)
#include "GalleryTest.moc"
