// The Links menu's choices of which posts a run lists: "Only new posts" (the
// result file as the memory), the "Posts" choice (All, Originals only,
// Reblogs only) and the "Posts…" dialog's date range; each remembered.
#pragma once

#include <QObject>
#include <QString>

#include "Harvest.h"

class QAction;
class QActionGroup;
class QMenu;
class QWidget;

class TPostsMenu : public QObject {
    Q_OBJECT

public:
    explicit TPostsMenu(QWidget* parent);

    void AddTo(QMenu* menu) const;
    // Sets the run's OnlyNew and Posts as chosen.
    void Apply(gleanwright::THarvestOptions& options) const;
    // The choices on, as the status bar lists them.
    QStringList Labels() const;
    void SetEnabled(bool enabled);
    // The range as "YYYY-MM-DD" texts, empty for an open end; false (and
    // nothing changed) when either is no such day or they are the wrong way
    // round. Remembered, as the dialog's choice is.
    bool SetRange(const QString& since, const QString& until);

    QAction* OnlyNew;
    QAction* Range;  // "Posts…"

signals:
    void Changed();  // by the user

private:
    void ChooseRange();
    bool TakeRange(const QString& since, const QString& until);
    void Save() const;
    gleanwright::TPostKinds Kinds() const;
    QString RangeLabel() const;  // "Posts 2024-01-01 to …"; empty: no range

    QWidget* Window;
    QActionGroup* KindGroup;
    QString Since;
    QString Until;
};
