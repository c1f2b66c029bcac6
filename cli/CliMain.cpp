// gleanwright-cli BLOG [PAGES|all]: the harvest run without a window, for scripts,
// cron and machines without a display.
#include <unistd.h>

#include <csignal>
#include <exception>
#include <optional>

#include "CliImages.h"
#include "CliOptions.h"
#include "CliView.h"
#include "Harvest.h"
#include "Signals.h"

namespace {

constexpr int ExitFailedPage = 1;
constexpr int ExitBySignal = 128;  // plus the signal's number, as the shell reports it

}  // namespace

int main(int argc, char** argv) {
    using namespace gleanwright;

    TCliParse parse = ReadCliOptions(argc, argv);
    if (!parse.Settings) return parse.ExitStatus;
    const TCliSettings& settings = *parse.Settings;
    THarvestOptions& options = parse.Settings->Harvest;

    InstallStopSignals();
    options.Stop = &StopRequested();
    TCliOutput output;
    output.ErrTerminal = isatty(STDERR_FILENO) != 0;
    output.OutTerminal = isatty(STDOUT_FILENO) != 0;
    output.Quiet = settings.Quiet;
    output.ListOnStdout = settings.ListOnStdout;
    output.MayUpgrade = options.MayUpgrade();
    TCliView view(settings.Blog, settings.Pages, output);
    std::optional<TCliImages> images;
    int status = 0;
    try {
        if (!settings.ImageFolder.empty())
            view.DownloadImagesWith(images.emplace(settings.ImageFolder, options.Jobs, settings.Pages, view.Line(),
                                                   settings.Quiet, &StopRequested(), options.PageTimeoutSeconds,
                                                   options.Cookies));
        HarvestPages(view, options);
    } catch (const THarvestStopped& e) {
        status = ExitBySignal + StopSignal();
        // A closed output pipe ends the run without a word: the reader has
        // what it wanted.
        if (StopSignal() != SIGPIPE) view.PrintError(e.what());
    } catch (const std::exception& e) {
        status = ExitFailedPage;
        view.PrintError(e.what());
    }
    // The images found before a failed page are still saved; a stop signal
    // stops them too, and those count as stopped, not failed.
    if (images && !images->Finish() && status == 0) status = ExitFailedPage;
    view.Finish();
    // A stop that came after the last page still says the run was stopped.
    if (status == 0 && StopSignal() != 0) status = ExitBySignal + StopSignal();
    return status;
}
