#include "FolderChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace gleanwright {

namespace {

class TFolderDialog : public QFileDialog {
public:
    TFolderDialog(QWidget* parent, const QString& caption, const QString& start)
        : QFileDialog(parent, caption, start) {
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly);
        setOption(QFileDialog::ReadOnly, false);  // keeps its "Create New Folder" button
    }

    // A typed name of a folder inside an existing one: made first, so the
    // dialog takes it. A dialog of the desktop's own makes folders itself.
    void accept() override {
        const QStringList chosen = selectedFiles();
        if (chosen.size() == 1) {
            const QFileInfo folder(chosen.first());
            if (!folder.exists() && folder.dir().exists()) folder.dir().mkdir(folder.fileName());
        }
        QFileDialog::accept();
    }
};

}  // namespace

QString ChooseFolder(QWidget* parent, const QString& caption, const QString& start) {
    TFolderDialog dialog(parent, caption, start);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

}  // namespace gleanwright
