#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QThread>
#include <QWaitCondition>

class QTcpSocket;

namespace testsupport {

// A web SMS gateway for tests: an HTTP server on the loopback address, on a thread of its own
// (so it answers whichever thread sends and waits), that records every request and answers each
// with the next scripted reply (then with the default reply). Nothing leaves the machine.
class FakeGateway : public QThread {
    Q_OBJECT
public:
    enum class Fault {
        None,
        CloseWithoutReply,  // closes the connection at once
        NoReply,            // keeps the connection open and never answers
    };
    struct Reply {
        int status = 200;
        QByteArray body = "OK";
        Fault fault = Fault::None;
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
    ~FakeGateway() override;

    // "http://127.0.0.1:<port><path>?" (the address prefix a gateway's settings hold).
    QString address(const QString& path = QStringLiteral("/send")) const;

    void script(const QList<Reply>& replies);
    void setDefaultReply(const Reply& reply);
    QList<Request> requests() const;
    void clearRequests();

protected:
    void run() override;

private:
    void answer(QTcpSocket* socket, QByteArray& buffer);

    mutable QMutex mutex_;
    QWaitCondition started_;
    QList<Reply> script_;
    Reply default_;
    QList<Request> requests_;
    quint16 port_ = 0;
    bool ready_ = false;
};

}  // namespace testsupport
