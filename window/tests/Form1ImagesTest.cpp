// The Links list's "Download images to folder…" and the jobs setting: the
// entry greyed while there is nothing to save or a run goes on, the listed
// images saved with the outcome shown, and the jobs read from the settings.
// Pages come from an in-memory blog; images from a server on 127.0.0.1 used
// as the proxy; the folder is handed in instead of picked in the dialog.
#include "FakeSite.h"
#include "Fixtures.h"
#include "ImageServer.h"
#include "TempFolder.h"
#include "Unit1.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QLineEdit>
#include <QtTest>

#include <memory>

namespace {

using namespace gleanwright::testing;

const QStringList ImageLinks{"http://img.example/a/one.jpg", "http://img.example/gone.png",
                             "http://img.example/two.gif"};

class Form1ImagesTest : public QObject {
    Q_OBJECT

    TTestPlace place_;
    std::unique_ptr<TFakeSite> site_;
    std::unique_ptr<TForm1> form_;

    void MakeForm() {
        gleanwright::THarvestOptions options;
        options.Download = site_->Downloader();
        form_ = std::make_unique<TForm1>(options);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    // Whether the entry is offered, as the menu shows it when it opens.
    bool Offered() const {
        std::unique_ptr<QMenu> menu(form_->CreateLinksMenu());
        if (!menu->actions().contains(form_->actDownloadImages)) return false;
        return form_->actDownloadImages->isEnabled();
    }
    void RunTheBlog() {
        form_->edt1->setText("myblog");
        form_->edt2->setText("1");
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
    }

private slots:
    void initTestCase() { QVERIFY(place_.IsValid()); }
    void init() {
        TTestPlace::ClearSettings();
        site_ = std::make_unique<TFakeSite>();
        site_->Serve(PageUrl("myblog", 1), ListingPage(ImageLinks));
    }
    void cleanup() {
        site_->ReleaseAll();
        form_.reset();
    }

    // Unset, pages go one at a time and images four at once, as the command
    // line's default; set, it holds for both, as --jobs does.
    void jobsComeFromTheSettings_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("jobs");
        QTest::addColumn<int>("imageJobs");
        QTest::newRow("absent") << QVariant() << 1 << 4;
        QTest::newRow("one") << QVariant(1) << 1 << 1;
        QTest::newRow("three") << QVariant(3) << 3 << 3;
        QTest::newRow("too many") << QVariant(20) << 8 << 8;
        QTest::newRow("none") << QVariant(0) << 1 << 1;
        QTest::newRow("no number") << QVariant("many") << 1 << 1;
    }
    void jobsComeFromTheSettings() {
        QFETCH(QVariant, stored);
        QFETCH(int, jobs);
        QFETCH(int, imageJobs);
        if (stored.isValid()) QSettings(QSettings::UserScope, "gleanwright", "gleanwright").setValue("harvest/jobs", stored);
        MakeForm();
        QCOMPARE(form_->RunOptions().Jobs, jobs);
        QCOMPARE(form_->ImageJobs(), imageJobs);
    }

    void theEntryIsGreyedWithoutLinksAndDuringARun() {
        MakeForm();
        QCOMPARE(form_->actDownloadImages->text(), QString("Download images to folder…"));
        QVERIFY(!Offered());
        site_->HoldDownloads();
        RunTheBlog();
        QTRY_COMPARE(site_->Held(), 1);
        QVERIFY(!Offered());
        site_->ReleaseAll();
        QTRY_VERIFY(!form_->Running());
        QVERIFY(Offered());
        // A second run greys it again, though the first run's links are still known.
        site_->HoldDownloads();
        RunTheBlog();
        QTRY_COMPARE(site_->Held(), 1);
        QVERIFY(!form_->actDownloadImages->isEnabled());
        QVERIFY(!Offered());
    }

    void savesTheListedImagesAndShowsTheOutcome() {
        TTestServer images(ServeImage);
        TProxyEnv proxy(images.Address());
        TTempFolder folder;
        MakeForm();
        form_->SetImageFolder(QString::fromStdString(folder.Path().string()));
        RunTheBlog();
        QTRY_VERIFY(!form_->Running());
        QVERIFY(Offered());

        form_->actDownloadImages->trigger();
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = form_->findChild<QMessageBox*>()) != nullptr);
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->text(), QString("2 saved, 0 already in the folder, 1 failed.\n\n"
                                      "HTTP 404 Not Found: http://img.example/gone.png"));
        QCOMPARE(box->detailedText(), QString("HTTP 404 Not Found: http://img.example/gone.png"));
        QCOMPARE(ReadFile(folder.File("one.jpg")), ImageBytes("http://img.example/a/one.jpg"));
        QCOMPARE(ReadFile(folder.File("two.gif")), ImageBytes("http://img.example/two.gif"));
        QVERIFY(!std::filesystem::exists(folder.Path() / "gone.png"));
        box->accept();
        QTRY_VERIFY(form_->findChild<QMessageBox*>() == nullptr);

        // Again into the same folder: nothing is fetched twice.
        const std::size_t asked = images.Urls().size();
        form_->actDownloadImages->trigger();
        QTRY_VERIFY((box = form_->findChild<QMessageBox*>()) != nullptr);
        QVERIFY(box->text().startsWith("0 saved, 2 already in the folder, 1 failed."));
        QCOMPARE(images.Urls().size(), asked + 1);  // only the failed one
    }

    // More failures than the box lists: every one in its details, and all of
    // them copied by its button, one a line.
    void everyImageFailureCanBeCopied() {
        TTestServer images(ServeImage);
        TProxyEnv proxy(images.Address());
        TTempFolder folder;
        QStringList gone;
        for (int i = 1; i <= 12; ++i) gone << QString("http://img.example/gone%1.png").arg(i);
        site_->Serve(PageUrl("myblog", 1), ListingPage(gone));
        MakeForm();
        form_->SetImageFolder(QString::fromStdString(folder.Path().string()));
        RunTheBlog();
        QTRY_VERIFY(!form_->Running());
        QApplication::clipboard()->clear();

        form_->actDownloadImages->trigger();
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = form_->findChild<QMessageBox*>()) != nullptr);
        QVERIFY(box->text().endsWith("\n… and 2 more"));
        QStringList causes = box->detailedText().split('\n');
        causes.sort();  // in the order they failed
        QStringList expected;
        for (const QString& link : gone) expected << "HTTP 404 Not Found: " + link;
        expected.sort();
        QCOMPARE(causes, expected);
        QPushButton* copy = nullptr;
        for (QAbstractButton* button : box->buttons())
            if (button->text() == "Copy failures") copy = qobject_cast<QPushButton*>(button);
        QVERIFY(copy);
        copy->click();
        QCOMPARE(QApplication::clipboard()->text(), box->detailedText());
    }
};

}  // namespace

QTEST_MAIN(Form1ImagesTest)
#include "Form1ImagesTest.moc"
