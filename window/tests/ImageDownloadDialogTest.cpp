// "Download images to folder…" offscreen, against the local server used as
// the proxy; the folder is handed in instead of picked in the folder dialog.
#include "ImageDownloadDialog.h"
#include "ImageServer.h"
#include "TempFolder.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QWidget>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace gleanwright;
using namespace gleanwright::testing;

// Each test builds its server, proxy and folder as locals in that order, so they go in reverse and
// the proxy setting never outlasts its server.
class ImageDownloadDialogTest : public QObject {
    Q_OBJECT

private slots:
    void savesEveryImageAndNamesTheFailedOne() {
        TTestServer server(ServeImage);
        TProxyEnv proxy(server.Address());
        TTempFolder folder;
        QWidget window;
        // Two links end in one.jpg, so the later one has to be saved as "one (2).jpg"; the missing
        // gif in between must not keep the last link from being saved.
        const QStringList links{"http://img.example/a/one.jpg", "http://img.example/two.png",
                                "http://img.example/gone.gif", "http://img.example/b/one.jpg"};
        // This folder does not exist yet; the download has to make it.
        const QString target = QString::fromStdString((folder.Path() / "new folder").string());
        const TImageDownloadOutcome outcome = DownloadImagesToFolder(&window, links, 2, target);
        QVERIFY(outcome.Ran);
        QVERIFY(!outcome.Stopped);
        QCOMPARE(outcome.Totals.Saved, 3);
        QCOMPARE(outcome.Totals.Failed, 1);
        QCOMPARE(outcome.Failures, QStringList{"HTTP 404 Not Found: http://img.example/gone.gif"});
        QCOMPARE(ReadFile((folder.Path() / "new folder" / "one.jpg").string()), ImageBytes("http://img.example/a/one.jpg"));
        QCOMPARE(ReadFile((folder.Path() / "new folder" / "one (2).jpg").string()),
                 ImageBytes("http://img.example/b/one.jpg"));
    }

    void itsButtonStopsTheDownloadsAndLeavesNoImage() {
        std::atomic<bool> release{false};
        TTestServer server([&](const std::string&, httplib::Response& response) {
            // Holds each answer until release is set, for at most 3000 × 10 ms = 30 s. That is
            // well past the 10 s allowed below, so a download that merely waited for the server
            // would fail the test.
            for (int i = 0; i < 3000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            response.set_content("too late", "image/png");
        });
        TProxyEnv proxy(server.Address());
        TTempFolder folder;
        QWidget window;
        bool sawDialog = false;
        // DownloadImagesToFolder returns only when the downloads are over, so the click is
        // scheduled beforehand and runs from the event loop while the progress dialog is up.
        QTimer::singleShot(300, [&] {
            if (auto* progress = window.findChild<QProgressDialog*>()) {
                sawDialog = progress->isVisible();
                if (auto* button = progress->findChild<QPushButton*>()) button->click();
            }
        });
        const auto start = std::chrono::steady_clock::now();
        const TImageDownloadOutcome outcome = DownloadImagesToFolder(
            &window, {"http://img.example/1.jpg", "http://img.example/2.jpg"}, 2, QString::fromStdString(folder.Path()));
        const auto took = std::chrono::steady_clock::now() - start;
        const bool serverStillHolding = !release;
        // Let go before the first check: a failing QVERIFY leaves the function at once, and the
        // server's handlers would still be waiting.
        release = true;
        QVERIFY(serverStillHolding);
        QVERIFY(sawDialog);
        QVERIFY(outcome.Stopped);
        // Both links count as stopped, and no file may be left under the first one's name.
        QCOMPARE(outcome.Totals.Stopped, 2);
        QVERIFY(took < std::chrono::seconds(10));
        QVERIFY(!std::filesystem::exists(folder.Path() / "1.jpg"));
    }

    // The chooser makes folders: a name typed there that is no folder yet is
    // made and chosen.
    void aNewFolderCanBeTypedInTheChooser() {
        TTestServer server(ServeImage);
        TProxyEnv proxy(server.Address());
        TTempFolder folder;
        QWidget window;
        bool asked = false;
        // Scheduled before the call because the chooser blocks it. With no folder handed in below,
        // the dialog is really shown, and this runs inside its event loop.
        QTimer::singleShot(100, [&] {
            auto* chooser = window.findChild<QFileDialog*>();
            if (!chooser) return;
            // Directory mode without ReadOnly is what allows a new folder to be made in the
            // chooser.
            asked = chooser->fileMode() == QFileDialog::Directory && !chooser->testOption(QFileDialog::ReadOnly);
            chooser->setDirectory(QString::fromStdString(folder.Path().string()));
            auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");  // where a name is typed
            if (name) name->setText("made here");
            // Qt's own dialog refuses a missing folder with a box of its own.
            QTimer::singleShot(200, [&window, chooser] {
                // Queued before accept is invoked, since a message box opened there would block
                // this function. It closes such a box and rejects a chooser that is still open, so
                // the test fails instead of hanging.
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->close();
                if (window.findChild<QFileDialog*>() == chooser && chooser->isVisible()) chooser->reject();
            });
            // accept is protected in QFileDialog, so it is invoked by name through the
            // meta-object.
            QMetaObject::invokeMethod(chooser, "accept");  // as its Choose button does
        });
        const TImageDownloadOutcome outcome = DownloadImagesToFolder(&window, {"http://img.example/one.jpg"}, 2);
        QVERIFY(asked);
        QVERIFY2(outcome.Ran, qPrintable(outcome.Error));
        QCOMPARE(outcome.Totals.Saved, 1);
        QCOMPARE(ReadFile((folder.Path() / "made here" / "one.jpg").string()), ImageBytes("http://img.example/one.jpg"));
    }

    void aFolderThatCannotBeMadeIsReported() {
        TTempFolder folder;
        { std::ofstream(folder.File("file")) << "x"; }
        QWidget window;
        // The path runs through "file", a plain file, so no folder can be made below it. The
        // attempt ends before any download, which is why this test needs no server.
        const TImageDownloadOutcome outcome = DownloadImagesToFolder(
            &window, {"http://img.example/1.jpg"}, 2, QString::fromStdString(folder.File("file") + "/images"));
        QVERIFY(!outcome.Ran);
        QVERIFY(outcome.Error.startsWith("Cannot make the download folder"));
    }
};

}  // namespace

QTEST_MAIN(ImageDownloadDialogTest)
#include "ImageDownloadDialogTest.moc"
