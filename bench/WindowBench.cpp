// The window under a fast run: pages arrive every millisecond (an in-memory
// downloader paced by the clock), and the window is asked every 20 ms to
// answer an input event posted to it, as the platform posts a key press. It
// reports how late those answers came (the input latency) and the process's
// resident memory as the run goes on, beside the number of links listed.
//
//   window_bench [PAGES [LINKS_PER_PAGE [PAGE_BYTES]]]   defaults: 20000 pages, 20 links, 20000 bytes
#include "StatusBar.h"
#include "Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1e6;
}

std::string Page(int page, int links, std::size_t bytes) {
    std::string text = "<html><body>\n";
    for (int i = 0; i < links; ++i)
        text += "<img src=\"https://64.media.tumblr.com/a" + std::to_string(page) + "/tumblr_p" + std::to_string(page) +
                "x" + std::to_string(i) + "_1280.jpg\">\n";
    while (text.size() < bytes) text += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p>\n";
    return text + "</body></html>\n";
}

// An event the window's thread answers: posted with its time, answered when
// the event loop reaches it.
class TProbe : public QEvent {
public:
    static QEvent::Type Kind() {
        static const auto kind = QEvent::Type(QEvent::registerEventType());
        return kind;
    }
    TProbe() : QEvent(Kind()), Posted(TClock::now()) {}
    TClock::time_point Posted;
};

class TProbeTarget : public QObject {
public:
    std::vector<double> LatencyMs;
    bool event(QEvent* event) override {
        if (event->type() != TProbe::Kind()) return QObject::event(event);
        LatencyMs.push_back(std::chrono::duration<double, std::milli>(TClock::now() -
                                                                      static_cast<TProbe*>(event)->Posted).count());
        return true;
    }
};

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(share * double(values.size())))];
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int pages = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int links = argc > 2 ? std::atoi(argv[2]) : 20;
    const std::size_t pageBytes = argc > 3 ? std::size_t(std::atol(argv[3])) : 20000;

    QTemporaryDir place;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, place.filePath("settings"));
    QDir::setCurrent(place.path());

    std::vector<std::string> site;
    for (int p = 1; p <= pages; ++p) site.push_back(Page(p, links, pageBytes));
    const std::string prefix = "http://benchblog.tumblr.com/page/";

    // One page a millisecond, however fast the run asks.
    std::atomic<int> served{0};
    const auto start = TClock::now();
    gleanwright::THarvestOptions options;
    options.Download = [&](const std::string& url, const std::string& file) {
        const int p = std::atoi(url.c_str() + prefix.size());
        std::this_thread::sleep_until(start + std::chrono::milliseconds(p));
        std::ofstream(file, std::ios::binary) << site[std::size_t(p - 1)];
        ++served;
        return true;
    };
    TForm1 form(options);
    form.show();
    form.edt1->setText("benchblog");
    form.edt2->setText(QString::number(pages));

    TProbeTarget probes;
    struct TSample {
        double Seconds, Mb;
        int Pages, Lines;
    };
    std::vector<TSample> samples;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        samples.push_back({std::chrono::duration<double>(TClock::now() - start).count(), ResidentMb(), served.load(),
                           form.mmo1->blockCount()});
    });
    // The probes come from another thread, as input comes from the display.
    std::atomic<bool> probing{true};
    std::thread prober([&] {
        while (probing) {
            QCoreApplication::postEvent(&probes, new TProbe);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    QObject::connect(&form, &TForm1::RunEnded, &app, &QApplication::quit);
    const double startMb = ResidentMb();
    sampler.start(250);
    form.Button1->click();
    app.exec();
    probing = false;
    prober.join();
    const double seconds = std::chrono::duration<double>(TClock::now() - start).count();

    std::printf("Window under a run of %d pages arriving every millisecond, %d links and %zu bytes a page\n\n", pages,
                links, pageBytes);
    std::printf("Run: %.1f s (%.0f pages/s), %d lines listed, \"%s\"\n", seconds, pages / seconds,
                form.mmo1->blockCount(), qPrintable(form.stat1->PanelText(0)));
    std::printf("Input latency over %zu probes: median %.1f ms, 99th percentile %.1f ms, worst %.1f ms\n",
                probes.LatencyMs.size(), Percentile(probes.LatencyMs, 0.5), Percentile(probes.LatencyMs, 0.99),
                Percentile(probes.LatencyMs, 1.0));
    std::printf("\nResident memory (%.0f MB before the run):\n| Seconds | Pages | Lines | MB |\n|---:|---:|---:|---:|\n",
                startMb);
    const std::size_t step = std::max<std::size_t>(1, samples.size() / 8);
    for (std::size_t i = 0; i < samples.size(); i += step)
        std::printf("| %.1f | %d | %d | %.0f |\n", samples[i].Seconds, samples[i].Pages, samples[i].Lines, samples[i].Mb);
    if (!samples.empty())
        std::printf("| %.1f | %d | %d | %.0f |\n", samples.back().Seconds, samples.back().Pages, samples.back().Lines,
                    samples.back().Mb);
    return 0;
}
