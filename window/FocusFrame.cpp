/*
 * An overlay widget follows the application's focus changes: it becomes a sibling of the focused
 * control, copies its geometry and paints an outline over it. An event filter on that control
 * keeps the two aligned until the focus moves on.
 */
#include "FocusFrame.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace {
constexpr int FrameWidth = 2;  // inside the control's edge, so neighbours keep their look
}

TFocusFrame::TFocusFrame(QWidget* window) : QWidget(window), window_(window) {
    setObjectName("focusFrame");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { Follow(now); });
}

void TFocusFrame::Follow(QWidget* focused) {
    // framed_ is a QPointer, so it reads as null if the old control has been deleted meanwhile.
    if (framed_) framed_->removeEventFilter(this);
    framed_ = focused && focused != window_ && window_->isAncestorOf(focused) ? focused : nullptr;
    if (!framed_) {
        hide();
        return;
    }
    // Moves and resizes of the control move the frame too.
    framed_->installEventFilter(this);
    // Sharing the control's parent puts both geometries in the same coordinates; setParent also
    // hides the frame, so show() must follow.
    setParent(framed_->parentWidget());
    Place();
    show();
    raise();
}

void TFocusFrame::Place() {
    if (framed_) setGeometry(framed_->geometry());
}

bool TFocusFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == framed_) {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) Place();
        if (event->type() == QEvent::Hide) hide();
    }
    return QWidget::eventFilter(watched, event);
}

void TFocusFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Active, QPalette::Highlight), FrameWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    // The pen straddles its path, so a 100 by 30 frame is drawn from (1, 1) to (99, 29) to keep
    // both pixels inside.
    painter.drawRect(QRectF(rect()).adjusted(FrameWidth / 2.0, FrameWidth / 2.0, -FrameWidth / 2.0, -FrameWidth / 2.0));
}
