// Form1 while a run goes on: stopping it (the button, Escape, closing the
// window) even while a download stalls, starting it from the keyboard, and
// what the window keeps between sessions; the Links list's menu. Stalled
// downloads come from a server on 127.0.0.1 that holds a page's answer back.
#include "FakeSite.h"
#include "Fixtures.h"
#include "StatusBar.h"
#include "TestServer.h"
#include "Unit1.h"
#include "UpDown.h"
#include "WebBrowser.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Serves pages 1 and 2 at once and holds page 3's answer back until released
// (or ten seconds pass, so a failed test still ends).
class TStallingBlog {
public:
    // The server's address is handed to proxy_, so the run's requests arrive here under their full
    // blog URLs, which Answer compares. Members are set up in declaration order, so the server
    // exists before its address is read.
    TStallingBlog()
        : server_([this](const std::string& url, httplib::Response& response) { Answer(url, response); }),
          proxy_(server_.Address()) {}
    // The body runs before any member is destroyed, so a handler still waiting in Answer sees the
    // flag within about 10 ms and the server can shut down without sitting out the stall.
    ~TStallingBlog() { release_ = true; }

    // Pages are asked for one at a time by default, so the third request is the one for page 3,
    // whose answer is held back.
    bool StallReached() const { return server_.Urls().size() == 3; }
    std::size_t Requests() const { return server_.Urls().size(); }

private:
    void Answer(const std::string& url, httplib::Response& response) {
        // 1000 rounds of 10 ms make the ten seconds. The flag is polled from a server thread while
        // the test's thread sets it, hence the atomic.
        if (url == PageUrl("myblog", 3))
            for (int i = 0; i < 1000 && !release_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Page 3 would answer with Page2Links as well. The tests stop the run before that, so
        // those links must appear once in their results.
        response.set_content(ListingPage(url == PageUrl("myblog", 1) ? Page1Links : Page2Links), "text/html");
    }

    // Declared first so that it outlives server_, whose handler reads it.
    std::atomic<bool> release_{false};
    gleanwright::testing::TTestServer server_;
    gleanwright::testing::TProxyEnv proxy_;
};

// qWaitFor keeps the event loop turning, which the form needs to finish its run; a plain sleep
// would block it. Gives false after ten seconds, so callers check the result.
bool WaitForEnd(TForm1& form) {
    return QTest::qWaitFor([&form] { return !form.Running(); }, 10000);
}

}  // namespace

// Pages come from two sources: TStallingBlog answers real connections, while TFakeSite's
// downloader is plugged into the form's options. Settings and the result file outlive a form, so
// init removes both before each test and data row. Some tests open a second form on purpose to see
// what was stored.
class Form1LiveTest : public QObject {
    Q_OBJECT

    TTestPlace place_;

    static std::unique_ptr<TForm1> OpenForm(gleanwright::THarvestOptions options = {}) {
        auto form = std::make_unique<TForm1>(options);
        form->show();
        // QVERIFY returns without a value and so cannot be used in this function; null reports the
        // failure, and each caller checks for it.
        if (!QTest::qWaitForWindowActive(form.get())) return nullptr;
        return form;
    }

    // The form's runs download through the site. Tests declare the site before the form, so the
    // form is destroyed first.
    static std::unique_ptr<TForm1> OpenForm(TFakeSite& site) {
        gleanwright::THarvestOptions options;
        options.Download = site.Downloader();
        return OpenForm(options);
    }

    // Call it only while no run goes on: the same button stops a running one.
    static void Start(TForm1& form, const QString& pages) {
        form.edt1->setText("myblog");
        form.edt2->setText(pages);
        form.Button1->click();
    }

    // A window whose run of five pages waits for page 3's answer.
    static std::unique_ptr<TForm1> FormWaitingOnPage3(const TStallingBlog& blog) {
        auto form = OpenForm();
        if (!form) return nullptr;
        Start(*form, "5");
        // The wait also processes events, so the run moves on through pages 1 and 2 meanwhile. On
        // return two pages are complete and the third is pending.
        if (!QTest::qWaitFor([&blog] { return blog.StallReached(); }, 10000)) return nullptr;
        return form;
    }

private slots:
    void initTestCase() { QVERIFY(place_.IsValid()); }
    void init() {
        TTestPlace::ClearSettings();
        QFile::remove(Text(gleanwright::ResultFileName));
    }
    // Runs after the test's local form is gone, so a page folder still present here was left
    // behind by its run.
    void cleanup() { QVERIFY(place_.PageFolders().isEmpty()); }

    void stopDuringAStalledDownloadKeepsTheWholePages_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Stop button") << "button";
        QTest::newRow("Escape") << "escape";
    }
    void stopDuringAStalledDownloadKeepsTheWholePages() {
        QFETCH(QString, how);
        TStallingBlog blog;
        auto form = FormWaitingOnPage3(blog);
        QVERIFY(form);
        // The server sees the request before the window necessarily shows it, so this waits for
        // the display to catch up before stopping.
        QTRY_COMPARE(form->stat1->toolTip(), QString("Page 3 of 5"));

        // Escape goes to the blog name field rather than the form, as it would while the user is
        // typing there.
        if (how == "button")
            QTest::mouseClick(form->Button1, Qt::LeftButton);
        else
            QTest::keyClick(form->edt1, Qt::Key_Escape);
        QVERIFY(WaitForEnd(*form));

        QCOMPARE(form->mmo1->toPlainText(), Lines(Page1Links + Page2Links + QStringList{"Stopped after page 2."}));
        QCOMPARE(form->stat1->PanelText(0), QString("Result : 3"));
        // The note about stopping belongs to the list only; the result file holds just the links,
        // with CR LF line ends.
        QCOMPARE(ResultFileText(), CrLfLines(Page1Links + Page2Links));
        // Still three, so no page was asked for after the stop.
        QCOMPARE(blog.Requests(), std::size_t(3));
        QVERIFY(form->wb1->LocationURL().isEmpty());
        QCOMPARE(form->Button1->text(), QString("&Get Links"));
        // Checked while the form still lives: the end of the run removes the folders, not the
        // form's destruction.
        QVERIFY(place_.PageFolders().isEmpty());
    }

    void endingTheWindowMidRunStopsTheRun_data() {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("closed") << false;
        QTest::newRow("destroyed, as at the program's end") << true;
    }
    void endingTheWindowMidRunStopsTheRun() {
        QFETCH(bool, destroy);
        TStallingBlog blog;
        auto form = FormWaitingOnPage3(blog);
        QVERIFY(form);
        // Proves that the run did create a page folder, without which finding none at the end
        // would mean nothing.
        QVERIFY(!place_.PageFolders().isEmpty());

        if (destroy) {
            form.reset();  // returns once the run has stopped
        } else {
            // Closing only hides the window; the object stays and its run winds down afterwards,
            // so the end has to be waited for. The two whole pages are written to the result file
            // either way.
            QVERIFY(form->close());
            QVERIFY(!form->isVisible());
            QVERIFY(WaitForEnd(*form));
        }

        QVERIFY(place_.PageFolders().isEmpty());
        QCOMPARE(ResultFileText(), CrLfLines(Page1Links + Page2Links));
    }

    void aSecondClickStopsRatherThanStartingASecondRun() {
        TFakeSite site;
        site.Serve(PageUrl("myblog", 1), ListingPage(Page1Links));
        site.Serve(PageUrl("myblog", 2), ListingPage(Page2Links));
        site.HoldDownloads();
        auto guard = qScopeGuard([&site] { site.ReleaseAll(); });
        auto form = OpenForm(site);
        QVERIFY(form);
        Start(*form, "2");
        // Waits until page 1 is being downloaded, so both clicks below fall within a running run.
        QTRY_COMPARE(site.Held(), 1);

        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        site.ReleaseAll();  // this downloader cannot be cut short: the page completes
        QVERIFY(WaitForEnd(*form));
        QTest::qWait(100);  // time for a second run to show itself, were one started

        // Page 2 was never asked for, and page 1 only once: a second run would have repeated it.
        QCOMPARE(site.Requests(), std::vector<std::string>{PageUrl("myblog", 1)});
        // The held page was completed after the stop, so it counts as whole and its links are
        // kept.
        QCOMPARE(form->mmo1->toPlainText(), Lines(Page1Links + QStringList{"Stopped after page 1."}));
        QVERIFY(!form->Running());
    }

    // Enter in a field while the count is empty, as when it is being
    // retyped, starts nothing and keeps nothing.
    void enterStartsARun_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("pages");
        QTest::addColumn<bool>("runs");
        QTest::newRow("blog name") << "edt1" << "1" << true;
        QTest::newRow("page count") << "edt2" << "1" << true;
        QTest::newRow("Get Links button") << "Button1" << "1" << true;
        QTest::newRow("blog name, no count") << "edt1" << "" << false;
        // A count of one blank is treated like an empty one.
        QTest::newRow("page count, no count") << "edt2" << " " << false;
    }
    void enterStartsARun() {
        QFETCH(QString, focus);
        QFETCH(QString, pages);
        QFETCH(bool, runs);
        TTestPlace::ClearSettings();
        QFile::remove(Text(gleanwright::ResultFileName));
        TFakeSite site;
        site.Serve(PageUrl("myblog", 1), ListingPage(Page1Links));
        auto form = OpenForm(site);
        QVERIFY(form);
        form->edt1->setText("myblog");
        form->edt2->setText(pages);
        QWidget* target = form->findChild<QWidget*>(focus);
        target->setFocus();

        QTest::keyClick(target, Qt::Key_Return);
        // Read straight after the key, before events are processed by the wait below, so a short
        // run cannot have ended unseen.
        QCOMPARE(form->Running(), runs);
        QVERIFY(WaitForEnd(*form));

        QCOMPARE(site.Requests(), runs ? std::vector<std::string>{PageUrl("myblog", 1)} : std::vector<std::string>{});
        QCOMPARE(form->mmo1->toPlainText(), runs ? Lines(Page1Links) : QString());
        // "<missing>" is what ResultFileText gives when there is no file: a refused start must not
        // even create an empty one.
        QCOMPARE(ResultFileText(), runs ? CrLfLines(Page1Links) : QByteArray("<missing>"));
        // The page count is stored when a run starts, not when it is typed.
        QCOMPARE(QSettings(QSettings::UserScope, "gleanwright", "gleanwright").contains("PageCount"), runs);
    }

    void ctrlQClosesTheWindow() {
        auto form = OpenForm();
        QVERIFY(form);
        QTest::keyClick(form->edt1, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!form->isVisible());
    }

    void linksMenu() {
        TFakeSite site;
        site.Serve(PageUrl("myblog", 1), ListingPage(Page1Links));
        auto form = OpenForm(site);
        QVERIFY(form);
        QList<QUrl> opened;
        // Takes the place of the desktop's opener, so the test records the addresses and no other
        // program starts.
        form->SetUrlOpener([&opened](const QUrl& url) {
            opened << url;
            return true;
        });

        {
            std::unique_ptr<QMenu> menu(form->CreateLinksMenu());
            // Entries are compared without their mnemonic and without the shortcut after the tab:
            // "&Copy\tCtrl+C" becomes "Copy".
            QStringList texts;
            for (const QAction* action : menu->actions())
                if (!action->isSeparator()) texts << action->text().remove('&').section('\t', 0, 0);
            QVERIFY2(texts.contains("Copy") && texts.contains("Select All"), qPrintable(texts.join(", ")));
            for (const char* own : {"Copy all links", "Open result file", "Show result file in folder", "Modern Tumblr images"})
                QVERIFY2(texts.contains(own), own);
            // Nothing to copy or open before a run.
            QVERIFY(!form->actCopyAllLinks->isEnabled());
            QVERIFY(!form->actOpenResultFile->isEnabled());
        }

        Start(*form, "1");
        QVERIFY(WaitForEnd(*form));
        // The caller owns the menu, while the form keeps the actions; that is why they can be
        // checked and triggered through the form.
        std::unique_ptr<QMenu> menu(form->CreateLinksMenu());
        QVERIFY(form->actCopyAllLinks->isEnabled());

        form->actCopyAllLinks->trigger();
        QCOMPARE(QApplication::clipboard()->text(), Lines(Page1Links));
        form->actOpenResultFile->trigger();
        form->actShowResultFolder->trigger();
        const QString resultFile = QFileInfo(Text(gleanwright::ResultFileName)).absoluteFilePath();
        // The file comes first and its folder second, in the order triggered. The extra
        // parentheses keep the macro from splitting its arguments at the commas inside the braces.
        QCOMPARE(opened, (QList<QUrl>{QUrl::fromLocalFile(resultFile),
                                      QUrl::fromLocalFile(QFileInfo(resultFile).absolutePath())}));
    }

    void theWindowRemembersInputsAndMediaMode() {
        TFakeSite site;  // serves nothing
        {
            // The block ends this form before the next one opens, so whatever the second shows
            // must have come from the settings.
            auto form = OpenForm(site);
            QVERIFY(form);
            // Out of the box: as laid out, media mode off.
            QCOMPARE(form->edt1->text(), QString());
            QCOMPARE(form->edt2->text(), QString("1"));
            QVERIFY(!form->actModernImages->isChecked());
            QVERIFY(!form->RunOptions().MediaMode);

            form->actModernImages->trigger();
            QVERIFY(form->RunOptions().MediaMode);
            Start(*form, "3");  // nothing served: the run fails, the inputs are kept
            QVERIFY(WaitForEnd(*form));
            // The first page fails and ends the run; pages 2 and 3 are not tried.
            QCOMPARE(site.Requests().size(), std::size_t(1));
        }
        auto form = OpenForm(site);
        QVERIFY(form);
        QCOMPARE(form->edt1->text(), QString("myblog"));
        QCOMPARE(form->edt2->text(), QString("3"));
        QVERIFY(form->actModernImages->isChecked());
        QVERIFY(form->RunOptions().MediaMode);
        form->actModernImages->trigger();
        // Needed before the next line: the right side is evaluated first, so the new form would
        // otherwise be built while the old one still lived. No run happened since the switch, so
        // it is kept without one, unlike the page count.
        form.reset();
        form = OpenForm(site);
        QVERIFY(form);
        QVERIFY(!form->RunOptions().MediaMode);
    }

    // Out of the box none of them is on; each is kept once set, and the
    // cookies file can be forgotten again.
    void theWindowRemembersAllPagesTheApiAndTheCookiesFile() {
        TFakeSite site;
        {
            auto form = OpenForm(site);
            QVERIFY(form);
            QVERIFY(!form->actAllPages->isChecked() && !form->actReadApi->isChecked());
            QVERIFY(!form->actOriginalSize->isChecked() && !form->RunOptions().OriginalSize);
            QVERIFY(form->edt2->isEnabled() && form->ud1->isEnabled());
            QVERIFY(form->CookiesFile().isEmpty());
            QVERIFY(!form->actNoCookies->isEnabled());
            std::unique_ptr<QMenu> menu(form->CreateLinksMenu());
            QStringList items;
            for (const QAction* action : menu->actions()) items << action->text();
            for (const char* item : {"All pages", "Read through", "Original size (slower)", "Cookies file…", "No cookies file"})
                QVERIFY2(items.contains(item), item);
            // The read API is one of the ways to read a blog, Automatic out of the box.
            const QAction* readThrough = menu->actions().at(items.indexOf("Read through"));
            // A star marks the checked choice, so one comparison covers the names, their order and
            // which one is selected.
            QStringList choices;
            for (const QAction* choice : readThrough->menu()->actions())
                choices << choice->text() + (choice->isChecked() ? "*" : "");
            QCOMPARE(choices, (QStringList{"Theme pages", "Tumblr's read API", "Tumblr's web app", "Automatic*"}));

            form->actAllPages->trigger();
            form->actReadApi->trigger();
            form->actOriginalSize->trigger();
            // Only the path is stored and compared. No run is started, so the file need not exist.
            form->SetCookiesFile("/home/someone/cookies.txt");
            form->close();
        }
        auto form = OpenForm(site);
        QVERIFY(form);
        QVERIFY(form->actAllPages->isChecked() && form->RunOptions().AllPages);
        // With all pages chosen the count has no use, so the field and its spinner are both
        // disabled; switching it off below enables them again.
        QVERIFY(!form->edt2->isEnabled() && !form->ud1->isEnabled());
        QVERIFY(form->actReadApi->isChecked() && form->RunOptions().ReadApi);
        QVERIFY(form->actOriginalSize->isChecked() && form->RunOptions().OriginalSize);
        QCOMPARE(form->CookiesFile(), QString("/home/someone/cookies.txt"));
        QVERIFY(form->actNoCookies->isEnabled());
        form->actNoCookies->trigger();
        form->actAllPages->trigger();
        QVERIFY(form->edt2->isEnabled() && form->ud1->isEnabled());
        form.reset();
        form = OpenForm(site);
        QVERIFY(form);
        QVERIFY(form->CookiesFile().isEmpty());
        QVERIFY(!form->RunOptions().AllPages);
        // Still on after the other two were undone: each setting is stored by itself.
        QVERIFY(form->RunOptions().ReadApi);
    }

    // A store of the window before the choice, with its API switch on, reads
    // through the API; the web app, once chosen, is kept.
    void theReadThroughChoiceIsKeptAndTheOlderSwitchKeepsItsMeaning() {
        TFakeSite site;
        // The temporary QSettings is destroyed at the end of this statement, which writes the
        // value out before the form reads it.
        QSettings(QSettings::UserScope, "gleanwright", "gleanwright").setValue("ReadThroughApi", true);
        {
            auto form = OpenForm(site);
            QVERIFY(form);
            QVERIFY(form->actReadApi->isChecked());
            QVERIFY(form->RunOptions().SourceToUse() == gleanwright::TSourceChoice::ReadApi);
            std::unique_ptr<QMenu> menu(form->CreateLinksMenu());
            QMenu* readThrough = nullptr;
            for (const QAction* action : menu->actions())
                if (action->text() == "Read through") readThrough = action->menu();
            QVERIFY(readThrough);
            // Triggered through the menu's own entry while the menu is still alive. The choices
            // exclude one another, so the API's entry and its run option go off.
            for (QAction* choice : readThrough->actions())
                if (choice->text() == "Tumblr's web app") choice->trigger();
            QVERIFY(!form->actReadApi->isChecked() && !form->RunOptions().ReadApi);
            form->close();
        }
        auto form = OpenForm(site);
        QVERIFY(form);
        QVERIFY(form->RunOptions().SourceToUse() == gleanwright::TSourceChoice::WebApp);
        QVERIFY(form->RunOptions().MayUpgrade());
    }
};

QTEST_MAIN(Form1LiveTest)
#include "Form1LiveTest.moc"
