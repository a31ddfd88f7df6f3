#pragma once

#include <QString>
#include <memory>
#include <stdexcept>

class QNetworkAccessManager;

namespace sms {

// A request that brought no usable reply. The text says why (no reply in time, a reply too
// large, the HTTP status, the kind of network failure) and never holds the URL, whose query
// carries the gateway's password.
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

// HttpGetter on QtNetwork: http or https (server certificates checked, never ignored), waiting on
// the calling thread (any thread with Qt's event dispatch: the window's or a job's). An empty URL,
// one that is not http(s) or has no host, no whole reply within the time limit, a reply body
// larger than the cap and a status other than 2xx all fail. The body is read as UTF-8. The
// requests of one getter share their connections (a run's SMS go to one gateway), so a getter is
// used on one thread only: the one that sent its first request.
class NetworkHttpGetter final : public HttpGetter {
public:
    static constexpr int kDefaultTimeoutMs = 30'000;
    static constexpr qint64 kDefaultReplyCap = 64 * 1024;

    explicit NetworkHttpGetter(int timeoutMs = kDefaultTimeoutMs, qint64 replyCap = kDefaultReplyCap);
    ~NetworkHttpGetter() override;

    QString get(const QString& url) override;

private:
    int timeoutMs_;
    qint64 replyCap_;
    std::unique_ptr<QNetworkAccessManager> manager_;
};

}  // namespace sms
