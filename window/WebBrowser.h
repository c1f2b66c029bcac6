// The window's hidden browser. Nothing of it is ever shown, so navigating
// means only loading the page in the background: the answer is read and
// dropped, nothing in it is run, and the window never waits for it or hears
// of its failure.
#pragma once

#include <QUrl>
#include <QWidget>

class QNetworkAccessManager;

class TWebBrowser : public QWidget {
    Q_OBJECT
public:
    explicit TWebBrowser(QWidget* parent = nullptr);

    void Navigate(const QUrl& url);
    QUrl LocationURL() const { return location_; }  // the last address navigated to

    void setVisible(bool visible) override;  // stays hidden whatever is asked

private:
    QNetworkAccessManager* network_ = nullptr;  // made on the first load
    QUrl location_;
};
