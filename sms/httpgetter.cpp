/*
 * Performs one blocking HTTP GET: get validates the address, starts the request and runs a local
 * event loop until the reply finishes, the time runs out or the body passes the cap. The signal
 * handlers only collect bytes, set flags and stop the request; failures become HttpError after the
 * loop, in a fixed order. describe supplies the wording for network errors.
 */
#include "sms/httpgetter.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace sms {

namespace {

// The kind of failure in words of our own: QNetworkReply::errorString() may name the URL.
QString describe(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            return QStringLiteral("the connection was refused");
        case QNetworkReply::RemoteHostClosedError:
            return QStringLiteral("the gateway closed the connection without a reply");
        case QNetworkReply::HostNotFoundError:
            return QStringLiteral("the gateway's host was not found");
        case QNetworkReply::SslHandshakeFailedError:
            return QStringLiteral(
                "the secure connection failed (the gateway's certificate was not accepted)");
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
            return QStringLiteral("the network is not available");
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::InsecureRedirectError:
            return QStringLiteral("the gateway redirected the request");
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
        case QNetworkReply::UnknownProxyError:
            return QStringLiteral("the proxy failed");
        default:
            return QStringLiteral("the request failed (network error %1)").arg(static_cast<int>(error));
    }
}

}  // namespace

NetworkHttpGetter::NetworkHttpGetter(int timeoutMs, qint64 replyCap)
    : timeoutMs_(timeoutMs), replyCap_(replyCap) {}

// Defined here because the unique_ptr needs the full QNetworkAccessManager type to delete it, and
// the header only declares that class.
NetworkHttpGetter::~NetworkHttpGetter() = default;

QString NetworkHttpGetter::get(const QString& url) {
    if (url.isEmpty()) throw HttpError(QStringLiteral("no request address"));
    const QUrl target(url, QUrl::TolerantMode);
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        target.host().isEmpty())
        throw HttpError(QStringLiteral("the request address is not an http:// or https:// address"));

    // Created on the first request because the manager belongs to the thread that creates it;
    // later calls reuse it.
    if (!manager_) manager_ = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(manager_->get(request));

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // Both cases end in abort(), which reports the same cancelled error for either; the flags tell
    // them apart afterwards.
    bool timedOut = false;
    bool oversized = false;
    QByteArray body;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        if (body.size() > replyCap_) {
            oversized = true;
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Started once and not restarted by arriving data, so the limit covers the whole exchange,
    // redirects included.
    timer.start(timeoutMs_);
    // A reply already finished would not emit its signal again to end the loop. User input is held
    // back meanwhile, so a click cannot start a second send inside this one.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    if (timedOut)
        throw HttpError(QStringLiteral("no reply within %1 seconds").arg(timeoutMs_ / 1000.0, 0, 'g', 3));
    if (oversized) throw HttpError(QStringLiteral("the reply is larger than %1 KB").arg(replyCap_ / 1024));
    // Bytes may remain that no readyRead handler took, so the rest is read and the cap tested
    // again. At the default cap 65536 bytes pass and 65537 fail.
    if (!oversized) body += reply->readAll();
    if (body.size() > replyCap_)
        throw HttpError(QStringLiteral("the reply is larger than %1 KB").arg(replyCap_ / 1024));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status is tested before error() because Qt also reports an error for a status such as
    // 404. This order names the status and leaves error() for failures such as a connection lost
    // partway.
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        throw HttpError(QStringLiteral("the gateway answered with HTTP status %1").arg(status.toInt()));
    if (reply->error() != QNetworkReply::NoError) throw HttpError(describe(reply->error()));
    if (!status.isValid()) throw HttpError(QStringLiteral("the gateway sent no HTTP reply"));
    return QString::fromUtf8(body);
}

}  // namespace sms
