// What a user sees of Form1 before pressing anything: its controls and where
// they sit, the fixed window, the tab order, the focus and the spinner.
#include "Fixtures.h"
#include "FocusFrame.h"
#include "MakerPage.h"
#include "StatusBar.h"
#include "Unit1.h"
#include "UpDown.h"
#include "WebBrowser.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

// Opens a fresh TForm1 for each test and data row, then compares its state and its reaction to
// keys and clicks with literal values. init clears the stored settings before building the form,
// since they would change what the fields show, and waits for the active window that the focus and
// key tests need. The table-driven tests name a control in the row's tag and look it up through
// Control, so a row's tag must be the control's object name; spinner's tags are plain
// descriptions. Nothing here starts a run.
class Form1LayoutTest : public QObject {
    Q_OBJECT

    TTestPlace place_;  // no settings of the user's
    std::unique_ptr<TForm1> form_;

    // Searches all levels below the form by object name and gives null when nothing matches. The
    // form is not its own child, so "Form1" cannot be found this way.
    QWidget* Control(const QString& name) { return form_->findChild<QWidget*>(name); }

private slots:
    void init() {
        TTestPlace::ClearSettings();
        form_ = std::make_unique<TForm1>();
        form_->show();
        // Being active is more than being on screen: without it QApplication::focusWidget() would
        // not report the form's fields. A failure here makes QtTest skip the test itself.
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }
    void cleanup() { form_.reset(); }

    void window() {
        QCOMPARE(form_->objectName(), QString("Form1"));
        QCOMPARE(form_->windowTitle(), QString("Gleanwright / Version 2.1.0.0"));
        // Size, minimum and maximum are all the same, which is what keeps the user from resizing
        // the window.
        QCOMPARE(form_->size(), QSize(457, 316));
        QCOMPARE(form_->minimumSize(), QSize(457, 316));
        QCOMPARE(form_->maximumSize(), QSize(457, 316));
        const Qt::WindowFlags flags = form_->windowFlags();
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        // The frame with its title bar is what gets centred, not the client area. manhattanLength
        // adds both offsets, so one pixel off in each direction gives 2 and passes, while (2, 1)
        // gives 3 and fails.
        const QPoint offCentre = form_->frameGeometry().center() - form_->screen()->availableGeometry().center();
        QVERIFY2(offCentre.manhattanLength() <= 2, "the window opens centred on its screen");
    }

    void controls_data() {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("text");
        // The braces in each call become a QRect of x, y, width and height, measured from the
        // parent's corner and not the window's.
        const auto row = [](const char* name, const char* parent, QRect geometry, bool visible, const char* text) {
            QTest::newRow(name) << QString(parent) << geometry << visible << QString(text);
        };
        row("mmo2", "Form1", {328, 216, 113, 49}, false, "");
        row("grp1", "Form1", {8, 8, 441, 65}, true, "");
        // "&" marks the mnemonic; the caption reads as laid out.
        row("lbl1", "grp1", {8, 8, 65, 13}, true, "Tumblr &Blog : ");
        row("lbl2", "grp1", {208, 8, 39, 13}, true, "&Pages : ");
        row("edt1", "grp1", {8, 24, 193, 26}, true, "");
        row("edt2", "grp1", {208, 24, 57, 26}, true, "1");
        row("Button1", "grp1", {288, 24, 145, 25}, true, "&Get Links");
        // The spinner touches its field: edt2 starts at 208 and is 57 wide, so it ends where ud1
        // begins, at 265.
        row("ud1", "grp1", {265, 24, 16, 26}, true, "");
        row("grp2", "Form1", {8, 80, 441, 209}, true, "");
        row("lbl3", "grp2", {8, 8, 31, 13}, true, "Links :");
        row("mmo1", "grp2", {8, 24, 425, 177}, true, "");
        row("pnl1", "grp2", {328, 112, 105, 89}, false, "");
        // Larger than the 105 by 89 panel that holds it, which shows nowhere as both are hidden.
        // Geometry is checked for hidden controls too.
        row("wb1", "pnl1", {8, 8, 300, 150}, false, "");
        // Fills the bottom of the window: 297 + 19 = 316, the window's height, at its full width
        // of 457.
        row("stat1", "Form1", {0, 297, 457, 19}, true, "");
    }
    void controls() {
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(bool, visible);
        QFETCH(QString, text);
        QWidget* control = Control(QTest::currentDataTag());
        QVERIFY(control);
        QCOMPARE(control->parentWidget()->objectName(), parent);
        if (auto* label = qobject_cast<QLabel*>(control)) {
            // Captions grow with their text when a stand-in font is wider.
            QCOMPARE(control->pos(), geometry.topLeft());
            // Position and height stay exact; only the width may exceed the table's, and it must
            // hold the whole caption so that no text is cut off.
            QCOMPARE(control->height(), geometry.height());
            QVERIFY(control->width() >= geometry.width());
            QVERIFY(control->width() >= label->sizeHint().width());
        } else {
            QCOMPARE(control->geometry(), geometry);
        }
        // isVisible is true only when every parent is visible as well, so the true rows depend on
        // init having shown the form.
        QCOMPARE(control->isVisible(), visible);
        // Each cast yields null for another class, so only the matching line compares. The text
        // column of a control that fits none of them is ignored.
        if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(label->text(), text);
        if (auto* edit = qobject_cast<QLineEdit*>(control)) QCOMPARE(edit->text(), text);
        if (auto* button = qobject_cast<QPushButton*>(control)) QCOMPARE(button->text(), text);
        if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) QCOMPARE(memo->toPlainText(), text);
        if (auto* group = qobject_cast<QGroupBox*>(control)) QCOMPARE(group->title(), text);
    }

    void fonts_data() {
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<QString>("family");  // the one asked for first; another may stand in
        for (const char* name : {"Form1", "lbl1", "lbl2", "lbl3"}) QTest::newRow(name) << 11 << "MS Sans Serif";
        for (const char* name : {"edt1", "edt2", "Button1"}) QTest::newRow(name) << 15 << "Tahoma";
        QTest::newRow("mmo1") << 9 << "Tahoma";
    }
    void fonts() {
        QFETCH(int, pixelSize);
        QFETCH(QString, family);
        const QString name = QTest::currentDataTag();
        // Control cannot return the form itself, so its row is answered directly.
        const QWidget* control = name == "Form1" ? form_.get() : Control(name);
        QCOMPARE(control->font().pixelSize(), pixelSize);
        // families() lists what was asked for, whatever font is installed; QFontInfo below reports
        // the font really used.
        QCOMPARE(control->font().families().value(0), family);
        QCOMPARE(QFontInfo(control->font()).pixelSize(), pixelSize);  // kept by whatever face stands in
    }

    void captionLabelsAreGrey() {
        for (const char* name : {"lbl1", "lbl2", "lbl3"})
            QCOMPARE(Control(name)->palette().color(QPalette::WindowText), QColor(0x80, 0x80, 0x80));
    }

    // No run has filled the list yet, so bars that appeared only when needed would be hidden here.
    // Without wrapping, a long link stays on one line and is reached by the horizontal bar.
    void resultListIsReadOnlyWithBothScrollBars() {
        QCOMPARE(form_->mmo1->isReadOnly(), true);
        QCOMPARE(form_->mmo1->lineWrapMode(), QPlainTextEdit::NoWrap);
        QVERIFY(form_->mmo1->horizontalScrollBar()->isVisible());
        QVERIFY(form_->mmo1->verticalScrollBar()->isVisible());
    }

    void statusBarPanels() {
        QCOMPARE(form_->stat1->PanelCount(), 2);
        QCOMPARE(form_->stat1->PanelRect(0).left(), 0);
        QCOMPARE(form_->stat1->PanelRect(1).left(), 320);
        // QRect::right() is left + width - 1, so 1 gives the true edge and 2 more the gap: 367 + 1
        // + 2 = 370, which is 320 + 50.
        QCOMPARE(form_->stat1->PanelRect(1).right() + 1 + 2, 370);  // 50 wide, gap included
        QCOMPARE(form_->stat1->PanelText(0), QString());
        QCOMPARE(form_->stat1->PanelText(1), QString(CreditText));
    }

    void hiddenControlsStayHidden() {
        form_->wb1->show();
        form_->wb1->setVisible(true);
        QVERIFY(!form_->wb1->isVisible());
        // isVisible is false anyway while pnl1 is hidden. isVisibleTo asks whether wb1 would
        // appear if pnl1 were shown, so it proves that wb1 itself refused both calls above.
        QVERIFY(!form_->wb1->isVisibleTo(form_->pnl1));
        QVERIFY(!form_->mmo2->isVisible());
        QVERIFY(!form_->pnl1->isVisible());
    }

    void focusStartsInBlogNameAndTabFollowsTheLayout() {
        QCOMPARE(QApplication::focusWidget(), form_->edt1);
        // The last entry is the starting field again, so the five presses also prove that the
        // order closes into a ring.
        const QStringList expected{"edt2", "Button1", "ud1", "mmo1", "edt1"};
        for (const QString& name : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), name);
        }
    }

    // Alt and the underlined letter reach each input and the button; the
    // captions lead to the fields they name.
    void mnemonicsReachTheFieldsAndTheButton() {
        QCOMPARE(form_->lbl1->buddy(), form_->edt1);
        QCOMPARE(form_->lbl2->buddy(), form_->edt2);
        QCOMPARE(form_->Button1->shortcut(), QKeySequence(Qt::ALT | Qt::Key_G));
        // P comes before B because the focus starts in edt1: this way both keys have to move it.
        QTest::keyClick(form_.get(), Qt::Key_P, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), form_->edt2);
        QTest::keyClick(form_.get(), Qt::Key_B, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), form_->edt1);
    }

    // Every control that takes the focus shows it with a frame along its
    // edges, in the highlight colour, whatever the style draws itself.
    void theFocusedControlIsFramed() {
        const QColor highlight = form_->palette().color(QPalette::Active, QPalette::Highlight);
        for (QWidget* control : {static_cast<QWidget*>(form_->edt1), static_cast<QWidget*>(form_->edt2),
                                 static_cast<QWidget*>(form_->Button1), static_cast<QWidget*>(form_->ud1),
                                 static_cast<QWidget*>(form_->mmo1)}) {
            control->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), control);
            auto* frame = form_->findChild<TFocusFrame*>();
            QVERIFY(frame);
            QCOMPARE(frame->Framed(), control);
            QVERIFY(frame->isVisible());
            // With the same parent, the two geometries compared next are in the same coordinates.
            QCOMPARE(frame->parentWidget(), control->parentWidget());
            QCOMPARE(frame->geometry(), control->geometry());
            const QImage shot = form_->grab().toImage();
            // The picture covers the whole form, so the control's corner is converted to form
            // coordinates. Button1 at (288, 24) in grp1 at (8, 8) lands on (296, 32), and its
            // right edge is sampled at x = 296 + 144 = 440.
            const QPoint topLeft = control->mapTo(form_.get(), QPoint(0, 0));
            for (const QPoint& edge : {topLeft + QPoint(control->width() / 2, 0),
                                       topLeft + QPoint(0, control->height() / 2),
                                       topLeft + QPoint(control->width() - 1, control->height() / 2)})
                QCOMPARE(shot.pixelColor(edge), highlight);
        }
    }

    void spinner_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("shown");
        // An empty "typed" leaves the field as the form opened it, at 1.
        QTest::newRow("up from start") << "" << "up" << "2";
        QTest::newRow("down stops at 1") << "1" << "down" << "1";
        QTest::newRow("up to the maximum") << "9999" << "up" << "10000";
        QTest::newRow("up stops at 10000") << "10000" << "up" << "10000";
        QTest::newRow("typed above the range") << "123456" << "up" << "10000";
        QTest::newRow("typed below the range") << "-5" << "down" << "1";
        // Text that is no number counts as 1 rather than 0, which is why one step up shows 2.
        QTest::newRow("typed text is no number") << "abc" << "up" << "2";
        QTest::newRow("plain digits, no separator") << "1000" << "up" << "1001";
        QTest::newRow("arrow key in the edit") << "5" << "key up in edt2" << "6";
        QTest::newRow("arrow key on the spinner") << "5" << "key down on ud1" << "4";
    }
    void spinner() {
        QFETCH(QString, typed);
        QFETCH(QString, action);
        QFETCH(QString, shown);
        TUpDown* ud1 = form_->ud1;
        QCOMPARE(ud1->Associate(), form_->edt2);
        QCOMPARE(ud1->Min(), 1);
        QCOMPARE(ud1->Max(), 10000);
        QCOMPARE(ud1->Position(), 1);
        // Set only after the checks above have seen the untouched start position. The spinner has
        // to take up text that did not come through it.
        if (!typed.isEmpty()) form_->edt2->setText(typed);
        if (action == "up") QTest::mouseClick(ud1->UpButton(), Qt::LeftButton);
        if (action == "down") QTest::mouseClick(ud1->DownButton(), Qt::LeftButton);
        if (action == "key up in edt2") QTest::keyClick(form_->edt2, Qt::Key_Up);
        if (action == "key down on ud1") QTest::keyClick(ud1, Qt::Key_Down);
        QCOMPARE(form_->edt2->text(), shown);
        // The field and the spinner's own position must agree after the step, also where the range
        // cut the value.
        QCOMPARE(ud1->Position(), shown.toInt());
    }
};

QTEST_MAIN(Form1LayoutTest)
#include "Form1LayoutTest.moc"
