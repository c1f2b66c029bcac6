// Form1 driving whole runs: the button, the list, the status bar, the result
// file, the hidden browser, failures and the status bar's click. Most pages
// come from an in-memory blog handed in as the downloader; one test runs the
// built-in downloader against a server on 127.0.0.1, as does the hidden
// browser's.
#include "AboutDialog.h"
#include "FakeSite.h"
#include "Fixtures.h"
#include "MakerPage.h"
#include "StatusBar.h"
#include "TestServer.h"
#include "Unit1.h"
#include "UpDown.h"
#include "WebBrowser.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBrowser>
#include <QtTest>

#include <memory>

#include "ApiBlog.h"

// Each test gets a new site and a new form that downloads from it. A test serves, holds or fails
// pages, presses the button, and waits for the run to end before it reads the final widgets and
// the result file. Holding downloads freezes a run at a known page, so what the window shows in
// between can be checked without racing it.
class Form1RunTest : public QObject {
    Q_OBJECT

    TTestPlace place_;
    // Has to outlive the form that was handed its downloader. It is declared first and so
    // destroyed last, and init replaces it only after cleanup has destroyed the previous form.
    std::unique_ptr<TFakeSite> site_;
    std::unique_ptr<TForm1> form_;
    // Every address the form asked to have opened, in order, including those for which the opener
    // then reported failure.
    QList<QUrl> opened_;
    // Read at each call of the opener, so a test can set it after init has built the form.
    bool openerWorks_ = true;

    // The pages carry two, one and two links, which is where the counts 2, 3 and 5 in the tests
    // come from.
    void ServeThreePages() {
        site_->Serve(PageUrl("myblog", 1), ListingPage(Page1Links));
        site_->Serve(PageUrl("myblog", 2), ListingPage(Page2Links));
        site_->Serve(PageUrl("myblog", 3), ListingPage(Page3Links));
    }

    // Returns as soon as the click is handled, without waiting for the run. A test can therefore
    // look at the window right after the start, and has to call WaitForEnd before checking
    // results.
    void Press(const QString& blog, const QString& pages) {
        form_->edt1->setText(blog);
        form_->edt2->setText(pages);
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
    }

    // Keeps the event loop going while it waits, which the window needs to take in the run's
    // progress. Gives false if the run is still going after 10 seconds. The form is a parameter
    // because some tests build their own.
    static bool WaitForEnd(TForm1& form) {
        return QTest::qWaitFor([&form] { return !form.Running(); }, 10000);
    }

private slots:
    void initTestCase() { QVERIFY(place_.IsValid()); }

    void init() {
        TTestPlace::ClearSettings();
        site_ = std::make_unique<TFakeSite>();
        opened_.clear();
        openerWorks_ = true;
        // A file left by the test before would hide a run that writes none; with it gone,
        // ResultFileText gives "<missing>" in that case.
        QFile::remove(Text(gleanwright::ResultFileName));
        gleanwright::THarvestOptions options;
        options.Download = site_->Downloader();
        form_ = std::make_unique<TForm1>(options);
        // Records the address instead of passing it to the desktop, and reports success or failure
        // as the test chose.
        form_->SetUrlOpener([this](const QUrl& url) {
            opened_ << url;
            return openerWorks_;
        });
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    void cleanup() {
        site_->ReleaseAll();  // a held download would keep the run from ending
        form_.reset();
        // Checked after the form is gone: no folder with downloaded pages may be left behind,
        // however the test's runs ended.
        QVERIFY(place_.PageFolders().isEmpty());
    }

    // Each page held while the test looks at the window: what a user sees
    // during the run, and that the window keeps serving its events.
    void fullRunShowsEveryPageAsItComes() {
        ServeThreePages();
        site_->HoldDownloads();
        int ticks = 0;
        QTimer timer;
        // The counter grows only while the event loop runs, so it shows whether a held download
        // blocks the window.
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(10);

        Press("myblog", "3");

        // Entry N-1 is what the window shows while page N is held, so it covers the pages before
        // it: nothing yet, then two links, then three.
        const QStringList statusBefore{"Page 1 of 3\u2026", "Result : 2", "Result : 3"};
        const QStringList listBefore{"", Lines(Page1Links), Lines(Page1Links + Page2Links)};
        for (int page = 1; page <= 3; ++page) {
            const QString progress = QString("Page %1 of 3").arg(page);
            // The run and the window do not move in step, so this waits for the window to reach
            // the page. Once it has, and the download is held, the plain comparisons below look at
            // a state that stays put.
            QTRY_COMPARE(form_->stat1->toolTip(), progress);
            // Exactly one download is held, so the pages are fetched one after the other.
            QTRY_COMPARE(site_->Held(), 1);
            QCOMPARE(form_->windowTitle(), QString("Gleanwright \u2013 page %1 of 3").arg(page));
            QCOMPARE(form_->accessibleDescription(), progress);
            QCOMPARE(form_->stat1->PanelText(0), statusBefore[page - 1]);
            QCOMPARE(form_->mmo1->toPlainText(), listBefore[page - 1]);
            QCOMPARE(form_->cursor().shape(), Qt::BusyCursor);
            QCOMPARE(form_->Button1->text(), QString("&Stop"));
            QVERIFY(form_->edt1->isReadOnly());
            QVERIFY(form_->edt2->isReadOnly());
            QVERIFY(form_->ud1->IsReadOnly());
            const int ticksBefore = ticks;
            QTRY_VERIFY(ticks > ticksBefore);  // the event loop runs during the download
            // Lets one download through. The next page is held in its turn, which is what the next
            // pass waits for.
            site_->ReleaseOne();
        }
        QVERIFY(WaitForEnd(*form_));

        const QStringList all = Page1Links + Page2Links + Page3Links;
        // Each page was asked for once and in order.
        QCOMPARE(site_->Requests(),
                 (std::vector<std::string>{PageUrl("myblog", 1), PageUrl("myblog", 2), PageUrl("myblog", 3)}));
        QCOMPARE(form_->mmo1->toPlainText(), Lines(all));
        QCOMPARE(form_->stat1->PanelText(0), QString("Result : 5"));
        QCOMPARE(ResultFileText(), CrLfLines(all));
        QCOMPARE(form_->wb1->LocationURL(), MakerPageUrl());
        QVERIFY(MakerPageUrl().isLocalFile());
        QVERIFY(QFileInfo::exists(MakerPageUrl().toLocalFile()));
        QVERIFY(form_->mmo2->toPlainText().contains("tumblr_four_1280.jpg"));  // the last page's text

        // The window as it was before the run.
        QCOMPARE(form_->windowTitle(), QString("Gleanwright / Version 2.1.0.0"));
        QCOMPARE(form_->Button1->text(), QString("&Get Links"));
        QCOMPARE(form_->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(form_->stat1->toolTip().isEmpty());
        QVERIFY(form_->accessibleDescription().isEmpty());
        QVERIFY(!form_->edt1->isReadOnly() && !form_->edt2->isReadOnly() && !form_->ud1->IsReadOnly());
    }

    void failedRun_data() {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("message");
        // The two rows differ in how the download goes wrong: it is refused, or it leaves no page
        // file. Each has its own message, while the rest of the outcome is the same.
        QTest::newRow("download fails") << int(TFakeSite::TFailure::Refuse) << Text(gleanwright::MessageNoConnection);
        QTest::newRow("page file missing") << int(TFakeSite::TFailure::NoFile) << Text(gleanwright::MessageNoFile);
    }
    void failedRun() {
        QFETCH(int, failure);
        QFETCH(QString, message);
        ServeThreePages();
        // Page 3 of 5 fails, so the run has two good pages behind it and two more that it must not
        // go on to.
        site_->Fail(PageUrl("myblog", 3), TFakeSite::TFailure(failure));
        form_->edt1->setText("myblog");
        form_->edt2->setText("5");
        // Minimised so that the check at the end can tell that a failed run brings the window
        // back.
        form_->showMinimized();
        QVERIFY(form_->isMinimized());

        // Calls the button directly, since a minimised window has no button on screen for a mouse
        // click.
        form_->Button1->click();
        QVERIFY(WaitForEnd(*form_));

        // The message takes the place of the list, but the count and the result file keep the
        // three links read before the failure.
        QCOMPARE(form_->mmo1->toPlainText(), message);
        QCOMPARE(form_->stat1->PanelText(0), QString("Result : 3"));
        QCOMPARE(ResultFileText(), CrLfLines(Page1Links + Page2Links));
        QCOMPARE(site_->Requests().size(), std::size_t(3));  // pages 4 and 5 never fetched
        // The maker's page is loaded after a run that ended normally, not after a failed one.
        QVERIFY(form_->wb1->LocationURL().isEmpty());
        QCOMPARE(form_->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(!form_->isMinimized());
    }

    // Where the list went, in the status bar between the count and the
    // credit: short, with the whole path as its tooltip; only after a run that
    // ended normally.
    void theEndOfARunSaysWhereTheResultFileIs() {
        const QString home = qEnvironmentVariable("HOME");
        // Makes the parent of the current folder the home folder, so the shortened path is known
        // beforehand: with the current folder /tmp/a/b, HOME becomes /tmp/a and the note reads
        // "Saved to ~/b/" and the file's name.
        qputenv("HOME", QFileInfo(QDir::currentPath()).absolutePath().toLocal8Bit());
        ServeThreePages();
        Press("myblog", "3");
        QVERIFY(WaitForEnd(*form_));
        // Put back only after the run, because the note is composed while the run ends.
        qputenv("HOME", home.toLocal8Bit());
        const QString path = QFileInfo(Text(gleanwright::ResultFileName)).absoluteFilePath();
        const QString note = "Saved to ~/" + QDir(QDir::currentPath()).dirName() + "/VeriZezu-result.txt";
        constexpr auto InPanel = TStatusBar::TNotePlace::InPanel;
        QCOMPARE(form_->stat1->Note(0, InPanel), note);
        // Note is the whole text and NoteShown what is drawn of it; they are equal here because
        // nothing had to be cut.
        QCOMPARE(form_->stat1->NoteShown(0, InPanel), note);  // it fits beside the count
        QCOMPARE(form_->stat1->PanelText(0), QString("Result : 5"));
        const QRect noteRect = form_->stat1->NoteRect(0, InPanel);
        QVERIFY(form_->stat1->PanelRect(0).contains(noteRect));
        QCOMPARE(form_->stat1->ToolTipAt(noteRect.center()), path);

        // The second run fails on page 2, and the note of the good run before it must not stay.
        site_->Fail(PageUrl("myblog", 2), TFakeSite::TFailure::Refuse);
        Press("myblog", "3");
        QVERIFY(WaitForEnd(*form_));
        QVERIFY(form_->stat1->Note(0, InPanel).isEmpty());
        QVERIFY(form_->stat1->NoteRect(0, InPanel).isEmpty());
    }

    // After a failure the list shows only the message: the Links menu copies
    // that, and has no links to download until a run lists some again.
    void afterAFailureTheLinksMenuActsOnTheMessage() {
        ServeThreePages();
        site_->Fail(PageUrl("myblog", 3), TFakeSite::TFailure::Refuse);
        Press("myblog", "5");
        QVERIFY(WaitForEnd(*form_));
        std::unique_ptr<QMenu> menu(form_->CreateLinksMenu());
        // Copying stays possible because the message counts as the list's text, while downloading
        // needs real links.
        QVERIFY(form_->actCopyAllLinks->isEnabled());
        QVERIFY(!form_->actDownloadImages->isEnabled());
        form_->actCopyAllLinks->trigger();
        QCOMPARE(QApplication::clipboard()->text(), Text(gleanwright::MessageNoConnection));

        // Two pages are asked for, so the run ends before page 3, which is still set to fail.
        Press("myblog", "2");
        QVERIFY(WaitForEnd(*form_));
        menu.reset(form_->CreateLinksMenu());
        QVERIFY(form_->actDownloadImages->isEnabled());
        form_->actCopyAllLinks->trigger();
        QCOMPARE(QApplication::clipboard()->text(), Lines(Page1Links + Page2Links));
    }

    // A desktop with nothing to open the file or its folder: a message box
    // names the file, so the user can open it by hand.
    void withoutAnOpenerAMessageNamesTheResultFile() {
        openerWorks_ = false;
        ServeThreePages();
        Press("myblog", "1");
        QVERIFY(WaitForEnd(*form_));
        const QString path = QFileInfo(Text(gleanwright::ResultFileName)).absoluteFilePath();
        // Both actions ask the opener first and fall back to a message box titled with the
        // action's own text.
        for (QAction* action : {form_->actOpenResultFile, form_->actShowResultFolder}) {
            action->trigger();
            QMessageBox* box = nullptr;
            QTRY_VERIFY((box = form_->findChild<QMessageBox*>()) != nullptr);
            QCOMPARE(box->windowTitle(), action->text());
            QVERIFY2(box->text().endsWith("\n\n" + path), qPrintable(box->text()));
            box->close();
            // Waits until the box is gone, or the next pass could find this one and take it for
            // its own.
            QTRY_VERIFY(form_->findChild<QMessageBox*>() == nullptr);
        }
        QCOMPARE(opened_.size(), 2);
    }

    void secondRunEmptiesTheListFirst() {
        // The first run fails so that the list holds a message, which the second run has to clear
        // as it would clear links.
        site_->Fail(PageUrl("myblog", 1), TFakeSite::TFailure::Refuse);
        Press("myblog", "1");
        QVERIFY(WaitForEnd(*form_));
        QCOMPARE(form_->mmo1->toPlainText(), Text(gleanwright::MessageNoConnection));

        // Serving page 1 again also ends its failure, as the second run gets its links.
        ServeThreePages();
        site_->HoldDownloads();
        Press("myblog", "1");
        // With the first page held nothing new can have been listed, so an empty list here means
        // the start of the run emptied it.
        QTRY_COMPARE(site_->Held(), 1);
        QCOMPARE(form_->mmo1->toPlainText(), QString());
        site_->ReleaseAll();
        QVERIFY(WaitForEnd(*form_));

        QCOMPARE(form_->mmo1->toPlainText(), Lines(Page1Links));
        QCOMPARE(form_->stat1->PanelText(0), QString("Result : 2"));
        QCOMPARE(ResultFileText(), CrLfLines(Page1Links));
        QCOMPARE(form_->wb1->LocationURL(), MakerPageUrl());
    }

    // The count of the run before goes as a run starts; until the first
    // page is in, the first panel says it is on its way.
    void aRunStartsWithoutTheLastCount_data() {
        QTest::addColumn<bool>("allPages");
        QTest::addColumn<QString>("shown");
        QTest::newRow("three pages") << false << "Page 1 of 3\u2026";
        // A run to the blog's end has no known total, so its progress names the page alone.
        QTest::newRow("to the blog's end") << true << "Page 1\u2026";
    }
    void aRunStartsWithoutTheLastCount() {
        QFETCH(bool, allPages);
        QFETCH(QString, shown);
        ServeThreePages();
        Press("myblog", "1");
        QVERIFY(WaitForEnd(*form_));
        QCOMPARE(form_->stat1->PanelText(0), QString("Result : 2"));

        if (allPages) form_->actAllPages->trigger();
        site_->HoldDownloads();
        Press("myblog", "3");
        // Compared at once, with no event handled since the click: the old count is already gone,
        // and the progress text follows later.
        QCOMPARE(form_->stat1->PanelText(0), QString());
        QTRY_COMPARE(form_->stat1->PanelText(0), shown);
        QTRY_COMPARE(site_->Held(), 1);
        QCOMPARE(form_->stat1->PanelText(0), shown);
        site_->ReleaseOne();
        // One page has been let through and the next is held, so the count of page 1 replaces the
        // progress text during the run.
        QTRY_COMPARE(form_->stat1->PanelText(0), QString("Result : 2"));
        site_->ReleaseAll();
        QVERIFY(WaitForEnd(*form_));
    }

    // Stopped before its first page was in: no page is said to be on its way.
    void aRunStoppedBeforeItsFirstPageLeavesNoProgress() {
        // The page would fail once released, but the stop comes first: the list says the run was
        // stopped and shows no connection message.
        site_->Fail(PageUrl("myblog", 1), TFakeSite::TFailure::Refuse);
        site_->HoldDownloads();
        Press("myblog", "3");
        QTRY_COMPARE(form_->stat1->PanelText(0), QString("Page 1 of 3\u2026"));
        // Waits until the run is really inside its first download, so that the stop falls before
        // any page is in.
        QTRY_COMPARE(site_->Held(), 1);
        form_->StopRun();
        site_->ReleaseAll();
        QVERIFY(WaitForEnd(*form_));
        QCOMPARE(form_->mmo1->toPlainText(), QString("Stopped after page 0."));
        QCOMPARE(form_->stat1->PanelText(0), QString());
    }

    // The spinner's maximum, the command line's, holds for a typed count too.
    void aCountAboveTheMaximumReadsTheMaximum_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("title");
        // A count above the maximum is also corrected in the field: 123456 typed becomes 10000
        // there, and the title counts to 10000.
        QTest::newRow("above") << "123456" << "10000" << "page 1 of 10000";
        QTest::newRow("the maximum") << "10000" << "10000" << "page 1 of 10000";
        // Text that is no number stays in the field as typed, and the run goes by a count of 2.
        QTest::newRow("no number") << "abc" << "abc" << "page 1 of 2";
    }
    void aCountAboveTheMaximumReadsTheMaximum() {
        QFETCH(QString, typed);
        QFETCH(QString, field);
        QFETCH(QString, title);
        ServeThreePages();
        site_->HoldDownloads();
        Press("myblog", typed);
        QTRY_COMPARE(site_->Held(), 1);
        QCOMPARE(form_->edt2->text(), field);
        QTRY_COMPARE(form_->windowTitle(), QString("Gleanwright \u2013 ") + title);
        // Stopped while page 1 is held, so the run does not go on towards page 10000.
        form_->StopRun();
        site_->ReleaseAll();
        QVERIFY(WaitForEnd(*form_));
    }

    // A name of blanks alone counts as empty. Either row gives a run that ends normally without a
    // request, a listed link or a result file.
    void nothingToFetchStillLoadsTheMakersPage_data() {
        QTest::addColumn<QString>("blog");
        QTest::addColumn<QString>("pages");
        QTest::newRow("empty name") << "  " << "3";
        QTest::newRow("no pages") << "myblog" << "0";
    }
    void nothingToFetchStillLoadsTheMakersPage() {
        QFETCH(QString, blog);
        QFETCH(QString, pages);
        Press(blog, pages);
        QVERIFY(WaitForEnd(*form_));
        QVERIFY(site_->Requests().empty());
        QCOMPARE(form_->mmo1->toPlainText(), QString());
        QCOMPARE(ResultFileText(), QByteArray("<missing>"));
        QCOMPARE(form_->wb1->LocationURL(), MakerPageUrl());
    }

    void statusBarClickOpensTheMakersPage_data() {
        QTest::addColumn<int>("panel");
        QTest::newRow("count panel") << 0;
        QTest::newRow("credit panel") << 1;
    }
    // Both panels lead to the same page. With a working opener no About dialog is made, and the
    // list is left as it was.
    void statusBarClickOpensTheMakersPage() {
        QFETCH(int, panel);
        QTest::mouseClick(form_->stat1, Qt::LeftButton, {}, form_->stat1->PanelRect(panel).center());
        QCOMPARE(opened_, QList<QUrl>{MakerPageUrl()});
        QVERIFY(form_->mmo1->toPlainText().isEmpty());
        QVERIFY(!form_->findChild<TAboutDialog*>());
    }

    void creditsWithoutADesktopOpenerShowTheAboutPageHere() {
        openerWorks_ = false;
        // The opener is asked at each click, so two requests are recorded, while the dialog made
        // at the first click serves the second as well.
        for (int click = 0; click < 2; ++click)
            QTest::mouseClick(form_->stat1, Qt::LeftButton, {}, form_->stat1->PanelRect(1).center());
        QCOMPARE(opened_.size(), 2);
        const QList<TAboutDialog*> dialogs = form_->findChildren<TAboutDialog*>();
        QCOMPARE(dialogs.size(), 1);  // shown again, not twice
        QVERIFY(dialogs[0]->isVisible());
        QCOMPARE(dialogs[0]->Browser()->source(), MakerPageUrl());
        QVERIFY(dialogs[0]->Browser()->toPlainText().contains("Gleanwright"));
    }

    void creditPanelLooksClickable() {
        const QPoint credit = form_->stat1->PanelRect(1).center();
        QTest::mouseMove(form_->stat1, credit);
        QTRY_COMPARE(form_->stat1->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!form_->stat1->ToolTipAt(credit).isEmpty());
        QTest::mouseMove(form_->stat1, form_->stat1->PanelRect(0).center());
        QTRY_COMPARE(form_->stat1->cursor().shape(), Qt::ArrowCursor);
        // The first panel has no tooltip while it carries no note.
        QCOMPARE(form_->stat1->ToolTipAt(form_->stat1->PanelRect(0).center()), QString());
    }

    // Modern Tumblr images from the Links menu: one line per photo at the
    // largest size the run offers, a later page's larger size in its place.
    void modernImagesListEachPhotoOnceAtItsLargestSize() {
        // The part of the address that stays the same across a photo's sizes. The folder after it,
        // such as s400x600, gives the size, so addresses that differ only from there on are one
        // photo.
        const std::string photo = "https://64.media.tumblr.com/5f1e/a0b1-c2/";
        // Page 1 offers the photo at widths 400 and 640, an avatar from another host that this
        // mode leaves out, and a second photo at 500.
        site_->Serve(PageUrl("myblog", 1),
                     "<img srcset=\"" + photo + "s400x600/p400.jpg 400w, " + photo + "s640x960/p640.jpg 640w\">\n"
                     "<img src=\"https://assets.tumblr.com/images/default_avatar/cube_open_64.png\">\n"
                     "<img src=\"https://64.media.tumblr.com/77aa/b8-c9/s500x750/other.webp\">\n");
        // The 1280 version turns up a page later and takes over the photo's line, so the photo
        // stays first in the list and the count is 2, not 3.
        site_->Serve(PageUrl("myblog", 2), "<img src=\"" + photo + "s1280x1920/p1280.jpg\">\n");
        form_->actModernImages->trigger();
        Press("myblog", "2");
        QVERIFY(WaitForEnd(*form_));

        const QStringList expected{Text(photo + "s1280x1920/p1280.jpg"),
                                   "https://64.media.tumblr.com/77aa/b8-c9/s500x750/other.webp"};
        QCOMPARE(form_->mmo1->toPlainText(), Lines(expected));
        QCOMPARE(form_->stat1->PanelText(0), QString("Result : 2"));
        QCOMPARE(ResultFileText(), CrLfLines(expected));
    }

    // The default rule over modern pages: its own list, count and file, and
    // in the middle panel what Modern Tumblr images would add; gone once a
    // run in that mode starts.
    void defaultRuleOverModernPagesPointsToModernImages() {
        const std::string photo = "https://64.media.tumblr.com/5f1e/a0b1-c2/";
        const QString avatar = "https://assets.tumblr.com/images/default_avatar/cube_open_64.png";
        // The default rule takes the avatar and neither of the two photos. Those two are what the
        // hint counts as "2 more images".
        site_->Serve(PageUrl("myblog", 1), "<img src=\"" + photo + "s400x600/p400.jpg\">\n<img src=\"" +
                                               avatar.toStdString() + "\">\n" +
                                               "<img src=\"https://64.media.tumblr.com/77aa/b8-c9/s500x750/other.webp\">\n");
        Press("myblog", "1");
        QVERIFY(WaitForEnd(*form_));

        QCOMPARE(form_->mmo1->toPlainText(), avatar);
        QCOMPARE(form_->stat1->PanelText(0), QString("Result : 1"));
        QCOMPARE(ResultFileText(), CrLfLines({avatar}));
        const QString hint = "2 more images with Modern Tumblr images: right-click the list";
        constexpr auto OwnPanel = TStatusBar::TNotePlace::OwnPanel;
        QCOMPARE(form_->stat1->Note(0, OwnPanel), hint);
        const QRect note = form_->stat1->NoteRect(0, OwnPanel);
        // This note gets a panel of its own between the count and the credit, unlike the
        // saved-file note, which sits inside the first panel.
        QVERIFY(note.left() > form_->stat1->PanelRect(0).right());
        QVERIFY(note.right() < form_->stat1->PanelRect(1).left());
        QCOMPARE(form_->stat1->ToolTipAt(note.center()), hint);  // the whole text where it is cut
        QCOMPARE(form_->stat1->PanelRect(1).left(), 320);

        // Past its first MiB the hint stops once it has something to say.
        site_->Serve(PageUrl("myblog", 2), std::string(1 << 20, ' '));
        site_->Serve(PageUrl("myblog", 3), "<img src=\"https://64.media.tumblr.com/88bb/c9-d0/s500x750/third.jpg\">\n");
        Press("myblog", "3");
        QVERIFY(WaitForEnd(*form_));
        QCOMPARE(form_->stat1->Note(0, OwnPanel), QString("More images with Modern Tumblr images: right-click the list"));

        form_->actModernImages->trigger();
        // Held so that the note is seen to go when the run starts and not when it ends.
        site_->HoldDownloads();
        Press("myblog", "1");
        QVERIFY(form_->stat1->Note(0, OwnPanel).isEmpty());
        QVERIFY(form_->stat1->NoteRect(0, OwnPanel).isEmpty());
        // The panel is 318 wide, and 2 pixels part it from the credit panel at 320.
        QCOMPARE(form_->stat1->PanelRect(0).width() + 2, 320);  // the first panel as laid out again
        site_->ReleaseAll();
        QVERIFY(WaitForEnd(*form_));
        QVERIFY(form_->stat1->Note(0, OwnPanel).isEmpty());
        // With the mode on, the same page 1 lists its two photos and no avatar.
        QCOMPARE(form_->stat1->PanelText(0), QString("Result : 2"));
    }

    // More links than the window draws in a frame: shown a frame at a time,
    // all of them before the run is over.
    void aBigRunIsShownWholeBeforeItEnds() {
        QStringList links;
        for (int page = 1; page <= 3; ++page) {
            QStringList onPage;
            // 1500 links on each of three pages make the 4500 of the final count. The page number
            // is part of each address, so no two are alike.
            for (int i = 0; i < 1500; ++i) onPage << QString("http://h.example/p%1_%2.jpg").arg(page).arg(i);
            site_->Serve(PageUrl("myblog", page), ListingPage(onPage));
            links << onPage;
        }
        Press("myblog", "3");
        QVERIFY(WaitForEnd(*form_));
        // Read as soon as Running turns false, so no line may still be waiting to be drawn by
        // then.
        QCOMPARE(form_->mmo1->toPlainText(), Lines(links));
        QCOMPARE(form_->stat1->PanelText(0), QString("Result : 4500"));
        QCOMPARE(form_->wb1->LocationURL(), MakerPageUrl());
    }

    // All pages through the read API: the count field greyed, progress
    // without an end until the first answer tells it, the end said beside
    // the count.
    void allPagesThroughTheApiReadToTheBlogsEnd() {
        // 60 posts at 50 an answer take two requests, starting at 0 and at 50. These two addresses
        // are the ones served.
        const gleanwright::testing::TApiBlog blog("myblog", 60);
        for (int start : {0, 50})
            site_->Serve("http://myblog.tumblr.com/api/read/json?num=50&start=" + std::to_string(start),
                         blog.Answer(start));
        form_->actAllPages->trigger();
        form_->actReadApi->trigger();
        QVERIFY(!form_->edt2->isEnabled());
        QVERIFY(!form_->ud1->isEnabled());
        site_->HoldDownloads();
        // Press still writes 1 into the greyed count field, and the run reads on to the blog's end
        // all the same.
        Press("myblog", "1");
        QTRY_COMPARE(site_->Held(), 1);
        QTRY_COMPARE(form_->windowTitle(), QString("Gleanwright \u2013 page 1"));  // the window takes the run's steps once a frame
        // The options cannot be changed while a run is using them.
        QVERIFY(!form_->actAllPages->isEnabled() && !form_->actReadApi->isEnabled());
        site_->ReleaseAll();
        QVERIFY(WaitForEnd(*form_));

        QStringList expected;
        for (const std::string& image : blog.LargestImages()) expected << Text(image);
        QCOMPARE(form_->mmo1->toPlainText(), Lines(expected));
        QCOMPARE(ResultFileText(), CrLfLines(expected));
        QCOMPARE(form_->stat1->PanelText(0),
                 QString("Result : %1 \u00b7 End of the blog: 60 posts in 2 answers.").arg(expected.size()));
        // The second answer, with the last 10 posts, is known to be the end, so no third request
        // is made to find out.
        QCOMPARE(site_->Requests().size(), std::size_t(2));
    }

    void anUnreadableCookiesFileFailsTheRunAndNamesIt() {
        ServeThreePages();
        // Setting the path is accepted here; the missing file comes to light when the run starts.
        form_->SetCookiesFile("no-such-cookies.txt");
        Press("myblog", "3");
        QVERIFY(WaitForEnd(*form_));
        QVERIFY(form_->mmo1->toPlainText().startsWith("Cannot read the cookies file \""));
        QVERIFY(form_->mmo1->toPlainText().contains("no-such-cookies.txt"));
        // The cookies file is read before the first page is asked for, so the failure costs no
        // request.
        QVERIFY(site_->Requests().empty());
        QCOMPARE(form_->RunOptions().WallAdvice, std::string(gleanwright::WallAdviceWindow));
    }

    void aBetterAddressReplacesItsLine() {
        // Three lines in all, at indexes 0 to 2. Replacing index 1 changes the second link of page
        // 1, and index 7 lies past the end.
        for (const QString& link : Page1Links + Page2Links) form_->AddLink(link);
        const QString larger = "https://64.media.tumblr.com/b2/tumblr_two_1280.png";
        form_->ReplaceLink(1, larger);
        form_->ReplaceLink(7, "out of range");  // ignored
        const QStringList expected{Page1Links[0], larger, Page2Links[0]};
        QCOMPARE(form_->mmo1->toPlainText(), Lines(expected));
        // Copying has to give the new address too, not the one first added.
        form_->actCopyAllLinks->trigger();
        QCOMPARE(QApplication::clipboard()->text(), Lines(expected));
    }

    void waitIsCountedDownInTheStatusBar() {
        // Gives the panel a count to return to once the wait is over. No run is needed, as the
        // test calls the form's display methods itself.
        form_->ShowCount(4);
        // Shown at 2 at once, then at 1, and in place of 0 the count comes back.
        form_->ShowWait(2, "Tumblr is limiting requests (HTTP 429)");
        QCOMPARE(form_->stat1->PanelText(0), QString("Waiting 2 s: Tumblr is limiting requests (HTTP 429)"));
        QTRY_COMPARE(form_->stat1->PanelText(0), QString("Waiting 1 s: Tumblr is limiting requests (HTTP 429)"));
        QTRY_COMPARE_WITH_TIMEOUT(form_->stat1->PanelText(0), QString("Result : 4"), 5000);
    }

    void twoLineFailureShowsBothLines() {
        const std::string message = std::string(gleanwright::MessageNoConnection) + "\nHTTP 404 Not Found: " + PageUrl("myblog", 1);
        gleanwright::THarvestOptions options;
        // Throws in place of downloading, so the run fails on its first page with a text the test
        // knows in full. The message is captured by reference and is declared before the form, so
        // it outlives it.
        options.Download = [&message](const std::string&, const std::string&) -> gleanwright::TDownloadResult {
            throw gleanwright::THarvestError(message);
        };
        TForm1 form(options);
        form.edt1->setText("myblog");
        form.Button1->click();
        QVERIFY(WaitForEnd(form));
        // Both lines reach the list, the summary and the cause below it.
        QCOMPARE(form.mmo1->toPlainText(), QString::fromStdString(message));
    }

    void runWithTheBuiltInDownloader_data() {
        QTest::addColumn<int>("missingPage");  // the server answers 404 for it; 0: none
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QByteArray>("resultFile");
        QTest::newRow("every page served") << 0 << Lines(Page1Links + Page2Links) << "Result : 3"
                                           << CrLfLines(Page1Links + Page2Links);
        // The server answered: the page could not be read (not "no Internet"),
        // then what happened and where.
        QTest::newRow("second page missing")
            << 2
            << "Could not read page 2 of myblog.tumblr.com\nHTTP 404 Not Found: " +
                   QString::fromStdString(PageUrl("myblog", 2))
            << "Result : 2" << CrLfLines(Page1Links);
    }
    void runWithTheBuiltInDownloader() {
        QFETCH(int, missingPage);
        QFETCH(QString, list);
        QFETCH(QString, status);
        QFETCH(QByteArray, resultFile);
        // With missingPage 0 the address compared is that of page 0, which the run does not ask
        // for, so the 404 branch is not taken. Any address other than page 1's gets page 2's
        // links.
        gleanwright::testing::TTestServer server([missingPage](const std::string& url, httplib::Response& response) {
            if (url == PageUrl("myblog", missingPage)) {
                response.status = 404;
                return;
            }
            response.set_content(ListingPage(url == PageUrl("myblog", 1) ? Page1Links : Page2Links), "text/html");
        });
        // Has the requests for the blog's address go to the local server as their proxy, so it
        // must be in place before the run starts. The server is declared earlier and so outlives
        // both this and the form.
        gleanwright::testing::TProxyEnv proxy(server.Address());
        TForm1 form;  // nothing injected: the program's own downloader
        form.show();
        // The blanks are trimmed and the capitals lowered before the address is built: the server
        // sees "myblog" in both requests below.
        form.edt1->setText(" MyBlog ");
        form.edt2->setText("2");

        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QVERIFY(WaitForEnd(form));

        QCOMPARE(server.Urls(), (std::vector<std::string>{PageUrl("myblog", 1), PageUrl("myblog", 2)}));
        // A failure may name its cause on a second line.
        const QString shown = form.mmo1->toPlainText();
        // More lines are accepted only when a page was missing; a good run has to match the list
        // exactly.
        QVERIFY2(shown == list || (missingPage && shown.startsWith(list + '\n')), qPrintable(shown));
        QCOMPARE(form.stat1->PanelText(0), status);
        QCOMPARE(ResultFileText(), resultFile);
        // An empty address after the failure, the maker's page after the good run.
        QCOMPARE(form.wb1->LocationURL(), missingPage ? QUrl() : MakerPageUrl());
    }

    void hiddenBrowserLoadsInTheBackground() {
        // A server that reads the request and never answers: the window must
        // not wait for it.
        QTcpServer server;
        // No port is given, so the system picks a free one, and the address below is built from
        // it.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QByteArray request;
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket* socket = server.nextPendingConnection();
            // The request may arrive in pieces, so they are collected. Nothing is written back and
            // the connection stays open, which keeps the page loading for the rest of the test.
            connect(socket, &QTcpSocket::readyRead, socket, [&request, socket] { request += socket->readAll(); });
        });

        const QUrl maker(QString("http://127.0.0.1:%1/maker").arg(server.serverPort()));
        form_->wb1->Navigate(maker);
        // The address is set as soon as Navigate returns, before the server has seen the request,
        // so callers can read it without waiting for the load.
        QCOMPARE(form_->wb1->LocationURL(), maker);
        // The wait gives the event loop time to send the request; its first line shows that the
        // browser really loads the page in the background.
        QTRY_VERIFY(request.startsWith("GET /maker HTTP/1.1\r\n"));
        QVERIFY(!form_->wb1->isVisible());
    }
};

// Qt Test's own main, with the application object that the form needs. It runs the private slots
// in the order they are declared, with init and cleanup around each test and each data row.
QTEST_MAIN(Form1RunTest)
#include "Form1RunTest.moc"
