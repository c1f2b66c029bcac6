// The gallery over a long list: 50,000 image links served from 127.0.0.1 (as
// the proxy, so the real addresses are asked for). It reports how long the
// window takes to open, the first screen of thumbnails to show, a scroll
// through the whole list (the longest frame), a second opening answered by
// the disk cache, and closing with fetches under way; and the process's
// resident memory after each.
//
//   gallery_bench [LINKS]   default: 50000
#include "BenchProxy.h"
#include "GalleryModel.h"
#include "GalleryWindow.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1e6;
}

std::string Jpeg(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes.toStdString();
}

void WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The rows the view shows now, and whether each has its thumbnail.
bool ScreenShown(const TGalleryWindow& gallery) {
    const QRect shown = gallery.view->viewport()->rect();
    const QModelIndex first = gallery.view->indexAt({10, 10});
    if (!first.isValid()) return false;
    for (int row = first.row(); row < gallery.model->rowCount(); ++row) {
        const QModelIndex index = gallery.model->index(row);
        const QRect cell = gallery.view->visualRect(index);
        if (cell.top() >= shown.bottom()) break;
        if (cell.intersects(shown) && index.data(Qt::DecorationRole).isNull()) return false;
    }
    return true;
}

std::unique_ptr<TGalleryWindow> OpenGallery(const QStringList& links) {
    auto gallery = std::make_unique<TGalleryWindow>(TGalleryHooks{});
    gallery->setAttribute(Qt::WA_DeleteOnClose, false);
    gallery->resize(1000, 700);
    gallery->SetLinks(links);
    gallery->show();
    return gallery;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50000;
    QTemporaryDir cacheHome;
    qputenv("XDG_CACHE_HOME", cacheHome.path().toLocal8Bit());

    const std::string small = Jpeg(250, 375), large = Jpeg(1280, 1920);
    std::atomic<int> requests{0}, largeRequests{0};
    httplib::Server server;
    server.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
        ++requests;
        const bool smallAsked = request.target.find("/s250x400/") != std::string::npos;
        if (!smallAsked) ++largeRequests;
        response.set_content(smallAsked ? small : large, "image/jpeg");
    });
    std::thread serving = ServeAsProxy(server);

    QStringList links;
    for (int i = 0; i < count; ++i) links << QString("http://64.media.tumblr.com/h%1/k%1/s1280x1920/p%1.jpg").arg(i);
    std::printf("%d links, %.1f MB resident before the window\n", count, ResidentMb());

    QElapsedTimer timer;
    timer.start();
    auto gallery = OpenGallery(links);
    QApplication::processEvents();
    const qint64 opened = timer.elapsed();
    WaitFor([&] { return ScreenShown(*gallery); }, 30000);
    std::printf("open: %lld ms; first screen of thumbnails: %lld ms, %d requests (%d at the listed size), %.1f MB\n",
                static_cast<long long>(opened), static_cast<long long>(timer.elapsed()), requests.load(),
                largeRequests.load(), ResidentMb());

    // Through the whole list a screen at a time, each screen drawn at once.
    QScrollBar* bar = gallery->view->verticalScrollBar();
    qint64 longest = 0;
    double peak = ResidentMb();
    timer.start();
    const int steps = 200;
    for (int step = 1; step <= steps; ++step) {
        QElapsedTimer frame;
        frame.start();
        bar->setValue(int(qint64(bar->maximum()) * step / steps));
        gallery->view->viewport()->repaint();
        QApplication::processEvents();
        longest = std::max(longest, frame.elapsed());
        peak = std::max(peak, ResidentMb());
    }
    WaitFor([&] { return ScreenShown(*gallery); }, 30000);
    std::printf("scroll to the end in %d steps: %lld ms, longest frame %lld ms; %d requests; peak %.1f MB\n", steps,
                static_cast<long long>(timer.elapsed()), static_cast<long long>(longest), requests.load(), peak);

    // Closed with fetches under way: how long until it is gone.
    bar->setValue(bar->maximum() / 2);
    QApplication::processEvents();
    timer.start();
    gallery->close();
    gallery.reset();
    std::printf("close with fetches under way: %lld ms\n", static_cast<long long>(timer.elapsed()));

    const int before = requests;
    timer.start();
    gallery = OpenGallery(links);
    WaitFor([&] { return ScreenShown(*gallery); }, 30000);
    std::printf("second opening: first screen %lld ms, %d requests\n", static_cast<long long>(timer.elapsed()),
                requests - before);
    gallery.reset();
    std::printf("%.1f MB resident at the end\n", ResidentMb());
    server.stop();
    serving.join();
    return 0;
}
