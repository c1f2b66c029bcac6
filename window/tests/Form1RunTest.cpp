// Form1 driving whole runs: the button, the list, the status bar, the result
// file, the hidden browser, failures and the status bar's click. Most pages
// come from an in-memory blog handed in as the downloader; one test runs the
// built-in downloader against a server on 127.0.0.1, as does the hidden
// browser's.
#include "FakeSite.h"
#include "MakerPage.h"
#include "StatusBar.h"
#include "TestServer.h"
#include "Unit1.h"
#include "WebBrowser.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Counts paint events, to see the status bar painted while the run holds the loop.
class TPaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++Paints;
        return false;
    }
};

QString Lines(const QStringList& links) { return links.join('\n'); }

QByteArray ResultFileText() {
    QFile file(QString::fromUtf8(gleanwright::ResultFileName.data(), gleanwright::ResultFileName.size()));
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll();
}

QByteArray CrLfLines(const QStringList& links) {
    QByteArray text;
    for (const QString& link : links) text += link.toUtf8() + "\r\n";
    return text;
}

// A Tumblr-like listing page holding the given image links, plus links that are no images.
std::string ListingPage(const QStringList& images) {
    std::string page = "<html><head><link rel=\"stylesheet\" href=\"http://assets.tumblr.com/main.css\"></head><body>\n";
    for (const QString& image : images)
        page += "<div class=\"post\"><a href=\"http://myblog.tumblr.com/post/1\"><img src=\"" + image.toStdString() +
                "\" alt=\"\"></a></div>\n";
    return page + "</body></html>\n";
}

const QStringList Page1Links{"http://68.media.tumblr.com/a1/tumblr_one_500.jpg",
                             "https://64.media.tumblr.com/b2/tumblr_two_400.png"};
const QStringList Page2Links{"http://66.media.tumblr.com/c3/tumblr_three_250.gif"};
const QStringList Page3Links{"http://65.media.tumblr.com/d4/tumblr_four_1280.jpg",
                             "http://65.media.tumblr.com/d5/tumblr_five_1280.bmp"};

}  // namespace

class Form1RunTest : public QObject {
    Q_OBJECT

    QTemporaryDir workDir_;  // the result file lands here
    TFakeSite site_;
    std::unique_ptr<TForm1> form_;
    QList<QUrl> opened_;

    void ServeThreePages() {
        site_.Serve(PageUrl("myblog", 1), ListingPage(Page1Links));
        site_.Serve(PageUrl("myblog", 2), ListingPage(Page2Links));
        site_.Serve(PageUrl("myblog", 3), ListingPage(Page3Links));
    }

    void Press(const QString& blog, const QString& pages) {
        form_->edt1->setText(blog);
        form_->edt2->setText(pages);
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
    }

private slots:
    void initTestCase() {
        QVERIFY(workDir_.isValid());
        QVERIFY(QDir::setCurrent(workDir_.path()));
    }

    void init() {
        site_ = TFakeSite();
        opened_.clear();
        QFile::remove(QString::fromUtf8(gleanwright::ResultFileName.data()));
        gleanwright::THarvestOptions options;
        options.Download = site_.Downloader();
        form_ = std::make_unique<TForm1>(options);
        form_->SetUrlOpener([this](const QUrl& url) { opened_ << url; });
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    void cleanup() { form_.reset(); }

    void fullRunListsCountsFilesAndLoadsTheMakersPage() {
        ServeThreePages();
        TPaintCounter paints;
        form_->stat1->installEventFilter(&paints);
        QStringList statusAtDownload;
        QList<int> paintsAtDownload;
        QList<bool> busyAtDownload;
        site_.OnDownload([&](const std::string&) {
            statusAtDownload << form_->stat1->PanelText(0);
            paintsAtDownload << paints.Paints;
            busyAtDownload << (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
        });

        Press("myblog", "3");

        const QStringList all = Page1Links + Page2Links + Page3Links;
        QCOMPARE(site_.Requests(),
                 (std::vector<std::string>{PageUrl("myblog", 1), PageUrl("myblog", 2), PageUrl("myblog", 3)}));
        QCOMPARE(form_->mmo1->toPlainText(), Lines(all));
        QCOMPARE(form_->stat1->PanelText(0), QString("Result : 5"));
        QCOMPARE(ResultFileText(), CrLfLines(all));
        QCOMPARE(form_->wb1->LocationURL(), MakerPageUrl());
        QVERIFY(MakerPageUrl().isLocalFile());
        QVERIFY(QFileInfo::exists(MakerPageUrl().toLocalFile()));

        // While the run held the loop: busy cursor for every download, and the
        // running count painted after each page.
        QCOMPARE(busyAtDownload, (QList<bool>{true, true, true}));
        QCOMPARE(statusAtDownload, (QStringList{"", "Result : 2", "Result : 3"}));
        QVERIFY(paintsAtDownload[1] > paintsAtDownload[0]);
        QVERIFY(paintsAtDownload[2] > paintsAtDownload[1]);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(form_->mmo2->toPlainText().contains("tumblr_four_1280.jpg"));  // the last page's text
    }

    void failedRun_data() {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("download fails") << int(TFakeSite::TFailure::Refuse)
                                        << QString::fromUtf8(gleanwright::MessageNoConnection.data());
        QTest::newRow("page file missing") << int(TFakeSite::TFailure::NoFile)
                                           << QString::fromUtf8(gleanwright::MessageNoFile.data());
    }
    void failedRun() {
        QFETCH(int, failure);
        QFETCH(QString, message);
        ServeThreePages();
        site_.Fail(PageUrl("myblog", 3), TFakeSite::TFailure(failure));
        form_->edt1->setText("myblog");
        form_->edt2->setText("5");
        form_->showMinimized();
        QVERIFY(form_->isMinimized());

        form_->Button1->click();

        QCOMPARE(form_->mmo1->toPlainText(), message);
        QCOMPARE(form_->stat1->PanelText(0), QString("Result : 3"));
        QCOMPARE(ResultFileText(), CrLfLines(Page1Links + Page2Links));
        QCOMPARE(site_.Requests().size(), std::size_t(3));  // pages 4 and 5 never fetched
        QVERIFY(form_->wb1->LocationURL().isEmpty());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(!form_->isMinimized());
    }

    void secondRunEmptiesTheListFirst() {
        site_.Fail(PageUrl("myblog", 1), TFakeSite::TFailure::Refuse);
        Press("myblog", "1");
        QCOMPARE(form_->mmo1->toPlainText(), QString::fromUtf8(gleanwright::MessageNoConnection.data()));

        ServeThreePages();
        QStringList listAtDownload;
        site_.OnDownload([&](const std::string&) { listAtDownload << form_->mmo1->toPlainText(); });
        Press("myblog", "1");

        QCOMPARE(listAtDownload, QStringList{""});
        QCOMPARE(form_->mmo1->toPlainText(), Lines(Page1Links));
        QCOMPARE(form_->stat1->PanelText(0), QString("Result : 2"));
        QCOMPARE(ResultFileText(), CrLfLines(Page1Links));
        QCOMPARE(form_->wb1->LocationURL(), MakerPageUrl());
    }

    void statusBarClickOpensTheMakersPage_data() {
        QTest::addColumn<int>("panel");
        QTest::newRow("count panel") << 0;
        QTest::newRow("credit panel") << 1;
    }
    void statusBarClickOpensTheMakersPage() {
        QFETCH(int, panel);
        QTest::mouseClick(form_->stat1, Qt::LeftButton, {}, form_->stat1->PanelRect(panel).center());
        QCOMPARE(opened_, QList<QUrl>{MakerPageUrl()});
        QVERIFY(form_->mmo1->toPlainText().isEmpty());
    }

    void runWithTheBuiltInDownloader_data() {
        QTest::addColumn<int>("missingPage");  // the server answers 404 for it; 0: none
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QByteArray>("resultFile");
        QTest::newRow("every page served") << 0 << Lines(Page1Links + Page2Links) << "Result : 3"
                                           << CrLfLines(Page1Links + Page2Links);
        // The connection message, then what happened and where.
        QTest::newRow("second page missing")
            << 2
            << QString::fromUtf8(gleanwright::MessageNoConnection.data()) + "\nHTTP 404 Not Found: " +
                   QString::fromStdString(PageUrl("myblog", 2))
            << "Result : 2" << CrLfLines(Page1Links);
    }
    void runWithTheBuiltInDownloader() {
        QFETCH(int, missingPage);
        QFETCH(QString, list);
        QFETCH(QString, status);
        QFETCH(QByteArray, resultFile);
        gleanwright::testing::TTestServer server([missingPage](const std::string& url, httplib::Response& response) {
            if (url == PageUrl("myblog", missingPage)) {
                response.status = 404;
                return;
            }
            response.set_content(ListingPage(url == PageUrl("myblog", 1) ? Page1Links : Page2Links), "text/html");
        });
        gleanwright::testing::TProxyEnv proxy(server.Address());
        TForm1 form;  // nothing injected: the program's own downloader
        form.show();
        form.edt1->setText(" MyBlog ");
        form.edt2->setText("2");

        QTest::mouseClick(form.Button1, Qt::LeftButton);

        QCOMPARE(server.Urls(), (std::vector<std::string>{PageUrl("myblog", 1), PageUrl("myblog", 2)}));
        QCOMPARE(form.mmo1->toPlainText(), list);
        QCOMPARE(form.stat1->PanelText(0), status);
        QCOMPARE(ResultFileText(), resultFile);
        QCOMPARE(form.wb1->LocationURL(), missingPage ? QUrl() : MakerPageUrl());
    }

    void hiddenBrowserLoadsInTheBackground() {
        // A server that reads the request and never answers: the window must
        // not wait for it.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QByteArray request;
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket* socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [&request, socket] { request += socket->readAll(); });
        });

        const QUrl maker(QString("http://127.0.0.1:%1/maker").arg(server.serverPort()));
        form_->wb1->Navigate(maker);
        QCOMPARE(form_->wb1->LocationURL(), maker);
        QTRY_VERIFY(request.startsWith("GET /maker HTTP/1.1\r\n"));
        QVERIFY(!form_->wb1->isVisible());
    }
};

QTEST_MAIN(Form1RunTest)
#include "Form1RunTest.moc"
