// The about page in a small window of the program's own, for a desktop that
// has nothing to open it with.
#pragma once

#include <QDialog>

class QTextBrowser;
class QUrl;

class TAboutDialog : public QDialog {
    Q_OBJECT
public:
    TAboutDialog(const QUrl& page, QWidget* parent = nullptr);
    QTextBrowser* Browser() const { return browser_; }

private:
    QTextBrowser* browser_;
};
