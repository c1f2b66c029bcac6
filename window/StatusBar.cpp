#include "StatusBar.h"

#include <QLabel>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>

namespace {
constexpr int PanelGap = 2;  // between panels and above them, as the platform's bar draws it
constexpr int NoteGap = 12;  // at least between a panel's text and its note
constexpr int NoteMinLeft = 90;  // the first panel keeps at least this beside the middle panel ("Result : 12345")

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
    : QWidget(parent), widths_(panelWidths), hints_(widths_.size()), noteTexts_(widths_.size()) {
    setMouseTracking(true);  // panel cursors follow the mouse
    for (std::size_t i = 0; i < widths_.size(); ++i) {
        QLabel* panel = SunkenPanel(this);
        panels_.push_back(panel);
        auto* note = new QLabel(panel);
        note->setObjectName(QStringLiteral("note%1").arg(i));
        note->setTextFormat(Qt::PlainText);
        note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        note->setAttribute(Qt::WA_TransparentForMouseEvents);
        note->hide();
        notes_.push_back(note);
    }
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
    if (index == 0 && note_->isVisible()) Arrange();  // the middle panel gives the first what its text needs
    PlaceNote(index);
}

void TStatusBar::SetPanelNote(int index, const QString& text, const QString& toolTip) {
    noteTexts_.at(index) = text;
    notes_.at(index)->setToolTip(toolTip);
    PlaceNote(index);
}

QString TStatusBar::PanelNote(int index) const { return noteTexts_.at(index); }

QString TStatusBar::PanelNoteShown(int index) const { return notes_.at(index)->isHidden() ? QString() : notes_.at(index)->text(); }

QRect TStatusBar::PanelNoteRect(int index) const {
    const QLabel* note = notes_.at(index);
    if (note->isHidden()) return {};
    return QRect(note->mapTo(this, QPoint(0, 0)), note->size());
}

// Right-aligned in the room the panel's text leaves.
void TStatusBar::PlaceNote(int index) {
    QLabel* panel = panels_.at(index);
    QLabel* note = notes_.at(index);
    const QRect inner = panel->contentsRect().adjusted(panel->indent(), 0, -panel->indent(), 0);
    const int textWidth = panel->text().isEmpty() ? 0 : panel->fontMetrics().horizontalAdvance(panel->text()) + NoteGap;
    const int room = inner.width() - textWidth;
    const QString& text = noteTexts_.at(index);
    if (text.isEmpty() || room <= 0) {
        note->hide();
        return;
    }
    const QString shown = note->fontMetrics().elidedText(text, Qt::ElideMiddle, room);
    const int width = std::min(room, note->fontMetrics().horizontalAdvance(shown) + 1);
    note->setText(shown);
    note->setGeometry(inner.right() + 1 - width, inner.top(), width, inner.height());
    note->show();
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
    if (panel >= 0 && PanelNoteRect(panel).contains(point)) return notes_[panel]->toolTip();
    if (panel >= 0 && !hints_[panel].ToolTip.isEmpty()) return hints_[panel].ToolTip;
    return toolTip();
}

QRect TStatusBar::TipRect(QPoint point) const {
    const int panel = PanelAt(point);
    if (panel < 0) return rect();
    const QRect note = PanelNoteRect(panel);
    return note.contains(point) ? note : PanelRect(panel);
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
        QToolTip::showText(help->globalPos(), text, this, TipRect(help->pos()));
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
        PlaceNote(static_cast<int>(i));
        left += widths_[i];
    }
}
