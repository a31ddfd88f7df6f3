/*
 * Checks the trade summary SMS in two stages: summaryLine on contracts written out by hand, then
 * sendTradeSms from the trade table to the requests a fake gateway receives. The fixture prepares
 * the schema, a stored gateway with its password and the default gateway; each test then adds
 * clients and trades and calls run(). What a run did is read from three places: the messages in
 * its outcome, the requests the gateway recorded and the SMS_SEND marks left in the table. The
 * marks matter most, since a marked trade is not picked up by a later run.
 */
#include "sms/tradesms.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/base/decimalvariant.h"
#include "core/schema/schemaupgrade.h"
#include "sms/gatewaystore.h"
#include "testsupport/databasetest.h"
#include "testsupport/fakegateway.h"
#include "testsupport/rows.h"

namespace {

using sms::ContractSummary;
using testsupport::FakeGateway;

// The parse result is dereferenced without a check, so pass only texts that are valid decimals.
core::Decimal dec(const char* text) {
    return *core::Decimal::parse(text);
}

TEST(SummaryLine, OneLinePerContractAsTheClientReadsIt) {
    struct Case {
        const char* name;
        ContractSummary contract;
        const char* line;
    };
    const QDate expiry(2022, 7, 28);
    // The last four values are buy quantity, buy value, sale quantity and sale value, where a
    // value is the sum of quantity x price and not a price: 5000 / 50 prints as 100.00. Halves
    // round away from zero, so 2.01 / 2 = 1.005 gives 1.01 and 0.125 gives 0.13. A side whose
    // value is 0 is left out even with a quantity of 10, whereas a strike of 0 is printed and only
    // a null one is dropped.
    const Case cases[] = {
        {"BoughtAndSold",
         {QStringLiteral("C1"), QStringLiteral("NIFTY"), expiry, QStringLiteral("FX"), dec("0"), dec("50"),
          dec("5000"), dec("25"), dec("2525")},
         "  ClientCode- C1-NIFTY28Jul2022FX0 +50@100.00 -25@101.00"},
        {"BoughtOnly",
         {QStringLiteral("C1"), QStringLiteral("NIFTY"), expiry, QStringLiteral("CE"), dec("17500.50"),
          dec("75"), dec("1500.75"), dec("0"), dec("0")},
         "  ClientCode- C1-NIFTY28Jul2022CE17500.5 +75@20.01"},
        {"AverageHalfAwayFromZero",
         {QStringLiteral("C2"), QStringLiteral("SBIN"), QDate(2022, 1, 5), QStringLiteral("PE"), dec("450"),
          dec("2"), dec("2.01"), dec("1"), dec("0.125")},
         "  ClientCode- C2-SBIN05Jan2022PE450 +2@1.01 -1@0.13"},
        {"PriceZeroHasNeitherSide",
         {QStringLiteral("C3"), QStringLiteral("INFY"), expiry, QStringLiteral("FX"), dec("0"), dec("10"),
          dec("0"), dec("10"), dec("0")},
         "  ClientCode- C3-INFY28Jul2022FX0"},
        {"MissingValuesAddNothing",
         {QStringLiteral("C4"), QString(), QDate(), QString(), core::Decimal::null(), dec("0"), dec("0"),
          dec("3"), dec("3000.3")},
         "  ClientCode- C4- -3@1000.10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sms::summaryLine(c.contract), QString::fromLatin1(c.line));
    }
}

// Every test starts with SMS2 as the default gateway. Its dialect carries a password, so the
// password check applies, and it shows the gateway's reply, so scripted replies can turn up as
// messages.
class TradeSmsTest : public testsupport::DatabaseTest {
protected:
    // The order matters: the secrets path is moved to the temporary directory before the password
    // store is used, so the saved password stays out of the desk's own settings file, and the
    // schema and the gateway table must exist before the account is saved.
    void SetUpDatabase() override {
        ASSERT_TRUE(secrets_.isValid());
        core::SecretStore::setDefaultFilePath(secrets_.filePath(QStringLiteral("brenit.ini")));
        schema::PrepareDatabase(db());
        sms::GatewayStore store(db(), sms::gatewayPasswords());
        store.prepareTable();
        // The "&" in the password makes every request depend on escaping: sent raw, it would split
        // the query into an extra parameter.
        store.save({QStringLiteral("SMS2"),
                    QStringLiteral("BRNT"),
                    {},
                    QStringLiteral("desk"),
                    gateway.address(),
                    QStringLiteral("p&ss")},
                   false);
        db().exec(QStringLiteral("UPDATE SYSADM.PARAMETER SET DEFAULT_GATEWAY = 'SMS2'"));
    }
    // The default path is shared by the whole process and the temporary directory goes away with
    // the fixture, so the path is reset before a later test could use it.
    void TearDown() override {
        core::SecretStore::setDefaultFilePath({});
        DatabaseTest::TearDown();
    }
    // An empty mobile stands for a client without a number. sendTradeSms tests MOBILENOS IS NULL,
    // so the empty text has to arrive in the table as NULL.
    void client(const char* code, const char* mobile, const char* smsEnable = "Y") {
        db().exec(QStringLiteral("INSERT INTO SYSADM.PARTYMST (PAR_CODE, PAR_NAME, MOBILENOS, SMS_ENABLE)"
                                 " VALUES (:code, :code, :mobile, :sms)"),
                  {{QStringLiteral(":code"), QString::fromLatin1(code)},
                   {QStringLiteral(":mobile"), QString::fromLatin1(mobile)},
                   {QStringLiteral(":sms"), QString::fromLatin1(smsEnable)}});
    }
    // The sign of the quantity picks the side, positive for a purchase and negative for a sale.
    // SMS_SEND is left out of the insert, which makes the trade pending unless its status is '13'.
    void trade(const char* code, const char* symbol, int qty, const char* price, const char* status = "11",
               const QDate& expiry = QDate(2022, 7, 28)) {
        db().exec(QStringLiteral("INSERT INTO SYSADM.FOTRNMAST (CLIENTCODE, SYMBOL, EXPIRYDATE, OPTIONTYPE,"
                                 " STRIKEPRICE, TRN_QTY, TRADEPRICE, TRADESTATUS, TRADE_DATE)"
                                 " VALUES (:code, :symbol, :expiry, 'FX', 0, :qty, :price, :status, :day)"),
                  {{QStringLiteral(":code"), QString::fromLatin1(code)},
                   {QStringLiteral(":symbol"), QString::fromLatin1(symbol)},
                   {QStringLiteral(":expiry"), expiry},
                   {QStringLiteral(":qty"), qty},
                   {QStringLiteral(":price"), core::decimalVariant(dec(price))},
                   {QStringLiteral(":status"), QString::fromLatin1(status)},
                   {QStringLiteral(":day"), QDate(2022, 7, 28)}});
    }
    // The password store is obtained anew for each run, so a password removed after the set-up is
    // missing from the run as well.
    core::Outcome run() {
        core::NetworkHttpGetter getter(5000);
        core::Progress progress;
        return sms::sendTradeSms(db(), getter, progress, sms::gatewayPasswords());
    }
    // Each trade as "client|symbol|status|mark" in client, symbol and status order.
    QStringList marks() {
        // A NULL mark appears as "-", so "-" means still pending and "Y" means marked.
        return testsupport::rows(
            db(), QStringLiteral("SELECT CLIENTCODE, SYMBOL, TRADESTATUS, SMS_SEND FROM"
                                 " SYSADM.FOTRNMAST ORDER BY CLIENTCODE, SYMBOL, TRADESTATUS"));
    }
    // The lines each request carried, counted.
    QList<int> linesPerSms() {
        // Each summary line starts with this prefix, so counting it counts the lines. The key
        // "smstext" belongs to the SMS2 dialect; under a gateway with another key for the text the
        // counts would not hold.
        QList<int> counts;
        for (const FakeGateway::Request& r : gateway.requests())
            counts << int(r.value(QStringLiteral("smstext")).count(QStringLiteral("  ClientCode- ")));
        return counts;
    }

    QTemporaryDir secrets_;
    FakeGateway gateway;
};

TEST_P(TradeSmsTest, WithoutADefaultGatewayNothingIsSentOrMarked) {
    client("A", "919876543210");
    trade("A", "NIFTY", 50, "100");
    db().exec(QStringLiteral("UPDATE SYSADM.PARAMETER SET DEFAULT_GATEWAY = NULL"));
    const core::Outcome outcome = run();
    ASSERT_EQ(outcome.messages.size(), 1);
    EXPECT_EQ(outcome.messages[0].text, QStringLiteral("Default Gateway Not Defined in Parameters"));
    EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(outcome.messages[0].icon, msg::Icon::Critical);
    EXPECT_TRUE(gateway.requests().isEmpty());
    EXPECT_EQ(marks(), QStringList{QStringLiteral("A|NIFTY|11|-")});
}

// Where this desk holds no password for the gateway (it is kept in the settings file of the desk
// that saved it), a run sends nothing, marks nothing (not even the trades of clients without a
// mobile number) and says so once, naming the gateway and where to type the password.
TEST_P(TradeSmsTest, WithoutThePasswordOnThisDeskNothingIsSentOrMarked) {
    client("A", "9811111111");
    client("B", "9822222222");
    client("N", "");
    // N's trade is the sensitive one: sendTradeSms marks the trades of clients without a mobile
    // number in an update of its own, before any request, so the password check has to come ahead
    // of that update.
    for (const char* c : {"A", "B", "N"}) trade(c, "NIFTY", 50, "100");
    struct Case {
        const char* name;
        const char* gateway;
    };
    // Two ways to end up without a password: SMS2 has a stored row whose password is removed
    // below, while INFINI was never saved at all. Both must stop the run with the same message.
    const Case cases[] = {
        {"password_saved_on_another_desk", "SMS2"},
        {"gateway_without_settings", "INFINI"},
    };
    sms::gatewayPasswords().remove(QStringLiteral("SMS2"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("UPDATE SYSADM.PARAMETER SET DEFAULT_GATEWAY = :g"),
                  {{QStringLiteral(":g"), QString::fromLatin1(c.gateway)}});
        const core::Outcome outcome = run();
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_EQ(
            outcome.messages[0].text,
            QStringLiteral("The SMS gateway %1 needs its password, and this desk holds none for it. Type the "
                           "password in \"SMS Gateway Setting\" (Master, SMS Gateway Settings) and save it. "
                           "No SMS was sent and no trade was marked.")
                .arg(QLatin1String(c.gateway)));
        EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Error"));
        EXPECT_EQ(outcome.messages[0].icon, msg::Icon::Critical);
        EXPECT_FALSE(outcome.changed);
        EXPECT_TRUE(gateway.requests().isEmpty());
        EXPECT_EQ(marks(), (QStringList{"A|NIFTY|11|-", "B|NIFTY|11|-", "N|NIFTY|11|-"}));
    }
}

TEST_P(TradeSmsTest, TenContractsGoInSmsOfFourFiveAndOneLines) {
    client("A", "919876543210");
    const char* symbols[] = {"S01", "S02", "S03", "S04", "S05", "S06", "S07", "S08", "S09", "S10"};
    // The numbers are padded to two digits because contracts are read in symbol order; an unpadded
    // "S10" would sort before "S2" and shift the lines between the SMS.
    for (const char* symbol : symbols) trade("A", symbol, 1, "10");
    const core::Outcome outcome = run();
    // A status is shown only where the next client begins, and with a single client there is no
    // such point.
    EXPECT_TRUE(outcome.messages.isEmpty()) << outcome.messages.value(0).text.toStdString();
    EXPECT_EQ(linesPerSms(), (QList<int>{4, 5, 1}));
    const QList<FakeGateway::Request> requests = gateway.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].keys(),
              (QStringList{QStringLiteral("userid"), QStringLiteral("password"), QStringLiteral("gsmid"),
                           QStringLiteral("mobile"), QStringLiteral("smstext")}));
    EXPECT_EQ(requests[0].value(QStringLiteral("password")), QStringLiteral("p&ss"));
    EXPECT_EQ(requests[0].value(QStringLiteral("mobile")), QStringLiteral("9876543210"));
    // The line that passed the limit opens the next SMS and is not lost.
    EXPECT_TRUE(
        requests[1].value(QStringLiteral("smstext")).startsWith(QStringLiteral("  ClientCode- A-S05")));
    EXPECT_EQ(requests[2].value(QStringLiteral("smstext")),
              QStringLiteral("  ClientCode- A-S1028Jul2022FX0 +1@10.00 "));
    for (const QString& row : marks()) EXPECT_TRUE(row.endsWith(QStringLiteral("|Y"))) << row.toStdString();
}

TEST_P(TradeSmsTest, OnlyTheStatusAtTheChangeOfClientIsShown) {
    client("A", "9811111111");
    client("B", "9822222222");
    for (const char* c : {"A", "B"}) {
        trade(c, "NIFTY", 50, "100");
        trade(c, "SBIN", -5, "450.5");
    }
    // Replies are handed out in request order, so the first belongs to A and the second to B. A's
    // SMS goes out when B's first row is met; B's goes out at the end of the list, where the
    // status is dropped.
    gateway.script({{200, "ERR A", FakeGateway::Fault::None}, {200, "ERR B", FakeGateway::Fault::None}});
    const core::Outcome outcome = run();
    ASSERT_EQ(outcome.messages.size(), 1);
    EXPECT_EQ(outcome.messages[0].text, QStringLiteral("ERR A"));
    EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Validate"));
    EXPECT_EQ(linesPerSms(), (QList<int>{2, 2}));
    EXPECT_EQ(gateway.requests()[0].value(QStringLiteral("smstext")),
              QStringLiteral(
                  "  ClientCode- A-NIFTY28Jul2022FX0 +50@100.00  ClientCode- A-SBIN28Jul2022FX0 -5@450.50 "));
    // sendTradeSms takes over the new client's number only after the held lines of the previous
    // client have gone, otherwise A's lines would go to B.
    EXPECT_EQ(gateway.requests()[1].value(QStringLiteral("mobile")), QStringLiteral("9822222222"));
}

TEST_P(TradeSmsTest, WhatIsMarkedByStatusMobileAndFlag) {
    client("A", "9811111111");
    client("N", "");  // SMS-enabled, no mobile number
    client("D", "9833333333", "N");
    // The first two trades are one contract: (10 x 100 + 10 x 102) / 20 = 101.00. The price of 999
    // on the '13' trade would show at once in the average if that trade were summed too.
    trade("A", "NIFTY", 10, "100", "12");
    trade("A", "NIFTY", 10, "102", "BF");
    trade("A", "NIFTY", 10, "999", "13");
    trade("N", "NIFTY", 10, "100");
    trade("D", "NIFTY", 10, "100");
    const core::Outcome outcome = run();
    EXPECT_TRUE(outcome.changed);
    ASSERT_EQ(gateway.requests().size(), 1);
    // '12' and 'BF' are summed together; the opening position '13' is neither sent nor marked.
    EXPECT_EQ(gateway.requests()[0].value(QStringLiteral("smstext")),
              QStringLiteral("  ClientCode- A-NIFTY28Jul2022FX0 +20@101.00 "));
    // N is marked without having received an SMS, while D, whose SMS flag is 'N', stays pending.
    EXPECT_EQ(marks(), (QStringList{QStringLiteral("A|NIFTY|12|Y"), QStringLiteral("A|NIFTY|13|-"),
                                    QStringLiteral("A|NIFTY|BF|Y"), QStringLiteral("D|NIFTY|11|-"),
                                    QStringLiteral("N|NIFTY|11|Y")}));
}

TEST_P(TradeSmsTest, AFailedSendEndsTheRunWithTheClientsBeforeItMarked) {
    struct Case {
        const char* name;
        FakeGateway::Reply failure;
        const char* reason;
    };
    // One failure comes from the HTTP status, the other from a body one byte over 64 KB that
    // arrives with status 200. The run must treat both alike.
    const Case cases[] = {
        {"ServerError", {500, "down", FakeGateway::Fault::None}, "HTTP status 500"},
        {"Oversized", {200, QByteArray(64 * 1024 + 1, 'x'), FakeGateway::Fault::None}, "larger than 64 KB"},
    };
    client("A", "9811111111");
    client("B", "9822222222");
    client("C", "9833333333");
    for (const char* c : {"A", "B", "C"}) trade(c, "NIFTY", 1, "100");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset A would still be marked from the case before, and the first scripted
        // reply would go to B.
        db().exec(QStringLiteral("UPDATE SYSADM.FOTRNMAST SET SMS_SEND = NULL"));
        gateway.clearRequests();
        // The first reply lets A through and the second fails B, so C has a pending trade that
        // must not be tried.
        gateway.script({{200, "OK", FakeGateway::Fault::None}, c.failure});
        const core::Outcome outcome = run();
        ASSERT_EQ(outcome.messages.size(), 2u) << "A's status, then the error";
        EXPECT_EQ(outcome.messages[0].text, QStringLiteral("OK"));
        EXPECT_EQ(outcome.messages[1].title, QStringLiteral("Error"));
        EXPECT_EQ(outcome.messages[1].icon, msg::Icon::Critical);
        EXPECT_TRUE(outcome.messages[1].text.contains(QStringLiteral("SMS2")));
        EXPECT_TRUE(outcome.messages[1].text.contains(QString::fromLatin1(c.reason)));
        // The request URL contains the password, so the error is put together from the gateway's
        // name and the reason, without the URL.
        EXPECT_FALSE(outcome.messages[1].text.contains(QStringLiteral("p&ss")));
        // The flag is set only after the whole list has been sent, so it stays false here even
        // though A's mark was written.
        EXPECT_FALSE(outcome.changed);
        // Marks are collected and written at intervals, so A's may still be waiting when B fails.
        // The send flushes them before it passes the error on; without that A would get the same
        // SMS again in the next run.
        EXPECT_EQ(marks(), (QStringList{QStringLiteral("A|NIFTY|11|Y"), QStringLiteral("B|NIFTY|11|-"),
                                        QStringLiteral("C|NIFTY|11|-")}));
        EXPECT_EQ(gateway.requests().size(), 2);
    }
}

BRENIT_DATABASE_TEST_SUITE(TradeSmsTest);

}  // namespace
