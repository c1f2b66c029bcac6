// The Links menu's "Read through" choice: the blog's theme pages, Tumblr's
// read API, Tumblr's web app, or Automatic (theme pages, and in media mode
// the API or the web app where the blog needs them); one at a time.
#pragma once

#include <QObject>

#include "SourceChoice.h"

class QAction;
class QActionGroup;
class QMenu;
class QWidget;

class TReadThrough : public QObject {
    Q_OBJECT

public:
    explicit TReadThrough(QObject* parent);

    // The "Read through" submenu over the choices; parent owns it.
    QMenu* NewMenu(QWidget* parent) const;
    QAction* Action(gleanwright::TSourceChoice choice) const;
    gleanwright::TSourceChoice Choice() const;
    // Checks the choice without telling anyone (as when restoring it).
    void SetChoice(gleanwright::TSourceChoice choice);
    void SetEnabled(bool enabled);

signals:
    void Chosen(gleanwright::TSourceChoice choice);  // by the user

private:
    QActionGroup* Group;
};
