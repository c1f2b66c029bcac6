// The main window, Form1: the blog name and page count, the "Get Links"
// button, the list of found links, the status bar with the running count and
// the maker's credit, and two controls the user never sees (the page text and
// the browser that loads the maker's page after a run). A run goes on its own
// thread (THarvestRun); the window shows its steps as they arrive and can stop
// it at any time.
#pragma once

#include "Harvest.h"
#include "HarvestRun.h"

#include <QMessageBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QFrame;
class QTimer;
class QUrl;
class TAboutDialog;
class TFocusFrame;
class TGalleryWindow;
class TReadThrough;
class TStatusBar;
class TUpDown;
class TWebBrowser;

class TPostsMenu;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // How the window opens an address with the desktop (the about page, the
    // result file, its folder); false when nothing could open it.
    using TUrlOpener = std::function<bool(const QUrl&)>;

    explicit TForm1(gleanwright::THarvestOptions options = {}, QWidget* parent = nullptr);
    ~TForm1() override;  // stops a run and waits for its thread

    void SetUrlOpener(TUrlOpener opener);
    // The folder "Download images to folder…" saves into without asking (the
    // tests); empty, the default: a folder dialog asks.
    void SetImageFolder(QString folder) { imageFolder_ = std::move(folder); }
    // The cookies file the next runs and image downloads read (remembered);
    // empty: none. "Cookies file…" asks for it with a file dialog.
    void SetCookiesFile(const QString& file);
    const QString& CookiesFile() const { return cookiesFile_; }
    // What the file dialog of "Cookies file…" does with the file chosen: it
    // is set and remembered, with a warning naming it when it holds no cookie.
    void UseCookiesFile(const QString& file);
    // The options on for the next runs, one label each, as the status bar's
    // tail shows them; empty out of the box.
    QStringList ActiveOptionLabels() const;
    bool Running() const { return run_ != nullptr; }

    // The controls, in the order the window creates them.
    QPlainTextEdit* mmo2;
    QGroupBox* grp1;
    QLabel* lbl1;
    QLabel* lbl2;
    QLineEdit* edt1;
    QLineEdit* edt2;
    QPushButton* Button1;
    TUpDown* ud1;
    QGroupBox* grp2;
    QLabel* lbl3;
    QPlainTextEdit* mmo1;
    QFrame* pnl1;
    TWebBrowser* wb1;
    TStatusBar* stat1;

    // The Links list's own context-menu entries.
    QAction* actCopyAllLinks;
    QAction* actOpenResultFile;
    QAction* actShowResultFolder;
    QAction* actModernImages;  // checkable: media mode for the next runs
    QAction* actDownloadImages;  // the listed images saved into a folder the user picks
    QAction* actShowImages;      // "Show images" (Ctrl+I): the gallery of the listed images
    QAction* actAllPages;        // checkable: every page to the blog's end; the count greyed
    QAction* actReadApi;         // "Read through" Tumblr's read API, one of readThrough_'s choices
    QAction* actOriginalSize;    // checkable: images looked up at their original size (media mode, the APIs)
    QAction* actCookiesFile;     // "Cookies file…": the user's cookies.txt, asked with a file dialog
    QAction* actNoCookies;       // forgets the cookies file
    // Qt's menu for the list (Copy, Select All) with the entries above; the
    // caller owns it.
    QMenu* CreateLinksMenu();

    // Event handlers. Exceptions leaving them when they run from their events
    // go to ApplicationEvents1Exception.
    void Button1Click();  // "Get Links" starts a run; "Stop" stops it
    void ApplicationEvents1Exception(const std::exception& error);
    void stat1Click();
    void StopRun();

    // A run's steps, on the window's thread, in the run's order.
    void AddLink(const QString& link);
    void ReplaceLink(int index, const QString& link);
    void ShowCount(int count);
    void ShowPageStarted(int page, int pages);
    void ShowWait(int seconds, const QString& reason);
    void ShowNote(const QString& note);
    void ShowMediaHint(int moreImages);
    void ApplyUpdates(const TRunUpdates& updates);  // in the order TRunUpdates gives
    void EndRun(THarvestRun::TEnd end, const QString& message);

    // What the next run is given (media mode, all pages, the API from the menu).
    const gleanwright::THarvestOptions& RunOptions() const { return options_; }
    // Images "Download images to folder…" fetches at once.
    int ImageJobs() const { return imageJobs_; }
    // The gallery of the listed images, opened (or raised) at the list's line
    // row, or where it was; a double-click on a link opens it there.
    void ShowImages(int row = -1);
    TGalleryWindow* Gallery() const;

signals:
    void RunEnded();  // after the window has shown how a run ended

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void BuildLinksActions();
    void ConnectControls();
    void RestoreSettings();
    // Runs an event handler; no exception unwinds into Qt's event loop.
    void Dispatch(void (TForm1::*handler)());
    void StartRun();
    void SetRunning(bool running);
    void SaveSettings() const;


    QString ResultFilePath() const;
    void OpenResultFile();
    void ShowResultFolder();
    void ShowResultFileNote();
    void ShowMessage(QMessageBox::Icon icon, const QString& title, const QString& text);
    void ShowMessage(QMessageBox* box);  // one of the window's
    void EnableLinksActions();
    void DownloadImages();
    void SaveImages(const QStringList& links, QWidget* over);  // with the outcome shown over that window
    void ChooseCookiesFile();
    void ShowActiveOptions();
    std::shared_ptr<const gleanwright::TCookieJar> Cookies() const;  // throws THarvestError
    void ShowAllPages(bool all);
    void KeepPagesWithinRange();
    void UseSource(gleanwright::TSourceChoice source);
    void TickWait();
    void ScheduleUpdates();
    void TakeRunUpdates();
    void FinishRun();

    gleanwright::THarvestOptions options_;
    TReadThrough* readThrough_;  // the Links menu's "Read through" choice
    TPostsMenu* postsMenu_;      // "Only new posts", "Posts" and "Posts…"
    TUrlOpener opener_;
    std::unique_ptr<THarvestRun> run_;
    QStringList links_;  // the last run's links, as in the result file
    bool listShowsMessage_ = false;  // a failure's message replaced the links in mmo1
    QString countText_;  // the first panel between pages
    bool counted_ = false;  // the run has shown a count
    QString imageFolder_;
    int imageJobs_ = 1;
    QString cookiesFile_;
    bool cookiesFileEmpty_ = false;  // read, and it holds no cookie
    QTimer* waitTimer_;
    QTimer* updateTimer_;          // the next batch of a run's updates
    QElapsedTimer sinceUpdates_;   // since the last batch was shown
    // How the run ended, while the window still shows what it sent before.
    std::optional<std::pair<THarvestRun::TEnd, QString>> ended_;
    int waitLeft_ = 0;
    QString waitReason_;
    TAboutDialog* about_ = nullptr;
    TFocusFrame* focusFrame_ = nullptr;
    QPointer<TGalleryWindow> gallery_;
    bool placed_ = false;
};
