// gleanwright-screenshot FILE.png: opens Form1, runs it over a made-up blog
// served from 127.0.0.1 (as the proxy, so the real page addresses are asked
// for), and saves a picture of the window after the run.
#include "StatusBar.h"
#include "TestServer.h"
#include "Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>
#include <string>

namespace {

constexpr int ImagesPerPage = 9;

// A listing page much like the blog service's: posts with photos, plus the
// avatar and tracking pixels that are no photos of the blog.
std::string ListingPage(const std::string& url) {
    const std::size_t slash = url.rfind('/');
    const int page = slash == std::string::npos ? 1 : std::atoi(url.c_str() + slash + 1);
    std::string html =
        "<!DOCTYPE html><html><head><title>demo-blog</title>"
        "<link rel=\"icon\" href=\"https://64.media.tumblr.com/avatar_3c1f_128.png\"></head><body>\n";
    for (int i = 0; i < ImagesPerPage; ++i) {
        const int post = 700000 + page * 100 + i;
        const char* ending = i % 4 == 3 ? "gif" : i % 4 == 2 ? "png" : "jpg";
        char image[160];
        std::snprintf(image, sizeof image, "https://%d.media.tumblr.com/%08x/tumblr_p%d_1280.%s", 64 + i % 5,
                      static_cast<unsigned>(post) * 2654435761u, post, ending);
        html += "<article><a href=\"https://demo-blog.tumblr.com/post/" + std::to_string(post) + "\"><img src=\"" +
                image + "\" alt=\"\"></a></article>\n";
    }
    return html + "<img src=\"https://px.srvcs.tumblr.com/impixu?T=1&amp;U=x.gif\"></body></html>\n";
}

void WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gleanwright-screenshot FILE.png\n");
        return 2;
    }

    // A settings store of its own: the picture shows the window as it first
    // opens, and the user's remembered inputs stay untouched.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());

    gleanwright::testing::TTestServer server(
        [](const std::string& url, httplib::Response& response) { response.set_content(ListingPage(url), "text/html"); });
    gleanwright::testing::TProxyEnv proxy(server.Address());

    TForm1 form;
    form.show();
    WaitFor([&] { return form.windowHandle() && form.windowHandle()->isExposed(); }, 5000);
    form.edt1->setText("demo-blog");
    form.edt2->setText("3");
    form.Button1->click();
    WaitFor([&] { return !form.Running(); }, 10000);
    WaitFor([] { return false; }, 300);  // let the window settle after the run

    const QString status = form.stat1->PanelText(0);
    if (!form.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "gleanwright-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s, %zu pages served\n", qPrintable(status), server.Urls().size());
    return status.startsWith("Result : ") ? 0 : 1;
}
