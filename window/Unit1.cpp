#include "Unit1.h"

#include "AboutDialog.h"
#include "FocusFrame.h"
#include "FormSettings.h"
#include "GalleryWindow.h"
#include "ImageDownloadDialog.h"
#include "MakerPage.h"
#include "RunInputs.h"
#include "PostsMenu.h"
#include "ReadThrough.h"
#include "StatusBar.h"
#include "UpDown.h"
#include "WebBrowser.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int ClientWidth = 457;
constexpr int ClientHeight = 316;

// The layout was drawn with "MS Sans Serif" and "Tahoma"; where they are
// missing the nearest sans-serif faces stand in at the same pixel sizes, so
// every text keeps fitting its control.
QFont LayoutFont(const QString& family, int pixelSize) {
    QFont font;
    font.setFamilies({family, "Microsoft Sans Serif", "Verdana", "Liberation Sans", "DejaVu Sans"});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

QFont WindowFont() { return LayoutFont("MS Sans Serif", 11); }
QFont EditFont() { return LayoutFont("Tahoma", 15); }
QFont ListFont() { return LayoutFont("Tahoma", 9); }

template <class T>
T* Place(T* control, const char* name, int left, int top, int width, int height) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

// The captions size themselves to their text, at least as wide as laid out,
// so a wider stand-in font does not cut them.
QLabel* CaptionLabel(QWidget* parent, const char* name, const QString& text, int left, int width) {
    auto* label = Place(new QLabel(text, parent), name, left, 8, width, 13);
    label->setFont(WindowFont());
    label->resize(std::max(width, label->sizeHint().width()), label->height());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));  // grey
    label->setPalette(palette);
    return label;
}

QString IdleTitle() { return QStringLiteral("Gleanwright / Version %1").arg(ToQString(gleanwright::AppVersion)); }

// "page 3 of 10", or "page 3" while the blog's end is not known (pages 0).
QString PageOf(int page, int pages) {
    return pages > 0 ? QStringLiteral("page %1 of %2").arg(page).arg(pages) : QStringLiteral("page %1").arg(page);
}

QString PageProgress(int page, int pages) {
    QString text = PageOf(page, pages);
    text[0] = text[0].toUpper();
    return text;
}

// The title on the taskbar while a run goes on.
QString RunTitle(int page, int pages) {
    return QStringLiteral("%1 \u2013 %2").arg(ToQString(gleanwright::AppName), PageOf(page, pages));
}

// A file name as a menu item shows it: "&" is no mnemonic there.
QString MenuText(QString text) { return text.replace('&', "&&"); }

// Throws THarvestError naming the file when it cannot be read.
std::shared_ptr<const gleanwright::TCookieJar> LoadCookies(const QString& file) {
    return gleanwright::TCookieJar::FromFile(QFile::encodeName(file).toStdString());
}

// The cookies a file holds, or none when it cannot be read (a run says why).
std::optional<int> CookieCount(const QString& file) {
    try {
        return LoadCookies(file)->Count();
    } catch (const gleanwright::THarvestError&) {
        return std::nullopt;
    }
}

// Runs its action on a double-click in the watched widget.
class TDoubleClick : public QObject {
public:
    TDoubleClick(QWidget* watched, std::function<void(const QPoint&)> action)
        : QObject(watched), action_(std::move(action)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonDblClick) return false;
        action_(static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
    }

private:
    std::function<void(const QPoint&)> action_;
};

constexpr char CreditToolTip[] = "About Gleanwright";
constexpr char CookiesFileCaption[] = "Cookies file…";
constexpr char GetLinksCaption[] = "&Get Links";
constexpr char StopCaption[] = "&Stop";
constexpr qint64 FrameMs = 16;  // a frame at 60 Hz
constexpr int MaxLinksPerFrame = 1000;  // about 20 ms of the list's drawing on a slow machine

}  // namespace


TForm1::TForm1(gleanwright::THarvestOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      options_(std::move(options)),
      opener_([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      waitTimer_(new QTimer(this)),
      updateTimer_(new QTimer(this)) {
    options_.WallAdvice = std::string(gleanwright::WallAdviceWindow);
    options_.ThemelessAdvice = std::string(gleanwright::ThemelessAdviceWindow);
    BuildControls();
    // Before the controls are connected, so that restoring writes nothing back.
    RestoreSettings();
    ConnectControls();
}

// Every control at its place, size and font, in the order the window creates
// them, with the tab order.
void TForm1::BuildControls() {
    setObjectName("Form1");
    setWindowTitle(IdleTitle());
    setFixedSize(ClientWidth, ClientHeight);
    setFont(WindowFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    mmo2 = Place(new QPlainTextEdit(this), "mmo2", 328, 216, 113, 49);
    mmo2->hide();

    grp1 = Place(new QGroupBox(this), "grp1", 8, 8, 441, 65);
    // Alt+B, Alt+P and Alt+G reach the fields and the button from the keyboard.
    lbl1 = CaptionLabel(grp1, "lbl1", "Tumblr &Blog : ", 8, 65);
    lbl2 = CaptionLabel(grp1, "lbl2", "&Pages : ", 208, 39);
    edt1 = Place(new QLineEdit(grp1), "edt1", 8, 24, 193, 26);
    edt2 = Place(new QLineEdit("1", grp1), "edt2", 208, 24, 57, 26);
    lbl1->setBuddy(edt1);
    lbl2->setBuddy(edt2);
    Button1 = Place(new QPushButton(GetLinksCaption, grp1), "Button1", 288, 24, 145, 25);
    Button1->setDefault(true);  // Enter on it runs it too
    for (QWidget* control : {static_cast<QWidget*>(edt1), static_cast<QWidget*>(edt2), static_cast<QWidget*>(Button1)})
        control->setFont(EditFont());
    ud1 = Place(new TUpDown(grp1), "ud1", 265, 24, 16, 26);
    ud1->SetRange(1, gleanwright::MaxPages);
    ud1->SetPosition(1);
    ud1->SetAssociate(edt2);

    grp2 = Place(new QGroupBox(this), "grp2", 8, 80, 441, 209);
    lbl3 = CaptionLabel(grp2, "lbl3", "Links :", 8, 31);
    mmo1 = Place(new QPlainTextEdit(grp2), "mmo1", 8, 24, 425, 177);
    mmo1->setFont(ListFont());
    mmo1->setReadOnly(true);
    mmo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmo1->setFocusPolicy(Qt::StrongFocus);
    mmo1->setTabChangesFocus(true);
    pnl1 = Place(new QFrame(grp2), "pnl1", 328, 112, 105, 89);
    pnl1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Place(new QLabel("pnl1", pnl1), "pnl1Caption", 0, 0, 105, 89)->setAlignment(Qt::AlignCenter);
    pnl1->hide();
    wb1 = Place(new TWebBrowser(pnl1), "wb1", 8, 8, 300, 150);

    stat1 = Place(new TStatusBar({320, 50}, this), "stat1", 0, 297, 457, 19);
    stat1->SetPanelText(1, CreditText);
    stat1->SetPanelHint(1, CreditToolTip, Qt::PointingHandCursor);

    // Window: mmo2 (hidden, so skipped), grp1, grp2. grp1: edt1, edt2, Button1, ud1.
    QWidget::setTabOrder(edt1, edt2);
    QWidget::setTabOrder(edt2, Button1);
    QWidget::setTabOrder(Button1, ud1);
    QWidget::setTabOrder(ud1, mmo1);
    edt1->setFocus();
    focusFrame_ = new TFocusFrame(this);
    BuildLinksActions();
}

// The Links list's own context-menu entries.
void TForm1::BuildLinksActions() {
    actCopyAllLinks = new QAction("Copy all links", this);
    actOpenResultFile = new QAction("Open result file", this);
    actShowResultFolder = new QAction("Show result file in folder", this);
    actModernImages = new QAction("Modern Tumblr images", this);
    actModernImages->setCheckable(true);
    actDownloadImages = new QAction("Download images to folder…", this);
    actShowImages = new QAction("Show images", this);
    actShowImages->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    addAction(actShowImages);  // the key works without the menu
    actAllPages = new QAction("All pages", this);
    actAllPages->setCheckable(true);
    readThrough_ = new TReadThrough(this);
    actReadApi = readThrough_->Action(gleanwright::TSourceChoice::ReadApi);
    actOriginalSize = new QAction("Original size (slower)", this);
    actOriginalSize->setCheckable(true);
    postsMenu_ = new TPostsMenu(this);
    actCookiesFile = new QAction(CookiesFileCaption, this);
    actNoCookies = new QAction("No cookies file", this);
    mmo1->setContextMenuPolicy(Qt::CustomContextMenu);
}

// The button, the keys, the status bar, the Links menu and the run's timers.
void TForm1::ConnectControls() {
    connect(Button1, &QPushButton::clicked, this, [this] { Dispatch(&TForm1::Button1Click); });
    // Enter in a field while the count is still being typed (empty) starts
    // nothing; the button keeps the rule that such a count reads 2 pages.
    for (QLineEdit* edit : {edt1, edt2})
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            const bool countTyped = options_.AllPages || !edt2->text().trimmed().isEmpty();
            if (!Running() && countTyped) Dispatch(&TForm1::Button1Click);
        });
    connect(new QShortcut(Qt::Key_Escape, this), &QShortcut::activated, this, &TForm1::StopRun);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this, &QWidget::close);
    connect(stat1, &TStatusBar::Click, this, [this] { Dispatch(&TForm1::stat1Click); });
    connect(mmo1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        std::unique_ptr<QMenu> menu(CreateLinksMenu());
        menu->exec(mmo1->viewport()->mapToGlobal(at));
    });
    // What the list shows: after a failure, its message rather than the hidden links.
    connect(actCopyAllLinks, &QAction::triggered, this, [this] {
        QApplication::clipboard()->setText(listShowsMessage_ ? mmo1->toPlainText() : links_.join('\n'));
    });
    connect(actOpenResultFile, &QAction::triggered, this, &TForm1::OpenResultFile);
    connect(actShowResultFolder, &QAction::triggered, this, &TForm1::ShowResultFolder);
    connect(actDownloadImages, &QAction::triggered, this, [this] { Dispatch(&TForm1::DownloadImages); });
    connect(actShowImages, &QAction::triggered, this, [this] { ShowImages(); });
    new TDoubleClick(mmo1->viewport(), [this](const QPoint& at) { ShowImages(mmo1->cursorForPosition(at).blockNumber()); });
    connect(actModernImages, &QAction::toggled, this, [this](bool on) {
        options_.MediaMode = on;
        SaveSettings();
    });
    connect(actAllPages, &QAction::toggled, this, [this](bool on) {
        ShowAllPages(on);
        SaveSettings();
    });
    connect(readThrough_, &TReadThrough::Chosen, this, [this](gleanwright::TSourceChoice source) {
        UseSource(source);
        SaveSettings();
    });
    connect(actOriginalSize, &QAction::toggled, this, [this](bool on) {
        options_.OriginalSize = on;
        SaveSettings();
    });
    for (QAction* option : {actModernImages, actAllPages, actOriginalSize})
        connect(option, &QAction::toggled, this, &TForm1::ShowActiveOptions);
    connect(postsMenu_, &TPostsMenu::Changed, this, &TForm1::ShowActiveOptions);
    connect(actCookiesFile, &QAction::triggered, this, &TForm1::ChooseCookiesFile);
    connect(actNoCookies, &QAction::triggered, this, [this] {
        SetCookiesFile({});
        SaveSettings();
    });
    connect(waitTimer_, &QTimer::timeout, this, &TForm1::TickWait);
    updateTimer_->setSingleShot(true);
    connect(updateTimer_, &QTimer::timeout, this, &TForm1::TakeRunUpdates);
}

// What the window remembers from the last time it was open.
void TForm1::RestoreSettings() {
    const TFormSettings settings = TFormSettings::Load();
    if (settings.BlogName) edt1->setText(*settings.BlogName);
    if (settings.PageCount) edt2->setText(*settings.PageCount);
    actModernImages->setChecked(settings.MediaMode);
    options_.MediaMode = settings.MediaMode;
    options_.Jobs = settings.Jobs.value_or(1);
    imageJobs_ = settings.Jobs.value_or(gleanwright::TImageDownloadOptions{}.Jobs);
    actAllPages->setChecked(settings.AllPages);
    ShowAllPages(settings.AllPages);
    readThrough_->SetChoice(settings.Source);
    UseSource(settings.Source);
    actOriginalSize->setChecked(settings.OriginalSize);
    options_.OriginalSize = settings.OriginalSize;
    SetCookiesFile(settings.CookiesFile);
}

TForm1::~TForm1() {
    if (!run_) return;
    run_->disconnect();  // nothing more to show
    run_.reset();            // stops it; its page folder goes as the run unwinds
}

void TForm1::SetUrlOpener(TUrlOpener opener) { opener_ = std::move(opener); }

void TForm1::Dispatch(void (TForm1::*handler)()) {
    try {
        (this->*handler)();
    } catch (const std::exception& error) {
        ApplicationEvents1Exception(error);
    } catch (...) {
        ApplicationEvents1Exception(std::runtime_error("Unknown error"));
    }
}

void TForm1::Button1Click() {
    if (Running())
        StopRun();
    else
        StartRun();
}

void TForm1::StartRun() {
    KeepPagesWithinRange();
    mmo1->clear();
    links_.clear();
    if (gallery_) gallery_->SetLinks({});
    listShowsMessage_ = false;
    counted_ = false;
    countText_.clear();
    stat1->SetPanelText(0, {});
    stat1->SetNote(0, TStatusBar::TNotePlace::InPanel, {});
    stat1->SetNote(0, TStatusBar::TNotePlace::OwnPanel, {});
    SaveSettings();
    // The inputs are taken now: the fields cannot change the run once it goes.
    gleanwright::THarvestOptions options = options_;
    postsMenu_->Apply(options);
    options.Cookies = Cookies();
    if (options.Cookies) {  // the file may have changed since it was chosen
        cookiesFileEmpty_ = options.Cookies->Count() == 0;
        ShowActiveOptions();
    }
    run_ = std::make_unique<THarvestRun>(edt1->text().toStdString(), edt2->text().toStdString(), options);
    const THarvestRun* run = run_.get();
    connect(run, &THarvestRun::UpdatesReady, this, &TForm1::ScheduleUpdates, Qt::QueuedConnection);
    connect(run, &THarvestRun::Ended, this, &TForm1::EndRun, Qt::QueuedConnection);
    SetRunning(true);
    run_->Start();
}

void TForm1::StopRun() {
    if (run_) run_->Stop();
}

void TForm1::SetRunning(bool running) {
    edt1->setReadOnly(running);
    edt2->setReadOnly(running);
    ud1->SetReadOnly(running);
    // A run keeps the mode, the source and the cookies it started with.
    for (QAction* action : {actModernImages, actAllPages, actOriginalSize, actCookiesFile}) action->setEnabled(!running);
    readThrough_->SetEnabled(!running);
    postsMenu_->SetEnabled(!running);
    actNoCookies->setEnabled(!running && !cookiesFile_.isEmpty());
    Button1->setText(running ? StopCaption : GetLinksCaption);
    if (running) {
        setCursor(Qt::BusyCursor);  // busy, yet Stop can still be clicked
    } else {
        unsetCursor();
        setWindowTitle(IdleTitle());
        setAccessibleDescription({});
        stat1->setToolTip({});
        waitTimer_->stop();
    }
    EnableLinksActions();
}

// The Links menu acts on what the list shows: after a failure, its message.
void TForm1::EnableLinksActions() {
    const bool haveLinks = !listShowsMessage_ && !links_.isEmpty();
    actCopyAllLinks->setEnabled(haveLinks || (listShowsMessage_ && !mmo1->document()->isEmpty()));
    actDownloadImages->setEnabled(!Running() && haveLinks);
    actShowImages->setEnabled(haveLinks);
}

// At most one batch a frame, of at most MaxLinksPerFrame links: a run that
// sends updates faster waits for the window (THarvestRun::MaxPendingLinks),
// whose input is never held up long.
void TForm1::ScheduleUpdates() {
    if (updateTimer_->isActive()) return;
    const qint64 since = sinceUpdates_.isValid() ? sinceUpdates_.elapsed() : FrameMs;
    updateTimer_->start(static_cast<int>(std::max<qint64>(0, FrameMs - since)));
}

void TForm1::TakeRunUpdates() {
    if (!run_) return;
    sinceUpdates_.start();
    const TRunUpdates updates = run_->TakeUpdates(MaxLinksPerFrame);
    ApplyUpdates(updates);
    if (updates.More)
        ScheduleUpdates();
    else if (ended_)
        FinishRun();
}

void TForm1::ApplyUpdates(const TRunUpdates& updates) {
    if (!updates.Added.isEmpty()) {
        links_ << updates.Added;
        mmo1->appendPlainText(updates.Added.join('\n'));
        if (gallery_) gallery_->Append(updates.Added);
    }
    for (const auto& [index, link] : updates.Replaced) ReplaceLink(index, link);
    if (updates.Count) ShowCount(*updates.Count);
    if (updates.Note) ShowNote(*updates.Note);
    if (updates.PageText) mmo2->setPlainText(*updates.PageText);
    if (updates.Page) ShowPageStarted(updates.Page->first, updates.Page->second);
    if (updates.Wait) ShowWait(updates.Wait->first, updates.Wait->second);
    if (updates.MediaHint) ShowMediaHint(*updates.MediaHint);
}

void TForm1::AddLink(const QString& link) {
    links_ << link;
    if (gallery_) gallery_->Append({link});
    mmo1->appendPlainText(link);
}

void TForm1::ReplaceLink(int index, const QString& link) {
    if (index < 0 || index >= links_.size()) return;
    links_[index] = link;
    if (gallery_) gallery_->Replace(index, link);
    QTextCursor line(mmo1->document()->findBlockByNumber(index));
    line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    line.insertText(link);
}

void TForm1::ShowCount(int count) {
    counted_ = true;
    waitTimer_->stop();
    countText_ = QStringLiteral("Result : %1").arg(count);
    stat1->SetPanelText(0, countText_);
}

// In the middle panel: the list stays the default rule's, the menu has the other.
void TForm1::ShowMediaHint(int moreImages) {
    const QString more = moreImages == gleanwright::MoreImagesUncounted ? QStringLiteral("More")
                                                                        : QStringLiteral("%1 more").arg(moreImages);
    stat1->SetNote(0, TStatusBar::TNotePlace::OwnPanel,
                   QStringLiteral("%1 images with Modern Tumblr images: right-click the list").arg(more));
}

void TForm1::ShowPageStarted(int page, int pages) {
    setWindowTitle(RunTitle(page, pages));
    setAccessibleDescription(PageProgress(page, pages));
    stat1->setToolTip(PageProgress(page, pages));
    // Until the run's first count, the first panel says a page is on its way.
    if (counted_) return;
    countText_ = PageProgress(page, pages) + QStringLiteral("\u2026");
    stat1->SetPanelText(0, countText_);
}

// A pause the blog service asked for: counted down in the first panel, which
// then shows the count again.
void TForm1::ShowWait(int seconds, const QString& reason) {
    waitLeft_ = seconds;
    waitReason_ = reason;
    TickWait();
    waitTimer_->start(1000);
}

// What the run decided on its own, beside the count, until the next count.
void TForm1::ShowNote(const QString& note) {
    stat1->SetPanelText(0, countText_.isEmpty() ? note : countText_ + QStringLiteral(" \u00b7 ") + note);
}

void TForm1::TickWait() {
    if (waitLeft_ <= 0) {
        waitTimer_->stop();
        stat1->SetPanelText(0, countText_);
        return;
    }
    stat1->SetPanelText(0, QStringLiteral("Waiting %1 s: %2").arg(waitLeft_).arg(waitReason_));
    --waitLeft_;
}

// The run has ended; the window shows how once it has shown all the run sent
// before, a frame at a time.
void TForm1::EndRun(THarvestRun::TEnd end, const QString& message) {
    if (!run_ || ended_) return;
    run_->Join();  // it has sent its last signal; the thread is ending
    ended_ = {end, message};
    if (!updateTimer_->isActive()) TakeRunUpdates();
}

void TForm1::FinishRun() {
    const auto [end, message] = *std::exchange(ended_, std::nullopt);
    run_.reset();
    SetRunning(false);
    if (!counted_) stat1->SetPanelText(0, countText_ = QString());  // no page of it is on its way now
    switch (end) {
    case THarvestRun::TEnd::Done:
        wb1->Navigate(MakerPageUrl());
        ShowResultFileNote();
        break;
    case THarvestRun::TEnd::Stopped: mmo1->appendPlainText(message); break;  // the pages done stay listed
    case THarvestRun::TEnd::Failed: ApplicationEvents1Exception(std::runtime_error(message.toStdString())); break;
    }
    emit RunEnded();
}

void TForm1::ApplicationEvents1Exception(const std::exception& error) {
    mmo1->setPlainText(QString::fromUtf8(error.what()));
    listShowsMessage_ = true;
    EnableLinksActions();
    // A run can fail while the window sits minimised; bring it back so the
    // message is seen.
    if (isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
    }
}

void TForm1::stat1Click() {
    if (!opener_ || opener_(MakerPageUrl())) return;
    // Nothing on this desktop opens the page: show it here.
    if (!about_) about_ = new TAboutDialog(MakerPageUrl(), this);
    about_->show();
    about_->raise();
}

QMenu* TForm1::CreateLinksMenu() {
    QMenu* menu = mmo1->createStandardContextMenu();
    const bool haveFile = QFileInfo::exists(ResultFilePath());
    EnableLinksActions();
    actOpenResultFile->setEnabled(haveFile);
    actShowResultFolder->setEnabled(haveFile);
    menu->addSeparator();
    menu->addActions({actCopyAllLinks, actOpenResultFile, actShowResultFolder, actShowImages, actDownloadImages});
    menu->addSeparator();
    menu->addActions({actModernImages, actAllPages});
    menu->addMenu(readThrough_->NewMenu(menu));
    menu->addAction(actOriginalSize);
    postsMenu_->AddTo(menu);
    menu->addSeparator();
    menu->addActions({actCookiesFile, actNoCookies});
    return menu;
}

// A count typed above the spinner's maximum reads as the maximum, as the
// field then shows: no run reads more pages than the command line would.
void TForm1::KeepPagesWithinRange() {
    const std::optional<int> typed = gleanwright::ReadPageCount(edt2->text().toStdString());
    if (typed && *typed > ud1->Max()) ud1->SetPosition(*typed);
}

// The read API keeps meaning what its switch meant.
void TForm1::UseSource(gleanwright::TSourceChoice source) {
    options_.Source = source;
    options_.ReadApi = source == gleanwright::TSourceChoice::ReadApi;
    ShowActiveOptions();
}

// The page count means nothing while every page is read.
void TForm1::ShowAllPages(bool all) {
    options_.AllPages = all;
    edt2->setEnabled(!all);
    ud1->setEnabled(!all);
}

// The menu names the file chosen: "Cookies file… (cookies.txt)".
void TForm1::SetCookiesFile(const QString& file) {
    cookiesFile_ = file;
    cookiesFileEmpty_ = !file.isEmpty() && CookieCount(file) == 0;
    actCookiesFile->setText(file.isEmpty() ? QString(CookiesFileCaption)
                                           : QStringLiteral("%1 (%2)").arg(CookiesFileCaption,
                                                                           MenuText(QFileInfo(file).fileName())));
    actCookiesFile->setToolTip(file);
    actCookiesFile->setStatusTip(file);
    actNoCookies->setEnabled(!file.isEmpty() && !Running());
    ShowActiveOptions();
}

void TForm1::ChooseCookiesFile() {
    const QString file = QFileDialog::getOpenFileName(this, "Cookies file", cookiesFile_,
                                                      "Cookies (*.txt);;All files (*)");
    if (!file.isEmpty()) UseCookiesFile(file);
}

void TForm1::UseCookiesFile(const QString& file) {
    SetCookiesFile(file);
    SaveSettings();
    if (cookiesFileEmpty_)
        ShowMessage(QMessageBox::Warning, "Cookies file",
                    QStringLiteral("The cookies file \"%1\" holds no cookie (or only expired ones), so none goes "
                                   "with the requests. Export the blog's cookies from your browser again.")
                        .arg(file));
}

// One line for each option of the Links menu that is on, as its item reads.
QStringList TForm1::ActiveOptionLabels() const {
    QStringList labels;
    for (const QAction* option : {actModernImages, actAllPages, actOriginalSize})
        if (option->isChecked()) labels << option->text();
    if (const gleanwright::TSourceChoice source = readThrough_->Choice(); source != gleanwright::TSourceChoice::Automatic)
        labels << "Read through " + readThrough_->Action(source)->text();
    labels << postsMenu_->Labels();
    if (!cookiesFile_.isEmpty())
        labels << QStringLiteral("Cookies file: %1%2")
                      .arg(QFileInfo(cookiesFile_).fileName(), cookiesFileEmpty_ ? " (no cookie in it)" : "");
    return labels;
}

// At the status bar's right end, "2 options on" where the labels do not fit,
// the whole list as its tooltip; the bar as laid out while none is on.
void TForm1::ShowActiveOptions() {
    const QStringList labels = ActiveOptionLabels();
    if (labels.isEmpty()) return stat1->SetTail({});
    stat1->SetTail(labels.join(", "),
                   labels.size() == 1 ? QStringLiteral("1 option on") : QStringLiteral("%1 options on").arg(labels.size()),
                   "On for the next runs (right-click the list):\n" + labels.join('\n'));
}

std::shared_ptr<const gleanwright::TCookieJar> TForm1::Cookies() const {
    if (cookiesFile_.isEmpty()) return nullptr;
    return LoadCookies(cookiesFile_);
}

QString TForm1::ResultFilePath() const { return QFileInfo(QString::fromStdString(options_.ResultFile)).absoluteFilePath(); }

void TForm1::OpenResultFile() {
    if (!opener_ || opener_(QUrl::fromLocalFile(ResultFilePath()))) return;
    ShowMessage(QMessageBox::Information, "Open result file",
                QStringLiteral("Nothing on this desktop opens the result file. It is here:\n\n%1").arg(ResultFilePath()));
}

void TForm1::ShowResultFolder() {
    const QString folder = QFileInfo(ResultFilePath()).absolutePath();
    if (!opener_ || opener_(QUrl::fromLocalFile(folder))) return;
    ShowMessage(QMessageBox::Information, "Show result file in folder",
                QStringLiteral("Nothing on this desktop shows folders. The result file is here:\n\n%1").arg(ResultFilePath()));
}

// After a run that ended normally: where its list went, in short (the home
// folder as "~"), the full path as the tooltip.
void TForm1::ShowResultFileNote() {
    const QString path = ResultFilePath();
    if (!QFileInfo::exists(path)) return;
    const QString home = QDir::homePath();
    const QString shown = path.startsWith(home + '/') ? "~" + path.mid(home.size()) : path;
    stat1->SetNote(0, TStatusBar::TNotePlace::InPanel, "Saved to " + shown, path);
}

// A message box that does not block: the window stays usable, and its text
// (a path, say) can be selected and copied.
void TForm1::ShowMessage(QMessageBox::Icon icon, const QString& title, const QString& text) {
    ShowMessage(new QMessageBox(icon, title, text, QMessageBox::Ok, this));
}

void TForm1::ShowMessage(QMessageBox* box) {
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// The outcome in a message box that does not block (the window stays usable
// and tests can read it): how many were saved, and why any was not.
void TForm1::DownloadImages() {
    if (!Running()) SaveImages(links_, this);
}

void TForm1::SaveImages(const QStringList& links, QWidget* over) {
    if (links.isEmpty()) return;
    gleanwright::TImageDownloadOutcome outcome;
    try {
        outcome = gleanwright::DownloadImagesToFolder(over, links, imageJobs_, imageFolder_, Cookies());
    } catch (const gleanwright::THarvestError& error) {
        outcome.Error = QString::fromUtf8(error.what());  // the cookies file could not be read
    }
    if (!outcome.Ran && outcome.Error.isEmpty()) return;  // no folder chosen
    ShowMessage(gleanwright::OutcomeBox(outcome, over));
}

TGalleryWindow* TForm1::Gallery() const { return gallery_; }

void TForm1::ShowImages(int row) {
    if (listShowsMessage_ || links_.isEmpty()) return;
    if (!gallery_) {
        TGalleryHooks hooks;
        hooks.Open = opener_;
        hooks.Save = [this](const QStringList& links, QWidget* over) { SaveImages(links, over); };
        try {
            hooks.Cookies = Cookies();
        } catch (const gleanwright::THarvestError&) {
            // Unreadable now: the thumbnails go without, as a run would say why.
        }
        gallery_ = new TGalleryWindow(std::move(hooks), this);
        gallery_->SetLinks(links_);
    }
    gallery_->show();
    gallery_->raise();
    gallery_->activateWindow();
    if (row >= 0) gallery_->ShowImage(row);
}

void TForm1::SaveSettings() const {
    TFormSettings settings;
    settings.BlogName = edt1->text();
    settings.PageCount = edt2->text();
    settings.MediaMode = actModernImages->isChecked();
    settings.AllPages = actAllPages->isChecked();
    settings.Source = readThrough_->Choice();
    settings.OriginalSize = actOriginalSize->isChecked();
    settings.CookiesFile = cookiesFile_;
    settings.Save();
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (placed_ || event->spontaneous()) return;
    placed_ = true;
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The window goes at once; the run, told to stop, is waited for when the
    // window is destroyed.
    StopRun();
    SaveSettings();
    QWidget::closeEvent(event);
}
