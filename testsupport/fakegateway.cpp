/*
 * Runs a scripted HTTP or HTTPS server inside a thread's event loop. Construction starts the
 * thread and returns once run() has tried to listen and published the port. From then on each
 * connection's bytes go to answer(), which records the request, takes a reply and writes it or
 * plays its fault. The test's thread and the server's share the port, script, default reply and
 * recorded requests, all under one mutex; the certificate and key are set before the thread starts
 * and only read afterwards.
 */
#include "testsupport/fakegateway.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

namespace testsupport {

QStringList FakeGateway::Request::keys() const {
    QStringList result;
    for (const auto& pair : query) result << pair.first;
    return result;
}

// The first pair wins when a key is repeated. A missing key and a key with an empty value both
// read as empty text; keys() tells them apart.
QString FakeGateway::Request::value(const QString& key) const {
    for (const auto& pair : query)
        if (pair.first == key) return pair.second;
    return {};
}

FakeGateway::FakeGateway() {
    startServing();
}

FakeGateway::FakeGateway(const QSslCertificate& certificate, const QSslKey& key)
    : certificate_(certificate), key_(key) {
    startServing();
}

void FakeGateway::startServing() {
    QMutexLocker lock(&mutex_);
    // The wait releases the mutex, which run() needs to set ready_. The loop covers a wake-up that
    // comes before ready_ is true.
    start();
    while (!ready_) started_.wait(&mutex_);
}

FakeGateway::~FakeGateway() {
    quit();
    // The thread uses the members until run() returns, so it must have ended before they are
    // destroyed.
    wait();
}

QString FakeGateway::address(const QString& path) const {
    QMutexLocker lock(&mutex_);
    return QStringLiteral("%1://127.0.0.1:%2%3?")
        .arg(certificate_.isNull() ? QStringLiteral("http") : QStringLiteral("https"))
        .arg(port_)
        .arg(path);
}

QString FakeGateway::url(const QString& path) const {
    // Takes no lock here: address() locks the mutex, which is not recursive.
    return address(path).chopped(1);
}

void FakeGateway::script(const QList<Reply>& replies) {
    QMutexLocker lock(&mutex_);
    // Replaces what is left of an earlier script instead of adding to it.
    script_ = replies;
}

void FakeGateway::setDefaultReply(const Reply& reply) {
    QMutexLocker lock(&mutex_);
    default_ = reply;
}

QList<FakeGateway::Request> FakeGateway::requests() const {
    QMutexLocker lock(&mutex_);
    return requests_;
}

void FakeGateway::clearRequests() {
    QMutexLocker lock(&mutex_);
    requests_.clear();
}

void FakeGateway::run() {
    // Made here and not in the constructor, so that the server and its sockets belong to this
    // thread and their signals are handled in its event loop.
    std::unique_ptr<QTcpServer> made;
    if (certificate_.isNull()) {
        made = std::make_unique<QTcpServer>();
    } else {
        auto tls = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate_);
        configuration.setPrivateKey(key_);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls->setSslConfiguration(configuration);
        made = std::move(tls);
    }
    QTcpServer& server = *made;
    // Port 0 lets the system choose a free port, so servers running side by side do not collide.
    const bool listening = server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [this, &server] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            auto* buffer = new QByteArray;
            // The buffer lives as long as its socket: disconnecting schedules the socket's
            // deletion, and that deletion frees the buffer.
            QObject::connect(socket, &QObject::destroyed, socket, [buffer] { delete buffer; });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket, buffer] { answer(socket, *buffer); });
        }
    });
    {
        QMutexLocker lock(&mutex_);
        port_ = listening ? server.serverPort() : 0;
        // Set even when listening failed, or the constructor would wait forever; the port is then
        // 0.
        ready_ = true;
        started_.wakeAll();
    }
    exec();
}

void FakeGateway::answer(QTcpSocket* socket, QByteArray& buffer) {
    buffer += socket->readAll();
    // A request may arrive in several reads; nothing is answered until the blank line that ends
    // its headers is in.
    if (!buffer.contains("\r\n\r\n")) return;
    const QByteArray line = buffer.left(buffer.indexOf("\r\n"));
    buffer.clear();
    // "GET /path?query HTTP/1.1"
    const QList<QByteArray> words = line.split(' ');
    // For "GET /send?to=1 HTTP/1.1" the target is "/send?to=1"; a line without a second word gives
    // an empty one. The path is kept without percent-decoding.
    const QByteArray target = words.value(1);
    const qsizetype mark = target.indexOf('?');
    Request request;
    request.path = QString::fromUtf8(mark < 0 ? target : target.left(mark));
    request.rawQuery = mark < 0 ? QByteArray() : target.mid(mark + 1);
    if (!request.rawQuery.isEmpty()) {
        for (const QByteArray& pair : request.rawQuery.split('&')) {
            // Only the first "=" divides: "a=1=2" gives key "a" and value "1=2", and a bare "a"
            // gets an empty value.
            const qsizetype equals = pair.indexOf('=');
            const QByteArray key = equals < 0 ? pair : pair.left(equals);
            const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
            request.query.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                                  QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
        }
    }
    Reply reply;
    {
        QMutexLocker lock(&mutex_);
        // Recorded before any reply is sent, so a test that has its answer finds the request in
        // requests(). Requests that meet a fault are recorded too.
        requests_.append(request);
        reply = script_.isEmpty() ? default_ : script_.takeFirst();
    }
    switch (reply.fault) {
        case Fault::CloseWithoutReply:
            socket->abort();
            return;
        case Fault::NoReply:
            return;
        case Fault::None:
            break;
    }
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    response += "Content-Type: text/plain; charset=utf-8\r\n";
    response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (!reply.location.isEmpty()) response += "Location: " + reply.location + "\r\n";
    response += "Connection: close\r\n\r\n";
    response += reply.body;
    socket->write(response);
    // Closes only after the pending response bytes are written, unlike abort() above.
    socket->disconnectFromHost();
}

}  // namespace testsupport
