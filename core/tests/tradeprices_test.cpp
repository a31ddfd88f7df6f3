#include "core/tradeprices.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QVariant>

#include "core/db/transaction.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "testsupport/databasetest.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/rows.h"

namespace {

const QDate kJul1(2022, 7, 1);
const QDate kJul4(2022, 7, 4);
const QDate kExpiry(2022, 7, 28);
const QString kNifty = QStringLiteral("FUTIDXNIFTY28JUL2022");
const QString kAccCall = QStringLiteral("OPTSTKACC28JUL2022");

// The fill as one statement that groups every trade in the database: what the trades' grouping
// in the program must give, row for row.
const QString kGroupedInTheDatabase = QStringLiteral(
    "WITH Z AS MATERIALIZED (SELECT TOKEN, CONT_NAME, COALESCE(STRIKEPRICE, 0) AS S,"
    " COALESCE(OPTIONTYPE, 'FX') AS T FROM sysadm.FO_TOKENS),"
    " P AS MATERIALIZED (SELECT DISTINCT CONTNAME, COALESCE(STRIKEPRICE, 0) AS S,"
    " COALESCE(OPTIONTYPE, 'FX') AS T FROM sysadm.fodailyprice)"
    " INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, CLOSPRICE, EXPIRYDATE, OPTIONTYPE, CODE)"
    " SELECT Y.TRADE_DATE, Y.SECURITYNAME, COALESCE(Y.STRIKEPRICE, 0), Y.TRADEPRICE, Y.EXPIRYDATE,"
    " Y.OPTIONTYPE, Z.TOKEN"
    " FROM (SELECT MAX(A.ROW_ID) AS RWID FROM sysadm.fotrnmast A GROUP BY A.TRADE_DATE, A.SECURITYNAME,"
    " COALESCE(A.STRIKEPRICE, 0), A.EXPIRYDATE, A.OPTIONTYPE) X"
    " JOIN sysadm.fotrnmast Y ON Y.ROW_ID = X.RWID"
    " JOIN Z ON Z.CONT_NAME = Y.SECURITYNAME AND Z.S = COALESCE(Y.STRIKEPRICE, 0)"
    " AND Z.T = COALESCE(Y.OPTIONTYPE, 'FX')"
    " LEFT JOIN P ON P.CONTNAME = Y.SECURITYNAME AND P.S = COALESCE(Y.STRIKEPRICE, 0)"
    " AND P.T = COALESCE(Y.OPTIONTYPE, 'FX')"
    " WHERE P.CONTNAME IS NULL");

// A trade: date, contract name, strike (as written), expiry, option type, price.
struct Trade {
    QDate date;
    QString name;
    QVariant strike;
    QDate expiry;
    QString type;
    QString price;
};

class TradePricesTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::fotrnmastTable(), schema::fodailypriceTable(), schema::foTokensTable()});
    }

    void trades(const QList<Trade>& list) {
        for (const Trade& t : list)
            db().exec(QStringLiteral("INSERT INTO sysadm.fotrnmast (TRADE_DATE, SECURITYNAME, STRIKEPRICE,"
                                     " EXPIRYDATE, OPTIONTYPE, TRADEPRICE) VALUES (:d, :n, :s, :e, :t, :p)"),
                      {{QStringLiteral(":d"), t.date},
                       {QStringLiteral(":n"), t.name},
                       {QStringLiteral(":s"), t.strike},
                       {QStringLiteral(":e"), t.expiry},
                       {QStringLiteral(":t"), t.type},
                       {QStringLiteral(":p"), t.price}});
    }
    void token(int code, const QString& name, const QVariant& strike, const QString& type) {
        db().exec(QStringLiteral("INSERT INTO sysadm.FO_TOKENS (TOKEN, CONT_NAME, STRIKEPRICE, OPTIONTYPE)"
                                 " VALUES (:c, :n, :s, :t)"),
                  {{QStringLiteral(":c"), code},
                   {QStringLiteral(":n"), name},
                   {QStringLiteral(":s"), strike},
                   {QStringLiteral(":t"), type}});
    }
    void priceRow(const QString& name, const QVariant& strike, const QString& type) {
        db().exec(QStringLiteral("INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE,"
                                 " CLOSPRICE, FLAG) VALUES (:d, :n, :s, :t, 1, 'C')"),
                  {{QStringLiteral(":d"), kJul1},
                   {QStringLiteral(":n"), name},
                   {QStringLiteral(":s"), strike},
                   {QStringLiteral(":t"), type}});
    }

    QStringList priceRows() {
        return testsupport::sortedRows(db(), QStringLiteral("SELECT WDATE, CONTNAME, STRIKEPRICE, CLOSPRICE,"
                                                            " EXPIRYDATE, OPTIONTYPE, CODE, FLAG"
                                                            " FROM sysadm.fodailyprice"));
    }
};

// Trades whose grouping turns on NULLs, a strike written two ways, an option type NULL beside
// 'FX', and a newest trade that a read of the table meets before an older one (updated after
// it). The fill gives what the one grouping statement gives, row for row.
TEST_P(TradePricesTest, TradesAreGroupedAsTheDatabaseGroupsThem) {
    const QDate none;
    trades({
        {kJul1, kNifty, QVariant(), kExpiry, QString(), "100"},               // 1: strike NULL counts as 0
        {kJul1, kNifty, QStringLiteral("0"), kExpiry, QString(), "101"},      // 2: newest of 1 and 2
        {kJul1, kNifty, QStringLiteral("0"), kExpiry, "FX", "102"},           // 3: 'FX' apart from NULL
        {kJul4, kNifty, QVariant(), none, "FX", "103"},                       // 4: no expiry
        {kJul4, kNifty, QVariant(), kExpiry, "FX", "104"},                    // 5
        {none, kNifty, QVariant(), kExpiry, "FX", "105"},                     // 6: no date
        {kJul1, kAccCall, QStringLiteral("2.50"), kExpiry, "CE", "7"},        // 7
        {kJul1, kAccCall, QStringLiteral("2.5"), kExpiry, "CE", "8"},         // 8: newest of 7 and 8
        {kJul1, kAccCall, QStringLiteral("5"), kExpiry, "PE", "9"},           // priced under 5.00
        {kJul1, QString(), QVariant(), kExpiry, "FX", "10"},                  // no name
        {kJul1, "FUTSTKXYZ28JUL2022", QVariant(), kExpiry, QString(), "11"},  // priced, no strike or type
        {kJul1, "FUTSTKABC28JUL2022", QVariant(), kExpiry, QString(), "12"},  // no token
    });
    // The older trade of the call, rewritten, lies after the newest in PostgreSQL's table.
    db().exec(QStringLiteral("UPDATE sysadm.fotrnmast SET TRADEPRICE = 6.5 WHERE TRADEPRICE = 7"));
    token(11, kNifty, QVariant(), "FX");
    token(12, kAccCall, QStringLiteral("2.5"), "CE");
    token(13, kAccCall, QStringLiteral("2.5"), "CE");  // a second token: a second row
    token(14, kAccCall, QStringLiteral("5"), "PE");
    token(15, QString(), QVariant(), "FX");  // a name-less token matches no name-less trade
    token(16, "FUTSTKXYZ28JUL2022", QStringLiteral("0"), "FX");
    priceRow(kAccCall, QStringLiteral("5.00"), "PE");
    priceRow("FUTSTKXYZ28JUL2022", QVariant(), QString());

    QStringList grouped;
    {
        db::Transaction tx(db());
        db().exec(kGroupedInTheDatabase);
        grouped = priceRows();
        tx.rollback();
    }
    db::Transaction tx(db());
    EXPECT_EQ(core::addPriceRowsFromTrades(db()), 7);
    const QStringList filled = priceRows();
    tx.commit();
    EXPECT_EQ(filled, grouped);
    EXPECT_EQ(filled, (QStringList{"-|FUTIDXNIFTY28JUL2022|0|105|2022-07-28|FX|11|-",
                                   "2022-07-01|FUTIDXNIFTY28JUL2022|0|101|2022-07-28|-|11|-",
                                   "2022-07-01|FUTIDXNIFTY28JUL2022|0|102|2022-07-28|FX|11|-",
                                   "2022-07-01|FUTSTKXYZ28JUL2022|-|1|-|-|-|C",
                                   "2022-07-01|OPTSTKACC28JUL2022|2.5|8|2022-07-28|CE|12|-",
                                   "2022-07-01|OPTSTKACC28JUL2022|2.5|8|2022-07-28|CE|13|-",
                                   "2022-07-01|OPTSTKACC28JUL2022|5|1|-|PE|-|C",
                                   "2022-07-04|FUTIDXNIFTY28JUL2022|0|103|-|FX|11|-",
                                   "2022-07-04|FUTIDXNIFTY28JUL2022|0|104|2022-07-28|FX|11|-"}));

    // Run again, every contract with a token is priced: nothing is added.
    db::Transaction again(db());
    EXPECT_EQ(core::addPriceRowsFromTrades(db()), 0);
    EXPECT_EQ(priceRows(), filled);
    again.commit();
}

BRENIT_DATABASE_TEST_SUITE(TradePricesTest);

}  // namespace
