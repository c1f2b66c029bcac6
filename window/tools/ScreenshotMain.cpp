// gleanwright-screenshot FILE.png: opens Form1, runs it over a made-up blog
// served from 127.0.0.1 (as the proxy, so the real page addresses are asked
// for), and saves a picture of the window after the run.
// gleanwright-screenshot --gallery FILE.png: the same over a blog of http
// image addresses (which the proxy can answer), then Ctrl+I, and a picture
// of the gallery once its thumbnails are in.
#include "GalleryModel.h"
#include "GalleryWindow.h"
#include "StatusBar.h"
#include "TestServer.h"
#include "Unit1.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPainterPath>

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
std::string ListingPage(const std::string& url, const char* scheme = "https") {
    const std::size_t slash = url.rfind('/');
    const int page = slash == std::string::npos ? 1 : std::atoi(url.c_str() + slash + 1);
    std::string html =
        "<!DOCTYPE html><html><head><title>demo-blog</title>"
        "<link rel=\"icon\" href=\"https://64.media.tumblr.com/avatar_3c1f_128.png\"></head><body>\n";
    for (int i = 0; i < ImagesPerPage; ++i) {
        const int post = 700000 + page * 100 + i;
        const char* ending = i % 4 == 3 ? "gif" : i % 4 == 2 ? "png" : "jpg";
        char image[160];
        std::snprintf(image, sizeof image, "%s://%d.media.tumblr.com/%08x/tumblr_p%d_1280.%s", scheme, 64 + i % 5,
                      static_cast<unsigned>(post) * 2654435761u, post, ending);
        html += "<article><a href=\"https://demo-blog.tumblr.com/post/" + std::to_string(post) + "\"><img src=\"" +
                image + "\" alt=\"\"></a></article>\n";
    }
    return html + "<img src=\"https://px.srvcs.tumblr.com/impixu?T=1&amp;U=x.gif\"></body></html>\n";
}

// A made-up photo for each address: sky, sun and hills in colours of its own.
std::string PhotoOf(const std::string& url) {
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(url), QCryptographicHash::Md5);
    const auto at = [&](int i) { return int(quint8(hash[i])); };
    const int width = 250, height = 160 + at(0) % 200;
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor sky = QColor::fromHsv(at(1) * 360 / 256, 90 + at(2) % 80, 200 + at(3) % 55);
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, sky.lighter(130));
    gradient.setColorAt(1, sky.darker(110));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv(30 + at(4) % 30, 180, 255));
    const int sun = 20 + at(5) % 30;
    painter.drawEllipse(QPoint(30 + at(6) * (width - 60) / 256, 30 + at(7) % 40), sun, sun);
    for (int hill = 0; hill < 3; ++hill) {
        QPainterPath path;
        path.moveTo(0, height);
        const int base = height * (55 + hill * 12) / 100;
        path.lineTo(0, base + at(8 + hill) % 30 - 15);
        path.cubicTo(width / 3, base - at(11 + hill) % 50, 2 * width / 3, base + at(14 + hill) % 40,
                     width, base - 10 + hill * 5);
        path.lineTo(width, height);
        painter.setBrush(QColor::fromHsv((at(1) * 360 / 256 + 120 + hill * 20) % 360, 120 + hill * 30, 160 - hill * 40));
        painter.drawPath(path);
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes.toStdString();
}

void WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const bool gallery = argc == 3 && std::string(argv[1]) == "--gallery";
    if (argc != 2 && !gallery) {
        std::fprintf(stderr, "usage: gleanwright-screenshot [--gallery] FILE.png\n");
        return 2;
    }
    const char* picture = argv[argc - 1];

    // A settings store of its own: the picture shows the window as it first
    // opens, and the user's remembered inputs stay untouched.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());

    // Its thumbnails in a cache of their own, asked for anew.
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());

    gleanwright::testing::TTestServer server([gallery](const std::string& url, httplib::Response& response) {
        if (url.find("/page/") == std::string::npos && url.find("tumblr_p") != std::string::npos)
            response.set_content(PhotoOf(url), "image/jpeg");
        else
            response.set_content(ListingPage(url, gallery ? "http" : "https"), "text/html");
    });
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
    QWidget* shown = &form;
    if (gallery) {
        form.actShowImages->trigger();  // as Ctrl+I does
        TGalleryWindow* images = form.Gallery();
        if (!images) return 1;
        images->resize(750, 470);
        WaitFor([&] { return images->windowHandle() && images->windowHandle()->isExposed(); }, 5000);
        images->ShowImage(4);
        const auto allShown = [&] {
            for (int row = 0; row < images->model->rowCount(); ++row)
                if (images->view->visualRect(images->model->index(row)).intersects(images->view->viewport()->rect()) &&
                    images->model->index(row).data(Qt::DecorationRole).isNull())
                    return false;
            return true;
        };
        WaitFor(allShown, 10000);
        images->view->selectionModel()->select(images->model->index(7), QItemSelectionModel::Select);
        WaitFor([] { return false; }, 300);
        shown = images;
    }
    if (!shown->grab().save(QString::fromLocal8Bit(picture))) {
        std::fprintf(stderr, "gleanwright-screenshot: cannot write %s\n", picture);
        return 1;
    }
    std::printf("%s, %zu pages served\n", qPrintable(status), server.Urls().size());
    return status.startsWith("Result : ") ? 0 : 1;
}
