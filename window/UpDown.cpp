/*
 * Keeps one number inside a range and mirrors it as digits into an optional edit. Arrow clicks,
 * the spinner's own Up and Down keys and the same keys caught in the edit meet in Step, which
 * picks the starting number and passes the result to SetPosition, where it is clamped, stored and
 * written to the edit.
 */
#include "UpDown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>
#include <optional>

#include "RunInputs.h"

namespace {

QToolButton* MakeArrow(QWidget* parent, Qt::ArrowType arrow) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);  // the spinner itself is the tab stop
    return button;
}

}  // namespace

TUpDown::TUpDown(QWidget* parent)
    : QWidget(parent), up_(MakeArrow(this, Qt::UpArrow)), down_(MakeArrow(this, Qt::DownArrow)) {
    setFocusPolicy(Qt::TabFocus);
    connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

// A maximum below the minimum is raised to it, so SetRange(5, 2) gives 5 to 5; std::clamp in
// SetPosition requires min_ <= max_.
void TUpDown::SetRange(int min, int max) {
    min_ = min;
    max_ = std::max(min, max);
    SetPosition(position_);
}

void TUpDown::SetPosition(int position) {
    position_ = std::clamp(position, min_, max_);
    if (associate_) associate_->setText(QString::number(position_));
}

void TUpDown::SetAssociate(QLineEdit* edit) {
    if (associate_) associate_->removeEventFilter(this);
    associate_ = edit;
    if (associate_) {
        associate_->installEventFilter(this);
        SetPosition(position_);
    }
}

void TUpDown::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    up_->setEnabled(!readOnly);
    down_->setEnabled(!readOnly);
}

void TUpDown::Step(int delta) {
    if (readOnly_) return;
    int from = position_;
    if (associate_) {
        // The count as a run reads it.
        const std::optional<int> typed = gleanwright::ReadPageCount(associate_->text().trimmed().toStdString());
        // With a range of 1 to 100, a 500 read from the edit starts at 100: a step up stays there,
        // a step down gives 99. Without a readable number the step starts from position_.
        if (typed) from = std::clamp(*typed, min_, max_);
    }
    // from lies in [min_, max_], so the step cannot overflow.
    SetPosition(delta > 0 ? (from < max_ ? from + 1 : from) : (from > min_ ? from - 1 : from));
}

void TUpDown::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up: Step(+1); break;
    case Qt::Key_Down: Step(-1); break;
    default: QWidget::keyPressEvent(event); return;
    }
}

void TUpDown::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int upper = height() / 2;
    up_->setGeometry(0, 0, width(), upper);
    // The lower arrow takes the odd pixel: a height of 25 splits into 12 and 13.
    down_->setGeometry(0, upper, width(), height() - upper);
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == associate_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? +1 : -1);
            // The key stops here and never reaches the edit, even when Step does nothing because
            // the spinner is read-only.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
