#include "StatusBar.h"

#include <QLabel>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>

namespace {
constexpr int PanelGap = 2;  // between panels and above them, as the platform's bar draws it
constexpr int NoteMinLeft = 90;  // the first panel keeps at least this beside a note ("Result : 12345")

QLabel* SunkenPanel(QWidget* bar) {
    auto* panel = new QLabel(bar);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setIndent(2);
    panel->setTextFormat(Qt::PlainText);
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);  // clicks belong to the bar
    return panel;
}
}  // namespace

TStatusBar::TStatusBar(std::initializer_list<int> panelWidths, QWidget* parent)
    : QWidget(parent), widths_(panelWidths), hints_(widths_.size()) {
    setMouseTracking(true);  // panel cursors follow the mouse
    for (std::size_t i = 0; i < widths_.size(); ++i) panels_.push_back(SunkenPanel(this));
    note_ = SunkenPanel(this);
    note_->hide();
}

void TStatusBar::SetNote(const QString& text) {
    noteText_ = text;
    note_->setVisible(!text.isEmpty() && panels_.size() > 1);
    Arrange();
}

QString TStatusBar::Note() const { return noteText_; }

QRect TStatusBar::NoteRect() const { return note_->isVisible() ? note_->geometry() : QRect(); }

QString TStatusBar::PanelText(int index) const { return panels_.at(index)->text(); }

void TStatusBar::SetPanelText(int index, const QString& text) {
    panels_.at(index)->setText(text);
    if (index == 0 && note_->isVisible()) Arrange();  // the note gives the first panel what its text needs
}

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
    if (NoteRect().contains(point)) return noteText_;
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
    else if (NoteRect().contains(help->pos()))
        QToolTip::showText(help->globalPos(), text, this, NoteRect());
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
    Arrange();
}

void TStatusBar::Arrange() {
    int left = 0;
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        int width = widths_[i];
        if (i == 0 && note_->isVisible()) {
            // The first panel as wide as its text, the note in the rest of its room.
            const int own = std::clamp(panels_[0]->sizeHint().width() + 2 * PanelGap, NoteMinLeft, width / 2);
            note_->setGeometry(own, PanelGap, width - own - PanelGap, height() - PanelGap);
            const int room = note_->contentsRect().width() - note_->indent() - 2;
            note_->setText(note_->fontMetrics().elidedText(noteText_, Qt::ElideRight, std::max(room, 0)));
            width = own;
        }
        panels_[i]->setGeometry(left, PanelGap, width - PanelGap, height() - PanelGap);
        left += widths_[i];
    }
}
