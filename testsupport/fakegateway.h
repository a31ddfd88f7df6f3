#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QThread>
#include <QWaitCondition>

class QTcpSocket;

namespace testsupport {

// A web server for tests (an SMS gateway, the exchange's download site): an HTTP server on the
// loopback address, on a thread of its own (so it answers whichever thread sends and waits),
// that records every request and answers each with the next scripted reply (then with the
// default reply). Given a certificate and its key it speaks HTTPS only. Nothing leaves the
// machine.
class FakeGateway : public QThread {
    Q_OBJECT
public:
    enum class Fault {
        None,
        CloseWithoutReply,  // closes the connection at once
        NoReply,            // keeps the connection open and never answers
    };
    struct Reply {
        Reply(int status_ = 200, QByteArray body_ = "OK", Fault fault_ = Fault::None,
              QByteArray location_ = {})
            : status(status_), body(std::move(body_)), fault(fault_), location(std::move(location_)) {}
        int status;
        QByteArray body;
        Fault fault;
        QByteArray location;  // a Location header (a redirect)
    };
    // One request as received: its path and its query, split on "&" first, then each key and
    // value percent-decoded ("+" stays "+").
    struct Request {
        QString path;
        QByteArray rawQuery;
        QList<QPair<QString, QString>> query;
        QStringList keys() const;
        QString value(const QString& key) const;
    };

    FakeGateway();
    // HTTPS with this identity (testsupport::SelfSignedIdentity).
    FakeGateway(const QSslCertificate& certificate, const QSslKey& key);
    ~FakeGateway() override;

    // "http://127.0.0.1:<port><path>?" (the address prefix a gateway's settings hold); https
    // for a server with a certificate.
    QString address(const QString& path = QStringLiteral("/send")) const;
    // "https://127.0.0.1:<port><path>", without the query mark.
    QString url(const QString& path) const;

    void script(const QList<Reply>& replies);
    void setDefaultReply(const Reply& reply);
    QList<Request> requests() const;
    void clearRequests();

protected:
    void run() override;

private:
    void startServing();
    void answer(QTcpSocket* socket, QByteArray& buffer);

    mutable QMutex mutex_;
    QWaitCondition started_;
    QList<Reply> script_;
    Reply default_;
    QList<Request> requests_;
    QSslCertificate certificate_;
    QSslKey key_;
    quint16 port_ = 0;
    bool ready_ = false;
};

}  // namespace testsupport
