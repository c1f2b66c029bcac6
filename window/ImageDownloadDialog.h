// "Download images to folder…": the listed images saved into a folder the
// user picks, with a progress dialog whose button stops them. The window stays
// responsive; the downloads run on the image downloader's own thread.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "CookieJar.h"
#include "ImageDownloader.h"

class QMessageBox;
class QWidget;

namespace gleanwright {

struct TImageDownloadOutcome {
    bool Ran = false;        // false: no folder chosen, or it could not be made (Error)
    bool Stopped = false;    // the user stopped the downloads
    TImageTotals Totals;
    QStringList Failures;    // the cause of each image not saved
    QString Error;
};

// What a download came to, for the user: the error that stopped it, or the
// counts and the first causes of failure.
QString OutcomeText(const TImageDownloadOutcome& outcome);

// The box that shows the outcome, not yet shown: with failures, every cause
// in its details and a button that copies them all, one a line.
QMessageBox* OutcomeBox(const TImageDownloadOutcome& outcome, QWidget* parent);

// Asks for the folder with a folder dialog, unless folder is given (the
// tests, or a front end that knows it already); jobs: images at once;
// cookies: the user's, sent where they belong.
TImageDownloadOutcome DownloadImagesToFolder(QWidget* parent, const QStringList& links, int jobs = 4,
                                             const QString& folder = {},
                                             std::shared_ptr<const TCookieJar> cookies = nullptr);

}  // namespace gleanwright
