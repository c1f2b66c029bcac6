/*
 * Holds one exclusive group of checkable actions, built from a table, each carrying its
 * TSourceChoice as an integer in its data. The group is the only record of the choice: Choice
 * reads it back from the checked action, and menus made by NewMenu share the same actions and so
 * agree. The constructor ends by checking Automatic.
 */
#include "ReadThrough.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

using gleanwright::TSourceChoice;

constexpr struct {
    TSourceChoice Choice;
    const char* Text;
} Choices[] = {
    {TSourceChoice::ThemePages, "Theme pages"},
    {TSourceChoice::ReadApi, "Tumblr's read API"},
    {TSourceChoice::WebApp, "Tumblr's web app"},
    {TSourceChoice::Automatic, "Automatic"},
};

}  // namespace

TReadThrough::TReadThrough(QObject* parent) : QObject(parent), Group(new QActionGroup(this)) {
    Group->setExclusive(true);
    for (const auto& choice : Choices) {
        QAction* action = Group->addAction(QString::fromUtf8(choice.Text));
        action->setCheckable(true);
        action->setData(static_cast<int>(choice.Choice));
        // triggered comes from the user's pick and not from setChecked, which keeps SetChoice
        // silent.
        connect(action, &QAction::triggered, this, [this, value = choice.Choice] { emit Chosen(value); });
    }
    SetChoice(TSourceChoice::Automatic);
}

QMenu* TReadThrough::NewMenu(QWidget* parent) const {
    auto* menu = new QMenu(QStringLiteral("Read through"), parent);
    menu->addActions(Group->actions());
    return menu;
}

// Gives nullptr for a value the table lacks. SetChoice uses the result unchecked, so a new
// TSourceChoice value needs a row in Choices before it is set.
QAction* TReadThrough::Action(TSourceChoice choice) const {
    for (QAction* action : Group->actions())
        if (action->data().toInt() == static_cast<int>(choice)) return action;
    return nullptr;
}

TSourceChoice TReadThrough::Choice() const {
    const QAction* checked = Group->checkedAction();
    return checked ? static_cast<TSourceChoice>(checked->data().toInt()) : TSourceChoice::Automatic;
}

void TReadThrough::SetChoice(TSourceChoice choice) { Action(choice)->setChecked(true); }

void TReadThrough::SetEnabled(bool enabled) { Group->setEnabled(enabled); }
