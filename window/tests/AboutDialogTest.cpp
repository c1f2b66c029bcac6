// The about page as the program's own small window shows it: readable under a
// light and under a dark palette, every text in a colour that stands out
// from the page's background.
#include "AboutDialog.h"
#include "MakerPage.h"

#include <QApplication>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

// WCAG's relative luminance and contrast ratio.
double Luminance(const QColor& colour) {
    // Turns one sRGB channel, 0 to 1, into linear light: a straight line for the darkest values, a
    // power curve above. 0 stays 0 and 1 stays 1, so white has luminance 1 and black 0.
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// Runs from 1 for equal colours to 21 for black and white, (1 + 0.05) / (0 + 0.05). The lighter
// colour goes on top, so the order of the arguments does not matter.
double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Gives the three background roles one colour and the three text roles another, so a widget's text
// and background come from the same pair whichever of these roles it uses.
QPalette Palette(const QColor& base, const QColor& text, const QColor& link) {
    QPalette palette;
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
        palette.setColor(role, base);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(role, text);
    palette.setColor(QPalette::Link, link);
    return palette;
}

class AboutDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the test below once for each row added here.
    void everyTextStandsOutFromThePage_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("light") << Palette(Qt::white, QColor(0x10, 0x10, 0x10), QColor(0x00, 0x40, 0xc0));
        QTest::newRow("dark") << Palette(QColor(0x20, 0x20, 0x24), QColor(0xe8, 0xe8, 0xe8), QColor(0x80, 0xb0, 0xff));
    }
    void everyTextStandsOutFromThePage() {
        QFETCH(QPalette, palette);
        const QPalette before = QApplication::palette();
        // Set before the dialog is made, so the page is built under the palette being tested.
        QApplication::setPalette(palette);
        TAboutDialog dialog(MakerPageUrl());
        dialog.show();
        QTextBrowser* browser = dialog.Browser();
        const QTextDocument* page = browser->document();
        QVERIFY(page->toPlainText().contains("Gleanwright"));

        const QTextFrameFormat frame = page->rootFrame()->frameFormat();
        // A page that sets no background of its own lets the browser's Base colour show through.
        const QColor background = frame.hasProperty(QTextFormat::BackgroundBrush)
                                      ? frame.background().color()
                                      : browser->palette().color(QPalette::Base);
        int texts = 0;
        for (QTextBlock block = page->begin(); block.isValid(); block = block.next())
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                const QTextFragment part = fragment.fragment();
                if (part.text().trimmed().isEmpty()) continue;
                const QTextCharFormat format = part.charFormat();
                // Text without its own colour is drawn in the palette's Text colour, and text
                // without its own background lies on the page's.
                const QColor colour = format.hasProperty(QTextFormat::ForegroundBrush)
                                          ? format.foreground().color()
                                          : browser->palette().color(QPalette::Text);
                const QColor behind = format.hasProperty(QTextFormat::BackgroundBrush) ? format.background().color()
                                                                                       : background;
                // 4.5 is the WCAG AA minimum for text of normal size; larger text is held to it
                // here too.
                QVERIFY2(Contrast(colour, behind) >= 4.5,
                         qPrintable(QString("\"%1\": %2 on %3").arg(part.text(), colour.name(), behind.name())));
                ++texts;
            }
        // Keeps the test from passing because the loop found little or no text to measure.
        QVERIFY(texts > 3);
        QApplication::setPalette(before);
    }
};

}  // namespace

QTEST_MAIN(AboutDialogTest)
#include "AboutDialogTest.moc"
