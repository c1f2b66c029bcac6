// Gleanwright's desktop program: the application object, Form1, the loop.
#include "Harvest.h"
#include "Unit1.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include <csignal>

int main(int argc, char* argv[]) {
    // A file-size limit makes a write of the result file fail with its error,
    // which the run reports, instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(gleanwright::AppName.data(), gleanwright::AppName.size()));
    QApplication::setApplicationVersion(QString::fromUtf8(gleanwright::AppVersion.data(), gleanwright::AppVersion.size()));
    QApplication::setDesktopFileName(QStringLiteral(GLEANWRIGHT_APP_ID));
    QApplication::setWindowIcon(QIcon(":/gleanwright.svg"));

    QCommandLineParser options;
    options.setApplicationDescription("Collects the image links of a Tumblr blog's pages.");
    options.addHelpOption();
    options.addVersionOption();
    options.process(app);

    TForm1 Form1;
    Form1.show();
    return app.exec();
}
