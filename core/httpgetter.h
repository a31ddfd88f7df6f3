#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <memory>
#include <stdexcept>

class QNetworkAccessManager;

namespace core {

// A request that brought no usable reply. The text says why (no reply in time, a reply too
// large, the HTTP status, the kind of network failure) and never holds the URL, whose query
// may carry a password.
class HttpError : public std::runtime_error {
public:
    explicit HttpError(const QString& reason) : std::runtime_error(reason.toStdString()), reason_(reason) {}
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

// Sends one HTTP GET and hands back the reply's body. Throws HttpError when the request fails.
class HttpGetter {
public:
    virtual ~HttpGetter() = default;
    virtual QString get(const QString& url) = 0;
};

// The one HTTP client of the program, on QtNetwork, waiting on the calling thread (any thread
// with Qt's event dispatch: the window's or a job's). Server certificates are always checked,
// never ignored; a redirect may not lead from https to http. An empty URL, one of another scheme
// or without a host, no whole reply within the time limit, a reply body larger than the cap and
// a status other than 2xx all fail. The requests of one getter share their connections, so a
// getter is used on one thread only: the one that sent its first request.
class NetworkHttpGetter final : public HttpGetter {
public:
    static constexpr int kDefaultTimeoutMs = 30'000;
    static constexpr qint64 kDefaultReplyCap = 64 * 1024;

    struct Options {
        int timeoutMs = kDefaultTimeoutMs;
        qint64 replyCap = kDefaultReplyCap;
        bool httpsOnly = false;
        // Who answers, as the failures name it ("the gateway", "the web site").
        QString peer = QStringLiteral("the gateway");
        // Certificates trusted besides the system's (a test's own server).
        QList<QSslCertificate> trusted;
    };

    // http or https.
    explicit NetworkHttpGetter(int timeoutMs = kDefaultTimeoutMs, qint64 replyCap = kDefaultReplyCap);
    explicit NetworkHttpGetter(Options options);
    ~NetworkHttpGetter() override;

    // The body read as UTF-8.
    QString get(const QString& url) override;
    // The body as sent.
    QByteArray fetch(const QString& url);

private:
    Options options_;
    std::unique_ptr<QNetworkAccessManager> manager_;
};

}  // namespace core
