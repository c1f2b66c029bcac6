/*
 * Keeps the choice of which posts to list in checkable actions and two day texts, and mirrors it
 * in the user's settings. The constructor restores the stored state before it connects OnlyNew, so
 * restoring announces nothing. After that a change is first saved and then announced with Changed,
 * and Apply translates the current state into harvest options when asked. Every date range,
 * whether stored, passed to SetRange or typed in the dialog, goes through TakeRange, which alone
 * writes Since and Until.
 */
#include "PostsMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>

namespace {

using gleanwright::TPostKinds;

constexpr char OnlyNewKey[] = "OnlyNewPosts";
constexpr char KindsKey[] = "Posts";  // all, originals or reblogs
constexpr char SinceKey[] = "PostsSince";
constexpr char UntilKey[] = "PostsUntil";

// The stored word is kept apart from the menu text, so a label can be reworded without losing
// saved choices. The constructor's fallback needs All to stay first.
constexpr struct {
    TPostKinds Kinds;
    const char* Text;
    const char* Stored;
} KindChoices[] = {
    {TPostKinds::All, "All", "all"},
    {TPostKinds::Originals, "Originals only", "originals"},
    {TPostKinds::Reblogs, "Reblogs only", "reblogs"},
};

// Names the organization and application outright, so the settings do not depend on what
// QCoreApplication was given.
QSettings Store() { return QSettings(QSettings::UserScope, QStringLiteral("gleanwright"), QStringLiteral("gleanwright")); }

// No value means either an empty text or one that is no day; a caller that must tell them apart
// has to look at the text, as TakeRange does.
std::optional<std::int64_t> DayOf(const QString& text) {
    return text.isEmpty() ? std::nullopt : gleanwright::ReadDay(text.trimmed().toStdString());
}

}  // namespace

TPostsMenu::TPostsMenu(QWidget* parent)
    : QObject(parent),
      OnlyNew(new QAction(QStringLiteral("Only new posts"), this)),
      Range(new QAction(QStringLiteral("Posts…"), this)),
      Window(parent),
      KindGroup(new QActionGroup(this)) {
    const QSettings store = Store();
    OnlyNew->setCheckable(true);
    OnlyNew->setChecked(store.value(OnlyNewKey, false).toBool());
    const QString stored = store.value(KindsKey, QStringLiteral("all")).toString();
    for (const auto& choice : KindChoices) {
        QAction* action = KindGroup->addAction(QString::fromUtf8(choice.Text));
        action->setCheckable(true);
        action->setData(static_cast<int>(choice.Kinds));
        // All is checked first, as nothing is checked yet, and stays so if the stored word is
        // unknown. For "reblogs", All is checked, Originals is not, then Reblogs is checked and
        // the exclusive group unchecks All.
        action->setChecked(stored == QLatin1String(choice.Stored) || (choice.Kinds == TPostKinds::All && !KindGroup->checkedAction()));
        // Listens to triggered, not toggled: switching kinds toggles two actions but triggers one,
        // and setChecked triggers none.
        connect(action, &QAction::triggered, this, [this] {
            Save();
            emit Changed();
        });
    }
    // A stored range that no longer reads is dropped for an open one; the second call also sets
    // the menu text.
    if (!TakeRange(store.value(SinceKey).toString(), store.value(UntilKey).toString())) TakeRange({}, {});
    connect(OnlyNew, &QAction::toggled, this, [this] {
        Save();
        emit Changed();
    });
    connect(Range, &QAction::triggered, this, &TPostsMenu::ChooseRange);
}

// The actions remain owned by this object and its group; the menu only shows them.
void TPostsMenu::AddTo(QMenu* menu) const {
    menu->addAction(OnlyNew);
    QMenu* posts = menu->addMenu(QStringLiteral("Posts"));
    posts->addActions(KindGroup->actions());
    menu->addAction(Range);
}

TPostKinds TPostsMenu::Kinds() const {
    const QAction* checked = KindGroup->checkedAction();
    return checked ? static_cast<TPostKinds>(checked->data().toInt()) : TPostKinds::All;
}

void TPostsMenu::Apply(gleanwright::THarvestOptions& options) const {
    options.OnlyNew = OnlyNew->isChecked();
    options.Posts.Kinds = Kinds();
    options.Posts.From = DayOf(Since);
    const std::optional<std::int64_t> until = DayOf(Until);
    // Until names a whole day, so a day's seconds are added: with 2024-01-31, Before is the start
    // of 2024-02-01. An empty end leaves the bound unset.
    options.Posts.Before = until ? std::optional(*until + gleanwright::SecondsPerDay) : std::nullopt;
}

QStringList TPostsMenu::Labels() const {
    QStringList labels;
    if (OnlyNew->isChecked()) labels << OnlyNew->text();
    // checkedAction() cannot be null here, because Kinds() answers All when nothing is checked.
    if (Kinds() != TPostKinds::All) labels << KindGroup->checkedAction()->text();
    if (const QString range = RangeLabel(); !range.isEmpty()) labels << range;
    return labels;
}

QString TPostsMenu::RangeLabel() const {
    if (Since.isEmpty() && Until.isEmpty()) return {};
    return QStringLiteral("Posts %1 to %2").arg(Since.isEmpty() ? "…" : Since, Until.isEmpty() ? "…" : Until);
}

void TPostsMenu::SetEnabled(bool enabled) {
    OnlyNew->setEnabled(enabled);
    KindGroup->setEnabled(enabled);
    Range->setEnabled(enabled);
}

// Saves before it signals, so a slot that reads the settings finds the new range.
bool TPostsMenu::SetRange(const QString& since, const QString& until) {
    if (!TakeRange(since, until)) return false;
    Save();
    emit Changed();
    return true;
}

// Checks both ends before it writes either, so a refused range leaves the old one whole. It
// neither saves nor signals; that is left to the callers.
bool TPostsMenu::TakeRange(const QString& since, const QString& until) {
    const std::optional<std::int64_t> from = DayOf(since), to = DayOf(until);
    // A text that is not blank but gives no day is refused, while a blank one is an open end.
    // Equal days pass and mean that single day.
    if ((!since.trimmed().isEmpty() && !from) || (!until.trimmed().isEmpty() && !to) || (from && to && *from > *to))
        return false;
    Since = since.trimmed();
    Until = until.trimmed();
    const QString range = RangeLabel();
    Range->setText(range.isEmpty() ? QStringLiteral("Posts…") : QStringLiteral("Posts… (%1)").arg(range));
    return true;
}

// Two day fields, each empty for an open end; asked again until both read.
void TPostsMenu::ChooseRange() {
    QDialog dialog(Window);
    dialog.setWindowTitle(QStringLiteral("Posts"));
    auto* since = new QLineEdit(Since, &dialog);
    auto* until = new QLineEdit(Until, &dialog);
    for (QLineEdit* field : {since, until}) field->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    auto* layout = new QFormLayout(&dialog);
    layout->addRow(QStringLiteral("&Since (UTC):"), since);
    layout->addRow(QStringLiteral("&Until (UTC):"), until);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addRow(buttons);
    // The dialog closes only once TakeRange has accepted the texts; otherwise it stays open with
    // what was typed.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (TakeRange(since->text(), until->text())) return dialog.accept();
        QMessageBox::warning(&dialog, QStringLiteral("Posts"),
                             QStringLiteral("Give each day as YYYY-MM-DD (or leave it empty), the first not after "
                                            "the last."));
    });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Since and Until were already set by the accept handler, so only saving and signalling
    // remain. Cancel leaves them as they were.
    if (dialog.exec() != QDialog::Accepted) return;
    Save();
    emit Changed();
}

void TPostsMenu::Save() const {
    QSettings store = Store();
    store.setValue(OnlyNewKey, OnlyNew->isChecked());
    // Finds the stored word for the checked kind.
    for (const auto& choice : KindChoices)
        if (choice.Kinds == Kinds()) store.setValue(KindsKey, QString::fromUtf8(choice.Stored));
    store.setValue(SinceKey, Since);
    store.setValue(UntilKey, Until);
}
