// An up-down spinner bound to a one-line edit: two small arrow buttons whose
// position, kept between a minimum and a maximum, is written into the edit as
// plain digits. Qt's spin box joins edit and arrows in one control; the window
// needs them as two controls with their own places and tab stops.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);

    void SetRange(int min, int max);
    int Min() const { return min_; }
    int Max() const { return max_; }

    int Position() const { return position_; }
    void SetPosition(int position);  // clamped into the range; writes the edit

    // The edit that shows the position. Up and Down typed in it step the spinner.
    void SetAssociate(QLineEdit* edit);
    QLineEdit* Associate() const { return associate_; }

    // One step up (+1) or down (-1), from the number typed in the edit when it
    // holds one, as a user who typed a value and then clicks an arrow expects.
    void Step(int delta);

    // Read-only: the arrows are greyed and neither they nor the keys step.
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return readOnly_; }

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* up_;
    QToolButton* down_;
    QLineEdit* associate_ = nullptr;
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    bool readOnly_ = false;
};
