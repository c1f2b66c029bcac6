/*
 * Loads a page in the background and discards it: Navigate makes the network manager when first
 * needed, and its replies delete themselves once finished.
 */
#include "WebBrowser.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
constexpr int LoadTimeoutMs = 30000;
}

TWebBrowser::TWebBrowser(QWidget* parent) : QWidget(parent) { QWidget::setVisible(false); }

// show() goes through this virtual as well, so it cannot reveal the widget.
void TWebBrowser::setVisible(bool) { QWidget::setVisible(false); }

void TWebBrowser::Navigate(const QUrl& url) {
    // Set before the scheme check, so LocationURL also reports an address that is not loaded.
    location_ = url;
    const QString scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https" && scheme != "file") return;  // nothing else is a page
    if (!network_) network_ = new QNetworkAccessManager(this);

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(LoadTimeoutMs);
    QNetworkReply* reply = network_->get(request);
    connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->readAll(); });  // dropped
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);            // errors too
}
