#include "StatusBar.h"

#include <QLabel>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace {
constexpr int PanelGap = 2;  // between panels and above them, as the platform's bar draws it
}

TStatusBar::TStatusBar(std::initializer_list<int> panelWidths, QWidget* parent)
    : QWidget(parent), widths_(panelWidths), hints_(widths_.size()) {
    setMouseTracking(true);  // panel cursors follow the mouse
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

int TStatusBar::PanelAt(QPoint point) const {
    for (std::size_t i = 0; i < panels_.size(); ++i)
        if (panels_[i]->geometry().contains(point)) return static_cast<int>(i);
    return -1;
}

void TStatusBar::SetPanelHint(int index, const QString& toolTip, Qt::CursorShape cursor) {
    hints_.at(index) = {toolTip, cursor};
}

QString TStatusBar::ToolTipAt(QPoint point) const {
    const int panel = PanelAt(point);
    if (panel >= 0 && !hints_[panel].ToolTip.isEmpty()) return hints_[panel].ToolTip;
    return toolTip();
}

bool TStatusBar::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = ToolTipAt(help->pos());
    if (text.isEmpty())
        QToolTip::hideText();
    else  // hidden again once the mouse leaves the panel, whose text may differ
        QToolTip::showText(help->globalPos(), text, this, PanelAt(help->pos()) >= 0 ? PanelRect(PanelAt(help->pos())) : rect());
    return true;
}

void TStatusBar::mouseMoveEvent(QMouseEvent* event) {
    const int panel = PanelAt(event->position().toPoint());
    if (panel >= 0 && hints_[panel].Cursor)
        setCursor(*hints_[panel].Cursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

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
