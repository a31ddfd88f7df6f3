/*
 * Creates the trade, price, party and branch tables, points the global dates at the day constants,
 * and inserts the rows a test asks for. A test derives from TradeTest and calls the insert helpers
 * before it runs the code that reads the tables. The helpers are independent of each other: a
 * trade brings neither a price nor a client row with it. The days exist in two forms, QDate
 * constants for the rows and text globals for the code under test, and both have to name the same
 * days.
 */
#pragma once

#include <QDate>
#include <QString>

#include "core/base/decimal.h"
#include "core/globals.h"
#include "core/schema/backofficetables.h"
#include "testsupport/databasetest.h"
#include "testsupport/restore.h"

// The trade, price and client master rows the net position reports of a test are built from:
// business date 25-01-2024, previous close 24-01-2024.
namespace tradefixture {

inline const QDate kToday(2024, 1, 25);
inline const QDate kYesterday(2024, 1, 24);
// Lies after kToday, so a trade with the default expiry is still open on the business date.
inline const QDate kExpiry(2024, 2, 29);

// The text must be a valid number, because the parse result is dereferenced without a check.
inline core::Decimal dec(const char* text) {
    return *core::Decimal::parse(text);
}

// One row of sysadm.fotrnmast; an empty text is NULL.
struct Trade {
    // Tests fill the fields by position, as in {"C1", "FUTSTKSAMED", "", "", "11", "1", "10"}. A
    // new field belongs at the end with a default; placed earlier it would shift the values into
    // the wrong columns and still compile.
    const char* client;
    const char* contract;  // SECURITYNAME; its first six characters are the instrument type
    const char* optionType;
    const char* strike;
    const char* status;
    const char* qty;
    const char* price;
    const char* brok = "";
    QDate tradeDate = kToday;
    const char* ctclId = "";
    const char* userId = "";
    QDate expiry = kExpiry;
};

class TradeTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::fotrnmastTable(), schema::fodailypriceTable(),
                                         schema::partyMasterTable(), schema::fobranchfileTable()});
        // The same days as kToday and kYesterday in day-month-year text; change them together.
        functions::gCurDate = QStringLiteral("25-01-2024");
        functions::gPClosDate = QStringLiteral("24-01-2024");
    }

    void trade(const Trade& t) {
        // The contract fills three columns: OPTSTKSCALE is stored whole as the name, then split
        // into type OPTSTK and symbol SCALE.
        const QString contract = QString::fromLatin1(t.contract);
        db().exec(
            QStringLiteral("insert into sysadm.fotrnmast (CLIENTCODE, SECURITYNAME, INSTRUMENT_TYPE, SYMBOL, "
                           "EXPIRYDATE, STRIKEPRICE, OPTIONTYPE, TRADESTATUS, TRN_QTY, TRADEPRICE, TRN_BROK, "
                           "TRADE_DATE, TRN_CTCLID, USERID) "
                           "values (:c, :n, :i, :s, :e, :k, :o, :st, :q, :p, :b, :d, :ct, :u)"),
            {{QStringLiteral(":c"), QString::fromLatin1(t.client)},
             {QStringLiteral(":n"), contract},
             {QStringLiteral(":i"), contract.left(6)},
             {QStringLiteral(":s"), contract.mid(6)},
             {QStringLiteral(":e"), t.expiry},
             {QStringLiteral(":k"), QString::fromLatin1(t.strike)},
             {QStringLiteral(":o"), QString::fromLatin1(t.optionType)},
             {QStringLiteral(":st"), QString::fromLatin1(t.status)},
             {QStringLiteral(":q"), QString::fromLatin1(t.qty)},
             {QStringLiteral(":p"), QString::fromLatin1(t.price)},
             {QStringLiteral(":b"), QString::fromLatin1(t.brok)},
             {QStringLiteral(":d"), t.tradeDate},
             {QStringLiteral(":ct"), QString::fromLatin1(t.ctclId)},
             {QStringLiteral(":u"), QString::fromLatin1(t.userId)}});
    }
    // Takes the full contract name, prefix included, not the symbol. Repeated calls for one
    // contract and day add further rows rather than replacing the first.
    void price(const QDate& date, const char* contract, const char* strike, const char* optionType,
               const char* close) {
        db().exec(QStringLiteral("insert into sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE, "
                                 "CLOSPRICE) values (:w, :n, :k, :o, :c)"),
                  {{QStringLiteral(":w"), date},
                   {QStringLiteral(":n"), QString::fromLatin1(contract)},
                   {QStringLiteral(":k"), QString::fromLatin1(strike)},
                   {QStringLiteral(":o"), QString::fromLatin1(optionType)},
                   {QStringLiteral(":c"), QString::fromLatin1(close)}});
    }
    void client(const char* code, const char* name, const char* mobile, const char* branch = "",
                const char* group = "") {
        db().exec(QStringLiteral("insert into sysadm.partymst (PAR_CODE, PAR_NAME, MOBILENOS, BRANCHIND, "
                                 "GROUPCLIENT) values (:c, :n, :m, :b, :g)"),
                  {{QStringLiteral(":c"), QString::fromLatin1(code)},
                   {QStringLiteral(":n"), QString::fromLatin1(name)},
                   {QStringLiteral(":m"), QString::fromLatin1(mobile)},
                   {QStringLiteral(":b"), QString::fromLatin1(branch)},
                   {QStringLiteral(":g"), QString::fromLatin1(group)}});
    }

    // As a member it exists before SetUpDatabase changes the global dates and is destroyed only
    // with the fixture, after the test body.
    testsupport::RestoreGlobals globals;
};

}  // namespace tradefixture
