/*
 * Runs one batch of image downloads behind a modal progress dialog and words the result for the
 * user. DownloadImagesToFolder settles the folder, queues the links, then spins a local event loop
 * in which a timer polls the downloader's totals until each found image is accounted for. The Stop
 * button only raises an atomic flag that the downloader holds by pointer; failure causes come back
 * through a callback under a mutex. The TImageDownloadOutcome it returns is what OutcomeText and
 * OutcomeBox turn into text and a message box.
 */
#include "ImageDownloadDialog.h"

#include "FolderChooser.h"

#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace gleanwright {

namespace {

constexpr int RefreshMilliseconds = 100;

// Images settled one way or another. Stopped ones count too, so the wait also ends after the user
// stops the run.
int Finished(const TImageTotals& totals) { return totals.Saved + totals.Skipped + totals.Failed + totals.Stopped; }

// Images already in the folder count as saved here: 3 saved and 2 skipped of 10 found reads "5 of
// 10 images saved". Megabytes are decimal, so 2500000 bytes show as 2.5.
QString ProgressText(const TImageTotals& totals) {
    return QString("%1 of %2 images saved, %3 failed, %4 MB")
        .arg(totals.Saved + totals.Skipped)
        .arg(totals.Found)
        .arg(totals.Failed)
        .arg(double(totals.Bytes) / 1e6, 0, 'f', 1);
}

}  // namespace

QString OutcomeText(const TImageDownloadOutcome& outcome) {
    // Error is empty when the user chose no folder, and so is the text then.
    if (!outcome.Ran) return outcome.Error;
    const TImageTotals& totals = outcome.Totals;
    QString text =
        QString("%1 saved, %2 already in the folder, %3 failed.").arg(totals.Saved).arg(totals.Skipped).arg(totals.Failed);
    if (outcome.Stopped) text += QString(" Stopped: %1 not finished.").arg(totals.Stopped);
    // The first causes; a long list would only make the box taller than the screen.
    constexpr qsizetype ShownFailures = 10;
    // first() must not be asked for more entries than the list has, hence the min.
    if (!outcome.Failures.isEmpty())
        text += "\n\n" + outcome.Failures.first(std::min(ShownFailures, outcome.Failures.size())).join('\n');
    // With 13 failures, ten are listed and this line says "… and 3 more".
    if (outcome.Failures.size() > ShownFailures)
        text += QString("\n… and %1 more").arg(outcome.Failures.size() - ShownFailures);
    return text;
}

QMessageBox* OutcomeBox(const TImageDownloadOutcome& outcome, QWidget* parent) {
    const bool bad = !outcome.Ran || outcome.Totals.Failed > 0;
    auto* box = new QMessageBox(bad ? QMessageBox::Warning : QMessageBox::Information, "Download images",
                                OutcomeText(outcome), QMessageBox::Ok, parent);
    if (outcome.Failures.isEmpty()) return box;
    const QString failures = outcome.Failures.join('\n');
    box->setDetailedText(failures);
    QPushButton* copy = box->addButton("Copy failures", QMessageBox::ActionRole);
    // The lambda keeps its own copy of the text, since the box may outlive the outcome it was made
    // from.
    QObject::connect(copy, &QPushButton::clicked, box, [failures] { QGuiApplication::clipboard()->setText(failures); });
    box->setDefaultButton(QMessageBox::Ok);
    // With more than one button and none in a reject role, Qt finds no escape button by itself,
    // and the Escape key would do nothing.
    box->setEscapeButton(QMessageBox::Ok);
    return box;
}

TImageDownloadOutcome DownloadImagesToFolder(QWidget* parent, const QStringList& links, int jobs,
                                             const QString& folder, std::shared_ptr<const TCookieJar> cookies) {
    TImageDownloadOutcome outcome;
    const QString chosen = folder.isEmpty() ? ChooseFolder(parent, "Download images to folder", QDir::homePath()) : folder;
    if (chosen.isEmpty()) return outcome;

    // The downloader gets the address of stop, and its callback refers to failuresLock and
    // outcome, so all three are declared outside the try block and outlive it.
    std::atomic<bool> stop{false};
    std::mutex failuresLock;
    TImageDownloadOptions options;
    options.Folder = chosen.toStdString();
    options.Jobs = jobs;
    options.Stop = &stop;
    options.Transfer.Cookies = std::move(cookies);
    try {
        TImageDownloader downloader(options, [&](const TImageEvent& event) {
            if (event.Kind != TImageEvent::TKind::Failed) return;
            std::lock_guard<std::mutex> guard(failuresLock);
            outcome.Failures << QString::fromStdString(event.Cause);
        });
        // The links are queued before the dialog is built, so that Found can serve as its maximum.
        for (const QString& link : links) downloader.Add(link.toStdString());

        // The button keeps the dialog's usual caption.
        QProgressDialog progress("Downloading images…", "Stop", 0, downloader.Totals().Found, parent);
        progress.setWindowTitle("Download images");
        progress.setWindowModality(Qt::WindowModal);
        // Shows the dialog at once; by default Qt holds it back for a few seconds.
        progress.setMinimumDuration(0);
        QEventLoop loop;
        QTimer refresh;
        QObject::connect(&refresh, &QTimer::timeout, [&] {
            // The loop goes on after Stop until the remaining images are counted. The flag is
            // never cleared, so a later reset of the dialog cannot undo the request.
            if (progress.wasCanceled()) stop = true;
            const TImageTotals totals = downloader.Totals();
            progress.setValue(Finished(totals));
            progress.setLabelText(ProgressText(totals));
            if (Finished(totals) >= totals.Found) loop.quit();
        });
        refresh.start(RefreshMilliseconds);
        // Skips the loop when nothing is left to wait for, as when no images were found.
        if (Finished(downloader.Totals()) < downloader.Totals().Found) loop.exec();
        outcome.Totals = downloader.Finish();
    } catch (const THarvestError& e) {
        // Ran stays false here, which makes OutcomeText show this error instead of counts.
        outcome.Error = QString::fromStdString(e.what());
        return outcome;
    }
    outcome.Ran = true;
    outcome.Stopped = stop;
    return outcome;
}

}  // namespace gleanwright
