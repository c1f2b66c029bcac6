// A status bar of fixed-width text panels along the window's bottom edge. A
// click anywhere on it is reported as one Click signal. A panel may have a
// tooltip and a mouse cursor of its own; elsewhere the bar's own apply. A
// panel may also hold notes beside its text, each with a tooltip of its own:
// one at the panel's right end, inside it (where the result file went), and
// one in a sunken panel of its own in the rest of the panel's room (what
// another mode would find). The room the panels leave at the bar's right end
// may hold one more sunken panel, the tail, shown only while it has text.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <initializer_list>
#include <optional>
#include <vector>

class QLabel;

class TStatusBar : public QWidget {
    Q_OBJECT
public:
    // Where a note shows beside its panel's text.
    enum class TNotePlace {
        // At the panel's right end, inside its frame, cut in its middle ("…")
        // when longer than the room the text leaves.
        InPanel,
        // In a sunken panel of its own after the panel, which then keeps only
        // the room its text needs; cut at its end.
        OwnPanel,
    };

    // The panels' widths, left to right.
    TStatusBar(std::initializer_list<int> panelWidths, QWidget* parent = nullptr);

    int PanelCount() const { return static_cast<int>(panels_.size()); }
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);
    QRect PanelRect(int index) const;  // in the bar's coordinates
    int PanelAt(QPoint point) const;   // -1 between or beside the panels

    void SetPanelHint(int index, const QString& toolTip, Qt::CursorShape cursor);
    // Empty text: no note, and the panel as laid out. An empty toolTip: the
    // note's whole text.
    void SetNote(int index, TNotePlace place, const QString& text, const QString& toolTip = {});
    QString Note(int index, TNotePlace place) const;       // as set, whole
    QString NoteShown(int index, TNotePlace place) const;  // as it fits
    QRect NoteRect(int index, TNotePlace place) const;     // in the bar's coordinates; empty when none
    QString ToolTipAt(QPoint point) const;  // a note's or the tail's, the panel's, else the bar's

    // Empty text: no tail, the bar as laid out. Where the text does not fit
    // its room, the short text stands in (cut at its end should it not fit
    // either); an empty toolTip: the tail's whole text.
    void SetTail(const QString& text, const QString& shortText = {}, const QString& toolTip = {});
    QString Tail() const { return tail_.Text; }  // as set, whole
    QString TailShown() const;                   // as it fits
    QRect TailRect() const;                      // in the bar's coordinates; empty when none

signals:
    void Click();

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TNote {
        QLabel* Label = nullptr;
        QString Text;
        QString ToolTip;
    };
    TNote& NoteOf(int index, TNotePlace place);
    const TNote& NoteOf(int index, TNotePlace place) const;
    void Arrange();
    // Its text, else the fallback where that is cut, cut at its end.
    static void ElideToRoom(const TNote& note, const QString& fallback = {});
    void PlaceInPanel(int index);
    const TNote* NoteAt(QPoint point) const;  // the tail too
    static QRect RectIn(const QWidget* bar, const TNote& note);  // empty when hidden
    QRect TipRect(QPoint point) const;  // where the tooltip at point holds

    std::vector<int> widths_;
    std::vector<QLabel*> panels_;
    struct THint {
        QString ToolTip;
        std::optional<Qt::CursorShape> Cursor;
    };
    std::vector<THint> hints_;
    std::vector<TNote> notes_;  // two per panel, in TNotePlace's order
    TNote tail_;
    QString tailShort_;
    bool pressed_ = false;
};
