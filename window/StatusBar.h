// A status bar of fixed-width text panels along the window's bottom edge. A
// click anywhere on it is reported as one Click signal.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <initializer_list>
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

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<int> widths_;
    std::vector<QLabel*> panels_;
    bool pressed_ = false;
};
