#include "HarvestRun.h"

#include <exception>

namespace {

// The core's view of the window, on the run's thread: the inputs as they were
// at the start, and every step handed on as a signal of the run.
class TSignallingView : public gleanwright::THarvestView {
public:
    TSignallingView(THarvestRun& run, const std::string& blogName, const std::string& pageCount)
        : run_(run), blogName_(blogName), pageCount_(pageCount) {}

    std::string BlogNameText() override { return blogName_; }
    std::string PageCountText() override { return pageCount_; }
    void AddLink(std::string_view link) override { emit run_.LinkAdded(ToQString(link)); }
    void ReplaceLink(int index, std::string_view link) override { emit run_.LinkReplaced(index, ToQString(link)); }
    void ShowCount(int count) override { emit run_.CountShown(count); }
    void ShowPageText(std::string_view text) override { emit run_.PageTextShown(ToQString(text)); }
    void PageStarted(int page, int pages) override { emit run_.PageStarted(page, pages); }
    void ShowWait(int seconds, std::string_view reason) override { emit run_.WaitStarted(seconds, ToQString(reason)); }
    void ShowNote(std::string_view note) override { emit run_.NoteShown(ToQString(note)); }

private:
    THarvestRun& run_;
    const std::string& blogName_;
    const std::string& pageCount_;
};

}  // namespace

THarvestRun::THarvestRun(std::string blogName, std::string pageCount, gleanwright::THarvestOptions options,
                         QObject* parent)
    : QObject(parent), blogName_(std::move(blogName)), pageCount_(std::move(pageCount)), options_(std::move(options)) {
    options_.Cancel = &cancel_;
}

THarvestRun::~THarvestRun() {
    Stop();
    Join();
}

void THarvestRun::Start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void THarvestRun::Stop() { cancel_.store(true); }

void THarvestRun::Join() {
    if (thread_.joinable()) thread_.join();
}

void THarvestRun::Run() {
    TSignallingView view(*this, blogName_, pageCount_);
    TEnd end = TEnd::Done;
    QString message;
    try {
        gleanwright::HarvestPages(view, options_);
    } catch (const gleanwright::THarvestStopped& stopped) {
        end = TEnd::Stopped;
        message = QString::fromUtf8(stopped.what());
    } catch (const std::exception& error) {
        end = TEnd::Failed;
        message = QString::fromUtf8(error.what());
    } catch (...) {
        end = TEnd::Failed;
        message = QStringLiteral("Unknown error");
    }
    emit Ended(end, message);
}
