/*
 * Checks the HTTP getter against a fake gateway that records requests and plays back replies or
 * faults. A good reply comes back as text; a bad status, an oversized reply, a lost connection,
 * silence or an unusable address ends in core::HttpError. The first test also runs urlEncode and
 * buildSmsUrl, so the escaping is proved by what the gateway receives.
 */
#include "core/httpgetter.h"

#include <gtest/gtest.h>

#include "sms/smsdialects.h"
#include "testsupport/fakegateway.h"

namespace {

using testsupport::FakeGateway;

TEST(NetworkHttpGetter, ReachesTheGatewayWithEachValueIntact) {
    FakeGateway gateway;
    gateway.script({{200, "Message Sent OK", FakeGateway::Fault::None}});
    // Left unescaped, the & in this password would end its value after "p" and start a new key.
    const sms::GatewayAccount account{
        gateway.address(), QStringLiteral("desk"), QStringLiteral("p&ss=?1"), QStringLiteral("BRNT"), {}};
    // The signs +, =, &, ? and % can all have a meaning in a query; % travels as %25 and must
    // arrive as %.
    const QString text = sms::urlEncode(QStringLiteral("  ClientCode- C1-NIFTY +50@100.00 a+b=c?&50%"));
    core::NetworkHttpGetter getter;
    EXPECT_EQ(
        getter.get(sms::buildSmsUrl(QStringLiteral("SMS19"), account, QStringLiteral("919876543210"), text)),
        QStringLiteral("Message Sent OK"));

    const QList<FakeGateway::Request> requests = gateway.requests();
    ASSERT_EQ(requests.size(), 1);
    const FakeGateway::Request& r = requests.first();
    EXPECT_EQ(r.path, QStringLiteral("/send"));
    EXPECT_EQ(r.keys(),
              (QStringList{QStringLiteral("username"), QStringLiteral("password"), QStringLiteral("sender"),
                           QStringLiteral("to"), QStringLiteral("message"), QStringLiteral("priority"),
                           QStringLiteral("dnd"), QStringLiteral("unicode")}));
    EXPECT_EQ(r.value(QStringLiteral("username")), QStringLiteral("desk"));
    EXPECT_EQ(r.value(QStringLiteral("password")), QStringLiteral("p&ss=?1"));
    EXPECT_EQ(r.value(QStringLiteral("to")), QStringLiteral("919876543210"));
    // The blank at the end is the one buildSmsUrl adds; the two in front belong to the text.
    EXPECT_EQ(r.value(QStringLiteral("message")),
              QStringLiteral("  ClientCode- C1-NIFTY +50@100.00 a+b=c?&50% "));
    EXPECT_EQ(r.value(QStringLiteral("unicode")), QStringLiteral("0"));
}

TEST(NetworkHttpGetter, FailuresSayWhyWithoutTheAddress) {
    struct Case {
        const char* name;
        FakeGateway::Reply reply;
        const char* reason;  // the error's text holds this
    };
    // The oversized body is 65537 bytes, one more than 64 x 1024, which tests the cap at its edge.
    const Case cases[] = {
        {"ServerError", {500, "secret-free body", FakeGateway::Fault::None}, "HTTP status 500"},
        {"NotFound", {404, "", FakeGateway::Fault::None}, "HTTP status 404"},
        {"Oversized", {200, QByteArray(64 * 1024 + 1, 'x'), FakeGateway::Fault::None}, "larger than 64 KB"},
        {"Closed", {200, "", FakeGateway::Fault::CloseWithoutReply}, "closed the connection"},
        {"Silent", {200, "", FakeGateway::Fault::NoReply}, "no reply within"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGateway gateway;
        // Every request meets the fault (the client may try a closed connection once more).
        gateway.setDefaultReply(c.reply);
        // A short limit: the silent gateway never answers, so only the limit ends the wait.
        core::NetworkHttpGetter getter(300);
        // The address carries a password so that the checks below can tell whether the reason
        // repeats it.
        const QString url = gateway.address() + QStringLiteral("password=TopSecret");
        try {
            getter.get(url);
            ADD_FAILURE() << "no error";
        } catch (const core::HttpError& e) {
            EXPECT_TRUE(e.reason().contains(QString::fromLatin1(c.reason))) << e.reason().toStdString();
            EXPECT_FALSE(e.reason().contains(QStringLiteral("TopSecret")));
            EXPECT_FALSE(e.reason().contains(QStringLiteral("127.0.0.1")));
        }
    }
}

// The cap itself is allowed: 65536 bytes pass, one fewer than the size refused above.
TEST(NetworkHttpGetter, ReplyOfExactlyTheCapIsTaken) {
    FakeGateway gateway;
    gateway.script({{200, QByteArray(64 * 1024, 'y'), FakeGateway::Fault::None}});
    core::NetworkHttpGetter getter;
    EXPECT_EQ(getter.get(gateway.address()).size(), 64 * 1024);
}

TEST(NetworkHttpGetter, RefusesAnAddressThatIsNotHttp) {
    core::NetworkHttpGetter getter;
    for (const char* url : {"", "ftp://host/x", "file:///etc/passwd", "send?user=1", "http://"}) {
        SCOPED_TRACE(url);
        EXPECT_THROW(getter.get(QString::fromLatin1(url)), core::HttpError);
    }
}

}  // namespace
