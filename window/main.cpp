// Gleanwright's desktop program: the application object, Form1, the loop.
#include "Harvest.h"
#include "Unit1.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include <csignal>
#include <cstdlib>
#include <vector>

namespace {

void SetIdentity() {
    QCoreApplication::setApplicationName(QString::fromUtf8(gleanwright::AppName.data(), gleanwright::AppName.size()));
    QCoreApplication::setApplicationVersion(
        QString::fromUtf8(gleanwright::AppVersion.data(), gleanwright::AppVersion.size()));
}

void DeclareOptions(QCommandLineParser& options) {
    options.setApplicationDescription("Collects the image links of a Tumblr blog's pages.");
    options.addHelpOption();
    options.addVersionOption();
}

bool Named(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// --help and --version need no display, so they are answered before the
// window's application is made (which aborts without one). --help-all lists
// Qt's options too, which only that application knows: it waits for it when
// a display is named. Returns only when the window is to open.
void AnswerWithoutDisplay(int argc, char* argv[]) {
    int coreArgc = argc;  // the core application may take options out
    std::vector<char*> coreArgv(argv, argv + argc + 1);
    QCoreApplication core(coreArgc, coreArgv.data());
    SetIdentity();
    QCommandLineParser options;
    DeclareOptions(options);
    // The window's application takes its own options (-platform, -style)
    // out first; here they are unknown, and only help and version count.
    options.parse(core.arguments());
    if (options.isSet("version")) options.showVersion();
    if (options.isSet("help")) options.showHelp();
    const bool display = Named("DISPLAY") || Named("WAYLAND_DISPLAY") || Named("QT_QPA_PLATFORM");
    if (options.isSet("help-all") && !display) options.process(core);
}

}  // namespace

int main(int argc, char* argv[]) {
    // A file-size limit makes a write of the result file fail with its error,
    // which the run reports, instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    AnswerWithoutDisplay(argc, argv);
    QApplication app(argc, argv);
    SetIdentity();
    QApplication::setDesktopFileName(QStringLiteral(GLEANWRIGHT_APP_ID));
    QApplication::setWindowIcon(QIcon(":/gleanwright.svg"));

    QCommandLineParser options;
    DeclareOptions(options);
    options.process(app);

    TForm1 Form1;
    Form1.show();
    return app.exec();
}
