/*
 * Shows the given page in a text browser above a Close button, with the dialog as parent and so
 * owner of both widgets and the layout.
 */
#include "AboutDialog.h"

#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

TAboutDialog::TAboutDialog(const QUrl& page, QWidget* parent) : QDialog(parent), browser_(new QTextBrowser(this)) {
    setObjectName("AboutDialog");
    setWindowTitle(tr("About Gleanwright"));
    browser_->setOpenExternalLinks(true);  // links leave for the browser, if there is one
    browser_->setSource(page);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser_);
    layout->addWidget(buttons);
    resize(480, 360);
}
