// A status bar of fixed-width text panels along the window's bottom edge. A
// click anywhere on it is reported as one Click signal. A panel may have a
// tooltip and a mouse cursor of its own; elsewhere the bar's own apply. A
// panel may also hold a note at its right end, beside its text, with a
// tooltip of its own (where the result file went).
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
    // The panels' widths, left to right.
    TStatusBar(std::initializer_list<int> panelWidths, QWidget* parent = nullptr);

    int PanelCount() const { return static_cast<int>(panels_.size()); }
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);
    QRect PanelRect(int index) const;  // in the bar's coordinates
    int PanelAt(QPoint point) const;   // -1 between or beside the panels

    void SetPanelHint(int index, const QString& toolTip, Qt::CursorShape cursor);
    // Empty text: no note. A note longer than the room beside the panel's
    // text is cut in its middle ("…").
    void SetPanelNote(int index, const QString& text, const QString& toolTip);
    QString PanelNote(int index) const;       // as set, whole
    QString PanelNoteShown(int index) const;  // as it fits
    QRect PanelNoteRect(int index) const;     // in the bar's coordinates; empty when none

    // The middle panel: a note between the first panel's text and the second
    // panel, cut to fit with the whole text as its tooltip. While it shows,
    // the first panel keeps only the room its own text needs; an empty note
    // hides it, and the panels are as laid out again.
    void SetNote(const QString& text);
    QString Note() const;
    QRect NoteRect() const;  // empty while hidden
    QString ToolTipAt(QPoint point) const;  // the panel's, else the bar's

signals:
    void Click();

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Arrange();

    std::vector<int> widths_;
    void PlaceNote(int index);
    QRect TipRect(QPoint point) const;  // where the tooltip at point holds

    QLabel* note_;
    QString noteText_;
    std::vector<QLabel*> panels_;
    struct THint {
        QString ToolTip;
        std::optional<Qt::CursorShape> Cursor;
    };
    std::vector<THint> hints_;
    std::vector<QLabel*> notes_;  // one per panel, inside it
    std::vector<QString> noteTexts_;
    bool pressed_ = false;
};
