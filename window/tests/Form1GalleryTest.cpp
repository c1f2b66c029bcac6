// The gallery from the main window: "Show images" and Ctrl+I, a double-click
// on a link opening it at that image, the list followed while a run adds to
// it, and "Save selected…" saving exactly the images chosen through the
// window's image download. Pages come from an in-memory blog; images from a
// server on 127.0.0.1 used as the proxy.
#include "FakeSite.h"
#include "ImageNames.h"
#include "Fixtures.h"
#include "GalleryImages.h"
#include "GalleryModel.h"
#include "GalleryWindow.h"
#include "TempFolder.h"
#include "Unit1.h"

#include <QAction>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QLineEdit>
#include <QTextBlock>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <set>

namespace {

using namespace gleanwright::testing;

// PNGs all: the download names a file by what its bytes are.
const QStringList Links{"http://img.example/a/one.png", "http://img.example/b/two.png", "http://img.example/c/three.png",
                        "http://img.example/d/four.png", "http://img.example/e/five.png"};

// The tests drive the real window with clicks and keys. init prepares the blog, the image server
// and the proxy setting; RunTheBlog then makes the window and fills its list, so a test calls it
// before touching form_.
class Form1GalleryTest : public QObject {
    Q_OBJECT

    TTestPlace place_;
    QTemporaryDir cacheHome_;
    // Declared before form_ and so destroyed after it: the downloader handed to the window keeps a
    // plain pointer to this site.
    std::unique_ptr<TFakeSite> site_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TTestServer> images_;
    std::unique_ptr<TProxyEnv> proxy_;

    // Makes a new window, runs page 1 of the blog through its edits and button, and waits until
    // the run is over.
    void RunTheBlog() {
        gleanwright::THarvestOptions options;
        options.Download = site_->Downloader();
        form_ = std::make_unique<TForm1>(options);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        form_->edt1->setText("myblog");
        form_->edt2->setText("1");
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        // The polling keeps the event loop turning, which the window needs to receive the run's
        // steps and its end.
        QTRY_VERIFY(!form_->Running());
    }

private slots:
    void initTestCase() {
        QVERIFY(place_.IsValid() && cacheHome_.isValid());
        // Points the cache at a temporary folder, so the tests neither read nor fill the user's.
        qputenv("XDG_CACHE_HOME", cacheHome_.path().toLocal8Bit());
    }
    void init() {
        // Cleared before RunTheBlog makes the window, so no setting saved by one test carries into
        // the next.
        TTestPlace::ClearSettings();
        site_ = std::make_unique<TFakeSite>();
        site_->Serve(PageUrl("myblog", 1), ListingPage(Links));
        images_ = std::make_unique<TTestServer>(ServeGalleryImage);
        // The server has to exist first, because its address is what the proxy setting is given.
        proxy_ = std::make_unique<TProxyEnv>(images_->Address());
    }
    void cleanup() {
        // Comes before the window goes: its destructor waits for the run's thread, which could not
        // finish while a download is still held.
        site_->ReleaseAll();
        form_.reset();
        proxy_.reset();
        images_.reset();
    }

    void ctrlIShowsTheListedImages() {
        RunTheBlog();
        QVERIFY(!form_->Gallery());
        // The menu belongs to the caller, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(form_->CreateLinksMenu());
        QVERIFY(menu->actions().contains(form_->actShowImages));
        QVERIFY(form_->actShowImages->isEnabled());
        QCOMPARE(form_->actShowImages->text(), QString("Show images"));
        QTest::keyClick(form_.get(), Qt::Key_I, Qt::ControlModifier);
        TGalleryWindow* gallery = form_->Gallery();
        QVERIFY(gallery && gallery->isVisible());
        QVERIFY(gallery->windowTitle().startsWith("Images"));
        QCOMPARE(gallery->windowTitle(), QString("Images (5 images)"));
        QCOMPARE(gallery->model->Links(), Links);
        // Again: the same window, raised.
        form_->actShowImages->trigger();
        QCOMPARE(form_->Gallery(), gallery);
        // A new run empties it and fills it again as its links come.
        site_->HoldDownloads();
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        // The second run now waits inside its first download, so no link has arrived and the
        // emptied gallery can be checked without a race.
        QTRY_COMPARE(site_->Held(), 1);
        QCOMPARE(gallery->windowTitle(), QString("Images (0 images)"));
        site_->ReleaseAll();
        QTRY_VERIFY(!form_->Running());
        QCOMPARE(gallery->model->Links(), Links);
    }

    void doubleClickingALinkOpensTheGalleryAtIt() {
        RunTheBlog();
        // Block numbers start at 0, so 3 is the fourth link, the same number as its row in the
        // gallery.
        const QTextBlock line = form_->mmo1->document()->findBlockByNumber(3);
        QTextCursor cursor(line);
        // The cursor's rectangle marks the start of the line, in viewport coordinates; 20 pixels
        // to the right lands on the link's text.
        const QPoint at = form_->mmo1->cursorRect(cursor).center() + QPoint(20, 0);
        QTest::mouseDClick(form_->mmo1->viewport(), Qt::LeftButton, {}, at);
        TGalleryWindow* gallery = form_->Gallery();
        QVERIFY(gallery && gallery->isVisible());
        QCOMPARE(gallery->view->currentIndex().row(), 3);
        QCOMPARE(gallery->SelectedAddresses(), QStringList{Links[3]});
    }

    void savesExactlyTheChosenImages() {
        TTempFolder folder;
        RunTheBlog();
        form_->SetImageFolder(QString::fromStdString(folder.Path().string()));
        form_->ShowImages();
        TGalleryWindow* gallery = form_->Gallery();
        QVERIFY(gallery);
        QVERIFY(QTest::qWaitForWindowExposed(gallery));
        QListView* view = gallery->view;
        // The rows leave a gap at 1, so saving a whole range, or everything, would show up below.
        // Select adds to the selection without clearing it.
        for (int row : {0, 2, 3})
            view->selectionModel()->select(gallery->model->index(row), QItemSelectionModel::Select);
        QVERIFY(gallery->btnSave->isEnabled());
        QCOMPARE(gallery->btnSave->text(), QString("Save selected…"));
        QTest::mouseClick(gallery->btnSave, Qt::LeftButton);
        QMessageBox* box = nullptr;
        // The images are fetched before the outcome is shown, so the box is polled for. It is
        // looked up among the gallery's children, since the message belongs over the window that
        // asked for the save.
        QTRY_VERIFY((box = gallery->findChild<QMessageBox*>()) != nullptr);
        QCOMPARE(box->text(), QString("3 saved, 0 already in the folder, 0 failed."));
        std::set<std::string> saved;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) saved.insert(entry.path().filename());
        // Three images make four names, because the download also leaves its record file in the
        // folder. A set makes the directory's listing order irrelevant.
        QCOMPARE(saved, (std::set<std::string>{"one.png", "three.png", "four.png", std::string(gleanwright::ImageRecordName)}));
        // The expected bytes are made from the link itself, so an image saved under another's name
        // would be noticed.
        QCOMPARE(QByteArray::fromStdString(ReadFile(folder.File("three.png"))), QByteArray::fromStdString(PngOf(Links[2].toStdString())));
    }
};

}  // namespace

QTEST_MAIN(Form1GalleryTest)
#include "Form1GalleryTest.moc"
