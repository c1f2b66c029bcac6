/*
 * Lays out a row of fixed-share sunken panels with optional notes and a tail that fills the rest,
 * and answers the mouse for all of them. Each panel has two note labels, one inside it and one in
 * a sunken panel beside it; whether a label is hidden is the state that layout and hit tests go
 * by. Setters store the full text and then run Arrange or PlaceInPanel, which shorten what is
 * shown to the room there is. The labels let mouse events through, so tool tips, cursors and
 * clicks are worked out here from positions.
 */
#include "StatusBar.h"

#include <QLabel>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>

namespace {
constexpr int PanelGap = 2;  // between panels and above them, as the platform's bar draws it
constexpr int NoteGap = 12;  // at least between a panel's text and its note
constexpr int NoteMinLeft = 90;  // a panel keeps at least this beside a note of its own ("Result : 12345")

QLabel* SunkenPanel(QWidget* bar) {
    auto* panel = new QLabel(bar);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setIndent(2);
    panel->setTextFormat(Qt::PlainText);
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);  // clicks belong to the bar
    return panel;
}
}  // namespace

// hints_ takes its size from widths_, so the class must declare widths_ before it.
TStatusBar::TStatusBar(std::initializer_list<int> panelWidths, QWidget* parent)
    : QWidget(parent), widths_(panelWidths), hints_(widths_.size()) {
    setMouseTracking(true);  // panel cursors follow the mouse
    for (std::size_t i = 0; i < widths_.size(); ++i) {
        // The inside note is a child of the panel and is placed in the panel's coordinates; the
        // other note is a child of the bar.
        QLabel* panel = SunkenPanel(this);
        panels_.push_back(panel);
        auto* inPanel = new QLabel(panel);
        inPanel->setObjectName(QStringLiteral("note%1").arg(i));
        inPanel->setTextFormat(Qt::PlainText);
        inPanel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        inPanel->setAttribute(Qt::WA_TransparentForMouseEvents);
        inPanel->hide();
        QLabel* ownPanel = SunkenPanel(this);
        ownPanel->hide();
        // Two entries per panel, inside note first: NoteOf relies on this order, so panel 1 has
        // entries 2 and 3.
        notes_.push_back({inPanel, {}, {}});
        notes_.push_back({ownPanel, {}, {}});
    }
    tail_.Label = SunkenPanel(this);
    tail_.Label->setObjectName(QStringLiteral("tail"));
    tail_.Label->hide();
}

// An index without a panel makes at() throw.
TStatusBar::TNote& TStatusBar::NoteOf(int index, TNotePlace place) {
    return notes_.at(static_cast<std::size_t>(index) * 2 + (place == TNotePlace::OwnPanel ? 1 : 0));
}

const TStatusBar::TNote& TStatusBar::NoteOf(int index, TNotePlace place) const {
    return notes_.at(static_cast<std::size_t>(index) * 2 + (place == TNotePlace::OwnPanel ? 1 : 0));
}

void TStatusBar::SetNote(int index, TNotePlace place, const QString& text, const QString& toolTip) {
    TNote& note = NoteOf(index, place);
    note.Text = text;
    // Without a tip of its own, a note shows its full text as the tip, so a shortened note can
    // still be read.
    note.ToolTip = toolTip.isEmpty() ? text : toolTip;
    // A note beside the panel takes width from it, so the bar is laid out again; an inside note
    // touches only its own panel, and PlaceInPanel decides whether it shows.
    if (place == TNotePlace::OwnPanel) {
        note.Label->setVisible(!text.isEmpty());
        Arrange();
    } else {
        PlaceInPanel(index);
    }
}

QString TStatusBar::Note(int index, TNotePlace place) const { return NoteOf(index, place).Text; }

// The text as drawn, perhaps shortened, where Note gives the whole text.
QString TStatusBar::NoteShown(int index, TNotePlace place) const {
    const QLabel* label = NoteOf(index, place).Label;
    return label->isHidden() ? QString() : label->text();
}

// isHidden() rather than !isVisible(), so the answer holds before the window is shown. The empty
// rectangle of a hidden label contains no point, which keeps it out of hit tests.
QRect TStatusBar::RectIn(const QWidget* bar, const TNote& note) {
    if (note.Label->isHidden()) return {};
    return QRect(note.Label->mapTo(bar, QPoint(0, 0)), note.Label->size());
}

QRect TStatusBar::NoteRect(int index, TNotePlace place) const { return RectIn(this, NoteOf(index, place)); }

void TStatusBar::SetTail(const QString& text, const QString& shortText, const QString& toolTip) {
    tail_.Text = text;
    tailShort_ = shortText;
    tail_.ToolTip = toolTip.isEmpty() ? text : toolTip;
    // Must come before Arrange, which skips a hidden tail.
    tail_.Label->setVisible(!text.isEmpty());
    Arrange();
}

QString TStatusBar::TailShown() const { return tail_.Label->isHidden() ? QString() : tail_.Label->text(); }

QRect TStatusBar::TailRect() const { return RectIn(this, tail_); }

QString TStatusBar::PanelText(int index) const { return panels_.at(index)->text(); }

void TStatusBar::SetPanelText(int index, const QString& text) {
    panels_.at(index)->setText(text);
    // A note in a panel of its own leaves the panel the room its text needs.
    if (!NoteOf(index, TNotePlace::OwnPanel).Label->isHidden())
        Arrange();
    else
        PlaceInPanel(index);
}

// Right-aligned in the room the panel's text leaves.
void TStatusBar::PlaceInPanel(int index) {
    QLabel* panel = panels_.at(index);
    const TNote& note = NoteOf(index, TNotePlace::InPanel);
    // With 200 pixels inside the frame and an indent of 2, inner is 196 wide; a text of 80 plus
    // the gap of 12 leaves the note 104.
    const QRect inner = panel->contentsRect().adjusted(panel->indent(), 0, -panel->indent(), 0);
    const int textWidth = panel->text().isEmpty() ? 0 : panel->fontMetrics().horizontalAdvance(panel->text()) + NoteGap;
    const int room = inner.width() - textWidth;
    // With no room the note is hidden but its text is kept, so it returns when the panel widens or
    // its text shrinks.
    if (note.Text.isEmpty() || room <= 0) {
        note.Label->hide();
        return;
    }
    const QString shown = note.Label->fontMetrics().elidedText(note.Text, Qt::ElideMiddle, room);
    const int width = std::min(room, note.Label->fontMetrics().horizontalAdvance(shown) + 1);
    note.Label->setText(shown);
    // QRect::right() is the last pixel inside, one less than left plus width, hence the + 1 to end
    // flush with the inner edge.
    note.Label->setGeometry(inner.right() + 1 - width, inner.top(), width, inner.height());
    note.Label->show();
}

QRect TStatusBar::PanelRect(int index) const { return panels_.at(index)->geometry(); }

// Gives -1 between panels, over the tail and over a note beside its panel, so panel hints and
// cursors do not apply there.
int TStatusBar::PanelAt(QPoint point) const {
    for (std::size_t i = 0; i < panels_.size(); ++i)
        if (panels_[i]->geometry().contains(point)) return static_cast<int>(i);
    return -1;
}

void TStatusBar::SetPanelHint(int index, const QString& toolTip, Qt::CursorShape cursor) {
    hints_.at(index) = {toolTip, cursor};
}

// The pointer leads into the bar's own notes and is null where there is none.
const TStatusBar::TNote* TStatusBar::NoteAt(QPoint point) const {
    for (const TNote& note : notes_)
        if (RectIn(this, note).contains(point)) return &note;
    return RectIn(this, tail_).contains(point) ? &tail_ : nullptr;
}

// A note wins over the panel around it, then the panel's hint, then the bar's own tip.
QString TStatusBar::ToolTipAt(QPoint point) const {
    if (const TNote* note = NoteAt(point)) return note->ToolTip;
    const int panel = PanelAt(point);
    if (panel >= 0 && !hints_[panel].ToolTip.isEmpty()) return hints_[panel].ToolTip;
    return toolTip();
}

// Follows the same order as ToolTipAt, so the area belongs to the tip being shown.
QRect TStatusBar::TipRect(QPoint point) const {
    if (const TNote* note = NoteAt(point)) return RectIn(this, *note);
    const int panel = PanelAt(point);
    return panel < 0 ? rect() : PanelRect(panel);
}

bool TStatusBar::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = ToolTipAt(help->pos());
    if (text.isEmpty())
        QToolTip::hideText();
    else  // hidden again once the mouse leaves the note or panel, whose text may differ
        QToolTip::showText(help->globalPos(), text, this, TipRect(help->pos()));
    // Handled here, so QWidget does not show the bar's own tip on top.
    return true;
}

void TStatusBar::mouseMoveEvent(QMouseEvent* event) {
    const int panel = PanelAt(event->position().toPoint());
    // A panel without a cursor of its own must reset it, or the last panel's cursor would stay.
    if (panel >= 0 && hints_[panel].Cursor)
        setCursor(*hints_[panel].Cursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void TStatusBar::mousePressEvent(QMouseEvent* event) {
    // Pressing another button while the left one is down also clears this, which cancels the
    // click.
    pressed_ = event->button() == Qt::LeftButton;
}

void TStatusBar::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs the left button pressed on the bar and released within it; dragging off before
    // release cancels it.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) emit Click();
}

void TStatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Arrange();
}

// A note in a sunken panel of its own, in the panel's room.
void TStatusBar::ElideToRoom(const TNote& note, const QString& fallback) {
    // Reads the label's current size, so the geometry must be set first.
    const int room = std::max(note.Label->contentsRect().width() - note.Label->indent() - 2, 0);
    const QFontMetrics metrics = note.Label->fontMetrics();
    // The fallback is used only when the full text is too wide, and is itself cut if it does not
    // fit either.
    const QString text = fallback.isEmpty() || metrics.horizontalAdvance(note.Text) <= room ? note.Text : fallback;
    note.Label->setText(metrics.elidedText(text, Qt::ElideRight, room));
}

void TStatusBar::Arrange() {
    int left = 0;
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        int width = widths_[i];
        const TNote& own = NoteOf(static_cast<int>(i), TNotePlace::OwnPanel);
        // std::clamp needs its lower bound not above the upper, so a panel with such a note needs
        // a share of at least 180.
        if (!own.Label->isHidden()) {
            // The panel as wide as its text, the note in the rest of its room.
            const int kept = std::clamp(panels_[i]->sizeHint().width() + 2 * PanelGap, NoteMinLeft, width / 2);
            // With a share of 300 and a size hint of 120, kept is 124: the note starts there, 174
            // wide, and the panel itself becomes 122 wide.
            own.Label->setGeometry(left + kept, PanelGap, width - kept - PanelGap, height() - PanelGap);
            ElideToRoom(own);
            width = kept;
        }
        panels_[i]->setGeometry(left, PanelGap, width - PanelGap, height() - PanelGap);
        // Runs after the panel has its new size, which the inside note is fitted to.
        PlaceInPanel(static_cast<int>(i));
        // Advances by the full share even when the panel was narrowed, so the panels after it
        // never move.
        left += widths_[i];
    }
    if (tail_.Label->isHidden()) return;
    // The tail gets what the shares leave, down to zero width in a narrow window.
    tail_.Label->setGeometry(left, PanelGap, std::max(width() - left - PanelGap, 0), height() - PanelGap);
    ElideToRoom(tail_, tailShort_);
}
