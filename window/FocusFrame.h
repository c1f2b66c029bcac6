// A frame drawn around whichever control of a window has the keyboard focus,
// so that a keyboard user sees where typing and Space go whatever the style
// draws (some draw nothing on a button, a spinner or a list).
#pragma once

#include <QPointer>
#include <QWidget>

class TFocusFrame : public QWidget {
    Q_OBJECT
public:
    // Follows the focus among window's descendants; hidden elsewhere.
    explicit TFocusFrame(QWidget* window);

    // The control framed now, or null.
    QWidget* Framed() const { return framed_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow(QWidget* focused);
    void Place();

    QWidget* window_;
    QPointer<QWidget> framed_;
};
