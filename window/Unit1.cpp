#include "Unit1.h"

#include "MakerPage.h"
#include "StatusBar.h"
#include "UpDown.h"
#include "WebBrowser.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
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

QString ToQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

TForm1::TForm1(gleanwright::THarvestOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      options_(std::move(options)),
      opener_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    setObjectName("Form1");
    setWindowTitle(QStringLiteral("Gleanwright / Version %1").arg(ToQString(gleanwright::AppVersion)));
    setFixedSize(ClientWidth, ClientHeight);
    setFont(WindowFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    mmo2 = Place(new QPlainTextEdit(this), "mmo2", 328, 216, 113, 49);
    mmo2->hide();

    grp1 = Place(new QGroupBox(this), "grp1", 8, 8, 441, 65);
    lbl1 = CaptionLabel(grp1, "lbl1", "Tumblr Blog : ", 8, 65);
    lbl2 = CaptionLabel(grp1, "lbl2", "Pages : ", 208, 39);
    edt1 = Place(new QLineEdit(grp1), "edt1", 8, 24, 193, 26);
    edt2 = Place(new QLineEdit("1", grp1), "edt2", 208, 24, 57, 26);
    Button1 = Place(new QPushButton("Get Links", grp1), "Button1", 288, 24, 145, 25);
    for (QWidget* control : {static_cast<QWidget*>(edt1), static_cast<QWidget*>(edt2), static_cast<QWidget*>(Button1)})
        control->setFont(EditFont());
    ud1 = Place(new TUpDown(grp1), "ud1", 265, 24, 16, 26);
    ud1->SetRange(1, 10000);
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

    // Window: mmo2 (hidden, so skipped), grp1, grp2. grp1: edt1, edt2, Button1, ud1.
    QWidget::setTabOrder(edt1, edt2);
    QWidget::setTabOrder(edt2, Button1);
    QWidget::setTabOrder(Button1, ud1);
    QWidget::setTabOrder(ud1, mmo1);
    edt1->setFocus();

    connect(Button1, &QPushButton::clicked, this, [this] { Dispatch(&TForm1::Button1Click); });
    connect(stat1, &TStatusBar::Click, this, [this] { Dispatch(&TForm1::stat1Click); });
}

TForm1::~TForm1() { SetBusy(false); }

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
    struct TCursorReset {
        TForm1* form;
        ~TCursorReset() { form->SetBusy(false); }
    } cursorReset{this};

    mmo1->clear();
    gleanwright::HarvestPages(*this, options_);
    wb1->Navigate(MakerPageUrl());
}

void TForm1::ApplicationEvents1Exception(const std::exception& error) {
    mmo1->setPlainText(QString::fromUtf8(error.what()));
    // A run can fail while the window sits minimised; bring it back so the
    // message is seen.
    if (isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
    }
}

void TForm1::stat1Click() {
    if (opener_) opener_(MakerPageUrl());
}

std::string TForm1::BlogNameText() { return edt1->text().toStdString(); }

std::string TForm1::PageCountText() { return edt2->text().toStdString(); }

void TForm1::AddLink(std::string_view link) { mmo1->appendPlainText(ToQString(link)); }

void TForm1::ShowCount(int count) {
    stat1->SetPanelText(0, QStringLiteral("Result : %1").arg(count));
    stat1->repaint();  // the run holds the event loop; paint the running total now
}

void TForm1::ShowPageText(std::string_view text) { mmo2->setPlainText(ToQString(text)); }

void TForm1::SetBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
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
