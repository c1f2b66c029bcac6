#include "StatusBar.h"

#include <QLabel>
#include <QMouseEvent>

namespace {
constexpr int PanelGap = 2;  // between panels and above them, as the platform's bar draws it
}

TStatusBar::TStatusBar(std::initializer_list<int> panelWidths, QWidget* parent)
    : QWidget(parent), widths_(panelWidths) {
    for (std::size_t i = 0; i < widths_.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setIndent(2);
        panel->setTextFormat(Qt::PlainText);
        panel->setAttribute(Qt::WA_TransparentForMouseEvents);  // clicks belong to the bar
        panels_.push_back(panel);
    }
}

QString TStatusBar::PanelText(int index) const { return panels_.at(index)->text(); }

void TStatusBar::SetPanelText(int index, const QString& text) { panels_.at(index)->setText(text); }

QRect TStatusBar::PanelRect(int index) const { return panels_.at(index)->geometry(); }

void TStatusBar::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
}

void TStatusBar::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) emit Click();
}

void TStatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    int left = 0;
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        panels_[i]->setGeometry(left, PanelGap, widths_[i] - PanelGap, height() - PanelGap);
        left += widths_[i];
    }
}
