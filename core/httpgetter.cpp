/*
 * Fetches a URL with QtNetwork and makes the asynchronous reply look like a blocking call. The
 * address is checked first, then the request runs under a local event loop until it finishes, or
 * until the timer or the size cap aborts it. What happened is then sorted into a returned body or
 * an HttpError, and the order of those tests decides which reason the caller sees. The network
 * manager outlives a single call, so later requests can reuse its connections.
 */
#include "core/httpgetter.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace core {

namespace {

// The kind of failure in words of our own: QNetworkReply::errorString() may name the URL.
QString describe(QNetworkReply::NetworkError error, const QString& peer) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            return QStringLiteral("the connection was refused");
        case QNetworkReply::RemoteHostClosedError:
            return QStringLiteral("%1 closed the connection without a reply").arg(peer);
        case QNetworkReply::HostNotFoundError:
            return QStringLiteral("%1's host was not found").arg(peer);
        case QNetworkReply::SslHandshakeFailedError:
            return QStringLiteral("the secure connection failed (%1's certificate was not accepted)")
                .arg(peer);
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
            return QStringLiteral("the network is not available");
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::InsecureRedirectError:
            return QStringLiteral("%1 redirected the request").arg(peer);
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
        case QNetworkReply::UnknownProxyError:
            return QStringLiteral("the proxy failed");
        // Only the number is given here, so a QNetworkReply::TimeoutError reads "network error 4".
        default:
            return QStringLiteral("the request failed (network error %1)").arg(static_cast<int>(error));
    }
}

}  // namespace

NetworkHttpGetter::NetworkHttpGetter(int timeoutMs, qint64 replyCap) {
    options_.timeoutMs = timeoutMs;
    options_.replyCap = replyCap;
}

NetworkHttpGetter::NetworkHttpGetter(Options options) : options_(std::move(options)) {}

// Defined here because the header only forward-declares QNetworkAccessManager, and unique_ptr
// needs the full type to delete it.
NetworkHttpGetter::~NetworkHttpGetter() = default;

QString NetworkHttpGetter::get(const QString& url) {
    return QString::fromUtf8(fetch(url));
}

QByteArray NetworkHttpGetter::fetch(const QString& url) {
    if (url.isEmpty()) throw HttpError(QStringLiteral("no request address"));
    const QUrl target(url, QUrl::TolerantMode);
    const QString scheme = target.scheme().toLower();
    const bool https = scheme == QLatin1String("https");
    if (options_.httpsOnly && (!target.isValid() || !https || target.host().isEmpty()))
        throw HttpError(QStringLiteral("the request address is not an https:// address"));
    if (!target.isValid() || (scheme != QLatin1String("http") && !https) || target.host().isEmpty())
        throw HttpError(QStringLiteral("the request address is not an http:// or https:// address"));

    // Made on the first request, because a QObject belongs to the thread that creates it.
    if (!manager_) manager_ = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (https && !options_.trusted.isEmpty()) {
        // A copy of the default configuration, so the added certificates count for this request
        // only.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(options_.trusted);
        request.setSslConfiguration(tls);
    }
    // The caller owns the reply, so the unique_ptr frees it on every way out, the throws included.
    std::unique_ptr<QNetworkReply> reply(manager_->get(request));

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    bool oversized = false;
    QByteArray body;
    const qint64 cap = options_.replyCap;
    // The flag tells this abort from a network failure; abort() also emits finished, which ends
    // the loop. The timer is not restarted when data arrives, so it limits the whole request.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        // A body of exactly the cap passes: with 65536, one byte more aborts the transfer.
        if (body.size() > cap) {
            oversized = true;
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(options_.timeoutMs);
    // A reply that has already finished would not emit finished again, and the loop would not end.
    // User input is held back while waiting, but other events are still handled.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    // Whole megabytes are shown as MB, anything else as KB: 2097152 gives "2 MB", 1572864 gives
    // "1536 KB".
    const auto tooLarge = [&] {
        return cap >= 1024 * 1024 && cap % (1024 * 1024) == 0
                   ? HttpError(QStringLiteral("the reply is larger than %1 MB").arg(cap / (1024 * 1024)))
                   : HttpError(QStringLiteral("the reply is larger than %1 KB").arg(cap / 1024));
    };
    // The two flags come before reply->error(), which after an abort would only report a cancelled
    // operation. 1500 ms reads "1.5 seconds".
    if (timedOut)
        throw HttpError(
            QStringLiteral("no reply within %1 seconds").arg(options_.timeoutMs / 1000.0, 0, 'g', 3));
    if (oversized) throw tooLarge();
    // Picks up bytes that no readyRead call has taken, so the cap is tested once more.
    body += reply->readAll();
    if (body.size() > cap) throw tooLarge();
    // A redirect that was not followed (to http, or one too many) says so, not its status.
    if (reply->error() == QNetworkReply::InsecureRedirectError ||
        reply->error() == QNetworkReply::TooManyRedirectsError)
        throw HttpError(describe(reply->error(), options_.peer));
    // Qt also reports a status such as 404 as a network error, so the status is read first to give
    // the clearer message. A connection that breaks after a 200 is still caught by the error test
    // below.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        throw HttpError(
            QStringLiteral("%1 answered with HTTP status %2").arg(options_.peer).arg(status.toInt()));
    if (reply->error() != QNetworkReply::NoError) throw HttpError(describe(reply->error(), options_.peer));
    if (!status.isValid()) throw HttpError(QStringLiteral("%1 sent no HTTP reply").arg(options_.peer));
    return body;
}

}  // namespace core
