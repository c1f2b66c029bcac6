// THarvestRun's batch: what the window takes holds every step in order, a run
// waits for a window that falls behind, and Stop ends that wait.
#include "FakeSite.h"
#include "Fixtures.h"
#include "HarvestRun.h"

#include <QSignalSpy>
#include <QtTest>

#include <chrono>
#include <thread>

namespace {

constexpr int LinksPerPage = 1000;

std::string PageOf(int page) {
    std::string text;
    for (int i = 0; i < LinksPerPage; ++i)
        text += "<img src=\"http://h.example/" + std::to_string(page) + "_" + std::to_string(i) + ".jpg\">\n";
    return text;
}

QString LinkOf(int page, int i) { return QString("http://h.example/%1_%2.jpg").arg(page).arg(i); }

// The requests once there are at least n, and a moment later: a run that
// waits stays at n.
std::size_t RequestsAfterReaching(const TFakeSite& site, std::size_t n) {
    for (int tries = 0; tries < 400 && site.Requests().size() < n; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return site.Requests().size();
}

}  // namespace

class HarvestRunTest : public QObject {
    Q_OBJECT

    TTestPlace place_;

private slots:
    void initTestCase() { QVERIFY(place_.IsValid()); }

    // Nobody takes the updates: the run stops once MaxPendingLinks wait, goes
    // on by as much when they are taken, and a stop ends its wait.
    void aRunWaitsForTheWindowThatFallsBehind() {
        TFakeSite site;
        for (int page = 1; page <= 100; ++page) site.Serve(PageUrl("myblog", page), PageOf(page));
        gleanwright::THarvestOptions options;
        options.Download = site.Downloader();
        THarvestRun run("myblog", "100", options);
        QSignalSpy ready(&run, &THarvestRun::UpdatesReady);
        QSignalSpy ended(&run, &THarvestRun::Ended);
        run.Start();

        const std::size_t pagesAhead = THarvestRun::MaxPendingLinks / LinksPerPage;
        QCOMPARE(RequestsAfterReaching(site, pagesAhead + 1), pagesAhead + 1);  // the next page waits to list its first link
        // A take of some links leaves the rest, and what followed them, waiting.
        // (The one place it frees lets the waiting page list one more link.)
        const TRunUpdates part = run.TakeUpdates(1);
        QVERIFY(part.More);
        QCOMPARE(part.Added.size(), qsizetype(1));
        QVERIFY(!part.Count && !part.Page && !part.PageText);
        TRunUpdates first = run.TakeUpdates();
        QVERIFY(!first.More);
        first.Added = part.Added + first.Added;
        QVERIFY(first.Added.size() - THarvestRun::MaxPendingLinks <= 1);
        QCOMPARE(first.Added.front(), LinkOf(1, 0));
        QCOMPARE(first.Added.at(THarvestRun::MaxPendingLinks - 1), LinkOf(int(pagesAhead), LinksPerPage - 1));
        QCOMPARE(first.Count, std::optional<int>(int(pagesAhead) * LinksPerPage));
        QCOMPARE(first.Page, (std::optional<std::pair<int, int>>{{int(pagesAhead) + 1, 100}}));
        // The page waiting to list is shown already, as the run showed it.
        QVERIFY(first.PageText && first.PageText->contains(LinkOf(int(pagesAhead) + 1, 0)));

        QCOMPARE(RequestsAfterReaching(site, 2 * pagesAhead + 1), 2 * pagesAhead + 1);
        QVERIFY(run.TakeUpdates().Added.contains(LinkOf(int(pagesAhead) + 1, 1)));
        QVERIFY(ended.isEmpty());

        QCOMPARE(RequestsAfterReaching(site, 3 * pagesAhead + 1), 3 * pagesAhead + 1);
        run.Stop();  // while it waits
        QVERIFY(ended.wait(5000));
        QCOMPARE(ended.front().at(0).value<THarvestRun::TEnd>(), THarvestRun::TEnd::Stopped);
        QCOMPARE(site.Requests().size(), 3 * pagesAhead + 1);
        QVERIFY(ready.size() >= 3);
    }

    // Media mode: an upgrade of a link the window already has comes as a
    // replacement; of one still waiting in the batch, in its place there.
    void upgradesReachTheLinkWhereverItIs() {
        const std::string photo = "https://64.media.tumblr.com/5f1e/a0b1-c2/";
        TFakeSite site;
        const std::string other = "https://64.media.tumblr.com/9e/n2-x/";
        site.Serve(PageUrl("myblog", 1), "<img src=\"" + photo + "s400x600/a.jpg\">");
        site.Serve(PageUrl("myblog", 2), "<img src=\"" + photo + "s640x960/b.jpg\"><img src=\"" + other + "s400x400/n.png\">");
        site.Serve(PageUrl("myblog", 3), "<img src=\"" + photo + "s1280x1920/c.jpg\"><img src=\"" + other + "s800x800/m.png\">");
        site.HoldDownloads();
        gleanwright::THarvestOptions options;
        options.Download = site.Downloader();
        options.MediaMode = true;
        THarvestRun run("myblog", "3", options);
        QSignalSpy ended(&run, &THarvestRun::Ended);
        run.Start();

        site.ReleaseOne();
        QTRY_COMPARE(site.Requests().size(), std::size_t(2));  // page 1 done
        QCOMPARE(run.TakeUpdates().Added, QStringList{Text(photo + "s400x600/a.jpg")});
        site.ReleaseOne();
        site.ReleaseOne();
        QVERIFY(ended.wait(5000));
        const TRunUpdates rest = run.TakeUpdates();
        QCOMPARE(rest.Added, QStringList{Text(other + "s800x800/m.png")});
        QCOMPARE(rest.Replaced.size(), std::size_t(1));
        QCOMPARE(rest.Replaced.at(0), Text(photo + "s1280x1920/c.jpg"));
        QCOMPARE(rest.Count, std::optional<int>(2));
    }
};

QTEST_MAIN(HarvestRunTest)
#include "HarvestRunTest.moc"
