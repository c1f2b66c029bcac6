// Which options the next runs use, as the window shows them: the status bar's
// tail lists the Links menu's options that are on (the bar as laid out while
// none is), the menu names the cookies file chosen, and a cookies file that
// holds no cookie is warned of, by name.
#include "Fixtures.h"
#include "PostsMenu.h"
#include "StatusBar.h"
#include "TempFolder.h"
#include "Unit1.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <fstream>
#include <memory>

namespace {

using gleanwright::testing::TTempFolder;

// The fifth field is the expiry. It is 0 here and the cookie counts, while the "expired only" row
// further down has the same line with 1000000000 there and must count as no cookie.
const std::string OneCookie = "# Netscape HTTP Cookie File\n"
                              ".tumblr.com\tTRUE\t/\tFALSE\t0\tsession\tsecret\n";

// The Links menu's item of that name, in its submenu when one is named.
QAction* LinksMenuItem(TForm1& form, const QString& text, const QString& submenu = {}) {
    // The menu is deleted on return while callers go on to use the action found, so that action
    // has to belong to something that outlives the menu, as the form does.
    std::unique_ptr<QMenu> menu(form.CreateLinksMenu());
    for (QAction* action : menu->actions()) {
        // The text must match exactly. Without a submenu name the choices inside submenus are not
        // looked at, and with one the top-level items do not match, so "All" under Posts cannot be
        // mistaken for another item.
        if (submenu.isEmpty() && action->text() == text) return action;
        if (action->menu() && action->text() == submenu)
            for (QAction* choice : action->menu()->actions())
                if (choice->text() == text) return choice;
    }
    return nullptr;
}

// The Links menu's "Read through" choice of that name.
QAction* ReadThroughChoice(TForm1& form, const QString& text) { return LinksMenuItem(form, text, "Read through"); }

// Each test starts on a new form over cleared settings. Destroying the form and opening another
// inside a test stands for closing the program and launching it again, since the settings are left
// alone in between.
class Form1OptionsTest : public QObject {
    Q_OBJECT

    TTestPlace place_;
    // Shared by all tests of the class, so a later test that writes cookies.txt replaces an
    // earlier one's file.
    TTempFolder files_;
    std::unique_ptr<TForm1> form_;

    // Tests that relaunch reset form_ first. Assigning over a live form would construct the new
    // one before the old one is destroyed, which is not what a restart does.
    void OpenForm() {
        form_ = std::make_unique<TForm1>();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    // Overwrites a file of the same name. The temporary stream is closed at the end of its
    // statement, so the text is on disk before the path is handed out.
    QString CookiesFile(const std::string& name, const std::string& text) {
        std::ofstream(files_.File(name)) << text;
        return QString::fromStdString(files_.File(name));
    }
    // Null while the form has no message box, which tests use both to wait for one and to check
    // that none came.
    QMessageBox* Box() const { return form_->findChild<QMessageBox*>(); }

private slots:
    void initTestCase() { QVERIFY(place_.IsValid()); }
    void init() {
        // Has to come before OpenForm, because a new form takes up the options that the settings
        // hold.
        TTestPlace::ClearSettings();
        OpenForm();
    }
    void cleanup() { form_.reset(); }

    // The labels come in a fixed order, whatever order the options were turned on in: the last row
    // triggers api, media, all and expects media, all, api, then the cookies file.
    void theOptionsOnAreShownAtTheBarsEnd_data() {
        QTest::addColumn<QStringList>("turnOn");
        QTest::addColumn<bool>("cookies");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("shown");  // whole where it fits, else how many
        QTest::newRow("none") << QStringList{} << false << QStringList{} << "";
        QTest::newRow("all pages") << QStringList{"all"} << false << QStringList{"All pages"} << "All pages";
        QTest::newRow("media mode") << QStringList{"media"} << false << QStringList{"Modern Tumblr images"}
                                    << "1 option on";
        QTest::newRow("all pages through the API")
            << QStringList{"all", "api"} << false << QStringList{"All pages", "Read through Tumblr's read API"}
            << "2 options on";
        QTest::newRow("the web app") << QStringList{"web"} << false << QStringList{"Read through Tumblr's web app"}
                                     << "1 option on";
        QTest::newRow("every one") << QStringList{"api", "media", "all"} << true
                                   << QStringList{"Modern Tumblr images", "All pages", "Read through Tumblr's read API",
                                                  "Cookies file: cookies.txt"}
                                   << "4 options on";
    }
    void theOptionsOnAreShownAtTheBarsEnd() {
        QFETCH(QStringList, turnOn);
        QFETCH(bool, cookies);
        QFETCH(QStringList, labels);
        QFETCH(QString, shown);
        // Reads form_ at the time of the call, so it still finds the right action after the
        // relaunches below. A name other than web, media or all counts as the read API.
        const auto action = [this](const QString& option) {
            if (option == "web") return ReadThroughChoice(*form_, "Tumblr's web app");
            return option == "media" ? form_->actModernImages : option == "all" ? form_->actAllPages : form_->actReadApi;
        };
        for (const QString& option : turnOn) action(option)->trigger();
        if (cookies) form_->UseCookiesFile(CookiesFile("cookies.txt", OneCookie));

        // The first pass checks the form whose actions were triggered, the second a new form that
        // knows the options from the settings alone. The bar is fetched anew in each pass because
        // it goes with its form.
        for (int launch = 0; launch < 2; ++launch) {  // and again as the next launch restores them
            TStatusBar* bar = form_->stat1;
            QCOMPARE(form_->ActiveOptionLabels(), labels);
            QCOMPARE(bar->Tail(), labels.join(", "));
            QCOMPARE(bar->PanelRect(1).left(), 320);  // the panels as laid out
            const QRect tail = bar->TailRect();
            QCOMPARE(bar->TailShown(), shown);
            if (labels.isEmpty()) {
                QVERIFY(tail.isEmpty());
            } else {
                QVERIFY(tail.left() > bar->PanelRect(1).right());
                QVERIFY(tail.right() < bar->width());
                // The tooltip's first line is a heading and is skipped. The labels follow one to a
                // line, even where the bar itself has room only for a count such as "4 options
                // on".
                const QStringList tip = bar->ToolTipAt(tail.center()).split('\n');
                QCOMPARE(tip.mid(1), labels);
            }
            form_.reset();
            OpenForm();
        }
        // This works on the form opened after the second pass. Triggering "all" or "media" again
        // turns it off only if it was restored as on.
        for (const QString& option : turnOn) {
            // A way of reading is turned off by choosing Automatic again.
            const bool source = option == "api" || option == "web";
            (source ? ReadThroughChoice(*form_, "Automatic") : action(option))->trigger();
        }
        form_->actNoCookies->trigger();
        QVERIFY(form_->ActiveOptionLabels().isEmpty());
        QVERIFY(form_->stat1->TailRect().isEmpty());
    }

    void thePostChoicesAreOptionsOnRememberedAndGoToTheRun() {
        QVERIFY(LinksMenuItem(*form_, "Posts…"));
        QVERIFY(LinksMenuItem(*form_, "All", "Posts")->isChecked());
        LinksMenuItem(*form_, "Only new posts")->trigger();
        LinksMenuItem(*form_, "Reblogs only", "Posts")->trigger();
        auto* posts = form_->findChild<TPostsMenu*>();
        QVERIFY(posts);
        // February has no 30th, and the next range ends a day before it starts. Both are refused,
        // and the labels checked below show that just the accepted range is in force.
        QVERIFY(!posts->SetRange("2025-02-30", ""));
        QVERIFY(!posts->SetRange("2025-03-02", "2025-03-01"));
        QVERIFY(posts->SetRange("2025-01-01", ""));
        for (int launch = 0; launch < 2; ++launch) {  // and again as the next launch restores them
            QCOMPARE(form_->ActiveOptionLabels(),
                     (QStringList{"Only new posts", "Reblogs only", "Posts 2025-01-01 to …"}));
            // Starts from default options, so what is checked next was put there by Apply. Before
            // stays unset because the range was given no end.
            gleanwright::THarvestOptions options;
            form_->findChild<TPostsMenu*>()->Apply(options);
            QVERIFY(options.OnlyNew);
            QVERIFY(options.Posts.Kinds == gleanwright::TPostKinds::Reblogs);
            QCOMPARE(options.Posts.From, gleanwright::ReadDay("2025-01-01"));
            QVERIFY(!options.Posts.Before);
            form_.reset();
            OpenForm();
        }
    }

    void theLinksMenuNamesTheCookiesFile() {
        // In an action's text a single & marks the shortcut letter, so the name must appear there
        // with && to be shown as written. The tooltip takes the plain path.
        const QString file = CookiesFile("mine & yours.txt", OneCookie);
        form_->UseCookiesFile(file);
        QCOMPARE(form_->actCookiesFile->text(), QString("Cookies file… (mine && yours.txt)"));
        QCOMPARE(form_->actCookiesFile->toolTip(), file);
        std::unique_ptr<QMenu> menu(form_->CreateLinksMenu());
        QVERIFY(menu->actions().contains(form_->actCookiesFile));
        // The warning may come after UseCookiesFile has returned, so a late box gets time to
        // appear before its absence is checked.
        QTest::qWait(50);
        QVERIFY(!Box());  // a file with a cookie needs no word

        form_->actNoCookies->trigger();
        QCOMPARE(form_->actCookiesFile->text(), QString("Cookies file…"));
    }

    void aCookiesFileWithoutACookieIsWarnedOf_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("comments only") << "# Netscape HTTP Cookie File\n# nothing here\n";
        QTest::newRow("expired only") << "# Netscape HTTP Cookie File\n"
                                         ".tumblr.com\tTRUE\t/\tFALSE\t1000000000\tsession\tsecret\n";
    }
    void aCookiesFileWithoutACookieIsWarnedOf() {
        QFETCH(QString, text);
        const QString file = CookiesFile("cookies.txt", text.toStdString());
        form_->UseCookiesFile(file);
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = Box()) != nullptr);
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QVERIFY2(box->text().contains("\"" + file + "\" holds no cookie"), qPrintable(box->text()));
        // The file stays chosen although it holds no cookie, and the label carries the remark.
        QCOMPARE(form_->ActiveOptionLabels(), QStringList{"Cookies file: cookies.txt (no cookie in it)"});
        box->close();

        // Filled since: the next run finds its cookie, and the tail says so.
        CookiesFile("cookies.txt", OneCookie);
        form_->edt1->setText(" ");  // nothing to fetch: the run ends at once
        form_->Button1->click();
        QTRY_VERIFY(!form_->Running());
        // The same path was filled without being chosen again, so it is the run that brought the
        // label up to date.
        QCOMPARE(form_->ActiveOptionLabels(), QStringList{"Cookies file: cookies.txt"});
    }
};

}  // namespace

// Supplies main with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(Form1OptionsTest)
#include "Form1OptionsTest.moc"
