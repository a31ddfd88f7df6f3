/*
 * Runs the net position sources against a database: trades, closing prices, clients and account
 * groups go in as rows, and the lines that come back are compared as short texts. The fixture
 * creates the tables and three clients, and its helpers insert one row per call, which has to
 * happen before the lines are read. Most tests read through run(), which fixes the segment to FO.
 * The currency test builds a second, linked database, and the last test compares the compact line
 * table with the whole lines, through to the grid cells.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>
#include <QTemporaryDir>

#include "core/appsettings.h"
#include "core/db/bulkinserter.h"
#include "core/db/database.h"
#include "core/db/transaction.h"

#include "core/dates.h"
#include "core/schema/backofficetables.h"
#include "scenarios/positionsource.h"
#include "scenarios/ui/netpositionrows.h"
#include "scenarios/valuation.h"
#include "testsupport/databasetest.h"
#include "testsupport/decimals.h"

namespace {

using core::Decimal;
using scenarios::PositionFilter;
using scenarios::PositionLine;
using testsupport::dec;

// The usual trade and price date, and two expiries in the order in which lines sort. As texts they
// sort the other way, 25-08-2022 before 28-07-2022, which shows wherever a test sorts its texts.
const QDate kDay(2022, 7, 21);
const QDate kExpiry(2022, 7, 28);
const QDate kNextExpiry(2022, 8, 25);

// One row of the trade table. The defaults make a complete trade, A buying one NIFTY future at
// 100, so a test sets only the fields it is about. The sign of qty gives the side: a negative
// quantity is a sale. Texts and numbers left at nullptr are stored as NULL.
struct Trade {
    const char* client = "A";
    const char* symbol = "NIFTY";
    const char* type = "FX";  // nullptr: NULL
    const char* strike = nullptr;
    QDate expiry = kExpiry;
    const char* qty = "1";
    const char* price = "100";
    const char* brokerage = nullptr;
    const char* status = "N";
    QDate date = kDay;
};

// The helpers bind their values straight into the inserts, so NULLs, repeated clients and trades
// of unknown clients reach the tables just as a test asks for them.
class PositionSourceTest : public testsupport::DatabaseTest {
protected:
    // Branch B1 holds A and C while group G1 holds A and B, so a branch filter and a group filter
    // give different lines and one cannot pass for the other.
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::fotrnmastTable(), schema::fodailypriceTable(),
                                         schema::partyMasterTable(), schema::acgroupTable()});
        client("A", "B1", "G1");
        client("B", "B2", "G1");
        client("C", "B1", "G2");
    }

    // Adds a row even when the code is already there; the test on repeated master rows relies on
    // that.
    void client(const char* code, const char* branch, const char* group) {
        db().exec(QStringLiteral("insert into sysadm.PARTYMST (PAR_CODE, PAR_NAME, BRANCHIND, GROUPCLIENT)"
                                 " values (:c, :n, :b, :g)"),
                  {{QStringLiteral(":c"), QString::fromLatin1(code)},
                   {QStringLiteral(":n"), QStringLiteral("Name ") + QString::fromLatin1(code)},
                   {QStringLiteral(":b"), QString::fromLatin1(branch)},
                   {QStringLiteral(":g"), QString::fromLatin1(group)}});
    }

    // Both trade() and price() take the contract name from here, so a trade and its close carry
    // the same one: NIFTY, CE and 28 July 2022 give OPTIDXNIFTY28JUL2022. Every type but CE and
    // PE, a null one included, gets the FUTIDX prefix. The strike is not part of the name, so two
    // calls of one expiry differ only in the strike column.
    static QString contract(const char* symbol, const char* type, const QDate& expiry) {
        const bool option = type && (qstrcmp(type, "CE") == 0 || qstrcmp(type, "PE") == 0);
        return QLatin1String(option ? "OPTIDX" : "FUTIDX") + QString::fromLatin1(symbol) +
               expiry.toString(QStringLiteral("ddMMMyyyy")).toUpper();
    }

    // An empty QVariant is bound as SQL NULL. Other texts are bound as doubles, so 0.1 leaves here
    // as a binary fraction, and the exact sums the tests expect have to hold in spite of that.
    static QVariant number(const char* text) { return text ? QVariant(dec(text).toDouble()) : QVariant(); }
    static QVariant text(const char* t) { return t ? QVariant(QString::fromLatin1(t)) : QVariant(); }

    void trade(const Trade& t) {
        db().exec(
            QStringLiteral("insert into sysadm.fotrnmast (CLIENTCODE, TRADE_DATE, SYMBOL, OPTIONTYPE,"
                           " STRIKEPRICE, EXPIRYDATE, SECURITYNAME, TRN_QTY, NETPRICE, TRN_BROK, TRADESTATUS)"
                           " values (:c, :d, :s, :t, :k, :e, :n, :q, :p, :b, :st)"),
            {{QStringLiteral(":c"), text(t.client)},
             {QStringLiteral(":d"), t.date},
             {QStringLiteral(":s"), text(t.symbol)},
             {QStringLiteral(":t"), text(t.type)},
             {QStringLiteral(":k"), number(t.strike)},
             {QStringLiteral(":e"), t.expiry},
             {QStringLiteral(":n"), contract(t.symbol, t.type, t.expiry)},
             {QStringLiteral(":q"), number(t.qty)},
             {QStringLiteral(":p"), number(t.price)},
             {QStringLiteral(":b"), number(t.brokerage)},
             {QStringLiteral(":st"), text(t.status)}});
    }

    // The day defaults to kDay, which the tests use as their price date; another day makes a close
    // that must not be picked up.
    void price(const char* symbol, const char* type, const char* strike, const QDate& expiry,
               const char* close, const QDate& day = kDay) {
        db().exec(QStringLiteral("insert into sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE,"
                                 " CLOSPRICE, EXPIRYDATE) values (:d, :n, :k, :t, :c, :e)"),
                  {{QStringLiteral(":d"), day},
                   {QStringLiteral(":n"), contract(symbol, type, expiry)},
                   {QStringLiteral(":k"), number(strike)},
                   {QStringLiteral(":t"), text(type)},
                   {QStringLiteral(":c"), number(close)},
                   {QStringLiteral(":e"), expiry}});
    }

    void accountGroup(const char* group, const char* clientCode) {
        db().exec(QStringLiteral("insert into sysadm.ACGROUP (GROUPID, CLIENTCD) values (:g, :c)"),
                  {{QStringLiteral(":g"), QString::fromLatin1(group)},
                   {QStringLiteral(":c"), QString::fromLatin1(clientCode)}});
    }

    // Takes the filter by value because it overwrites the segment, whatever the caller set. A
    // missing source is reported as a failure and gives no lines, so the test goes on to its own
    // comparison instead of calling through a null pointer.
    std::vector<PositionLine> run(PositionFilter filter) {
        filter.segment = QStringLiteral("FO");
        auto source = scenarios::positionSourceFor(db(), filter.segment);
        EXPECT_NE(source, nullptr);
        return source ? source->lines(filter) : std::vector<PositionLine>{};
    }

    // Null is spelled out so that a missing value cannot be mistaken for 0, which is a valid
    // result in many of these fields.
    static QString d(const Decimal& v) {
        return QString::fromStdString(v.isNull() ? "null" : v.toShortString());
    }

    // "client date symbol type strike | buyQty buyAvg buyValue | saleQty saleAvg saleValue |
    // netQty avg netValue | brokerages | clos futRate"
    static QStringList texts(const std::vector<PositionLine>& lines) {
        // The values go in over three arg calls, each filling the lowest markers still open: 1 to
        // 9, then 10 to 18, then 19. A new field has to keep that order, or the later values move
        // to the wrong places.
        QStringList out;
        for (const PositionLine& l : lines)
            out << QStringLiteral(
                       "%1 %2 %3 %4 %5 | %6 %7 %8 | %9 %10 %11 | %12 %13 %14 | %15 %16 %17 | %18 %19")
                       .arg(l.clientCode,
                            l.tradeDate.isValid() ? dates::toText(l.tradeDate) : QStringLiteral("-"), l.scrip,
                            l.exch.isNull() ? QStringLiteral("null") : l.exch, d(l.strike), d(l.buyQty),
                            d(l.buyAvg), d(l.buyValue), d(l.saleQty))
                       .arg(d(l.saleAvg), d(l.saleValue), d(l.netQty), d(l.avg), d(l.netValue), d(l.purBrok),
                            d(l.saleBrok), d(l.brok), d(l.clos))
                       .arg(d(l.futRate));
        return out;
    }
};

// Trades of one contract add up to one line. Averages are rounded to two places with halves away
// from zero: 20.03 / 2 = 10.015 becomes 10.02. Buying 3 at 1 and selling 1 at 23.03 leaves a
// quantity of 2 and a net value of 20.03; the average takes the opposite sign of their quotient,
// so -10.015 becomes -10.02.
TEST_P(PositionSourceTest, TradesSumIntoLinesWithTheirBrokerageAndRoundedAverages) {
    struct Case {
        const char* name;
        std::vector<Trade> trades;
        QString expected;
    };
    auto t = [](const char* qty, const char* price, const char* brokerage = nullptr) {
        Trade made;
        made.qty = qty;
        made.price = price;
        made.brokerage = brokerage;
        return made;
    };
    // Brokerage goes into the values, and the three brokerage fields stay 0. Buying 50 at 100 with
    // 20 costs 5020, an average of 100.4; selling them with 20 brings 5000 - 20 = 4980, or 99.6.
    // The net value is sales less purchases, here -40, and a closed position has the average 0.
    // The closes are null because run({}) sets no price date.
    const Case cases[] = {
        {"a purchase with its brokerage",
         {t("50", "100", "20")},
         "A - NIFTY FX 0 | 50 100.4 5020 | 0 0 0 | 50 100.4 -5020 | 0 0 0 | null null"},
        {"bought and sold in full",
         {t("50", "100", "20"), t("-50", "100", "20")},
         "A - NIFTY FX 0 | 50 100.4 5020 | 50 99.6 4980 | 0 0 -40 | 0 0 0 | null null"},
        {"no brokerage",
         {t("3", "10.5")},
         "A - NIFTY FX 0 | 3 10.5 31.5 | 0 0 0 | 3 10.5 -31.5 | 0 0 0 | null null"},
        {"an average at half a paisa rounds up",
         {t("1", "10.01"), t("1", "10.02")},
         "A - NIFTY FX 0 | 2 10.02 20.03 | 0 0 0 | 2 10.02 -20.03 | 0 0 0 | null null"},
        {"a negative average at half a paisa rounds down",
         {t("3", "1"), t("-1", "23.03")},
         "A - NIFTY FX 0 | 3 1 3 | 1 23.03 23.03 | 2 -10.02 20.03 | 0 0 0 | null null"},
        {"a sale's brokerage lowers its value",
         {t("-2", "10.025", "0.02")},
         "A - NIFTY FX 0 | 0 0 0 | 2 10.02 20.03 | -2 10.02 20.03 | 0 0 0 | null null"},
        {"tenths add up exactly", std::vector<Trade>(10, t("1", "0.1")),
         "A - NIFTY FX 0 | 10 0.1 1 | 0 0 0 | 10 0.1 -1 | 0 0 0 | null null"},
        {"a trade without a quantity is neither bought nor sold",
         {t(nullptr, "100", "5"), t("2", "100")},
         "A - NIFTY FX 0 | 2 100 200 | 0 0 0 | 2 100 -200 | 0 0 0 | null null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case trades the same contract, so trades left over from the case before would be
        // added to its line.
        db().exec(QStringLiteral("delete from sysadm.fotrnmast"));
        for (const Trade& made : c.trades) trade(made);
        EXPECT_EQ(texts(run({})), QStringList{c.expected});
    }
}

TEST_P(PositionSourceTest, BroughtAndCarriedForwardNullStatusAndUnpricedTradesAreLeftOut) {
    struct Case {
        const char* status;
        const char* price;
    };
    // The first three fail on their status, the last two on their price, which is 0 or NULL under
    // the otherwise accepted status "N".
    const Case left[] = {{"BF", "100"}, {"CF", "100"}, {nullptr, "100"}, {"N", "0"}, {"N", nullptr}};
    for (const Case& c : left) {
        Trade made;
        made.status = c.status;
        made.price = c.price;
        // All of these are in the same contract as the trade kept below, so one that slipped
        // through would raise the bought quantity from 2 to 9 instead of making a line of its own.
        made.qty = "7";
        trade(made);
    }
    Trade kept;
    kept.qty = "2";
    trade(kept);
    EXPECT_EQ(texts(run({})),
              QStringList{"A - NIFTY FX 0 | 2 100 200 | 0 0 0 | 2 100 -200 | 0 0 0 | null null"});
}

// Each line carries two prices: clos is the close of its own contract, futRate that of a future on
// the same symbol. The future has the line's own expiry unless the filter names a futureExpiry:
// the July call then moves from 5210 to 5250 in futRate while its clos stays 45.5. Without a price
// date both are null.
TEST_P(PositionSourceTest, ClosesOfTheContractAndOfTheFutureOnThePriceDate) {
    Trade future;
    trade(future);
    Trade call;
    call.type = "CE";
    call.strike = "5200";
    trade(call);
    Trade later;
    later.expiry = kNextExpiry;
    trade(later);
    Trade bank;  // no price at all
    bank.symbol = "BANKNIFTY";
    trade(bank);
    price("NIFTY", nullptr, nullptr, kExpiry, "5210");  // a future without option type counts as FX
    // This strike is stored as 0 and the one in the row above as NULL, while both futures were
    // traded with a NULL strike. Each still finds its close, so a missing strike has to count as 0
    // on either side.
    price("NIFTY", "FX", "0", kNextExpiry, "5250");
    price("NIFTY", "CE", "5200", kExpiry, "45.5");
    price("NIFTY", "CE", "5300", kExpiry, "12");                       // another strike
    price("NIFTY", "FX", nullptr, kExpiry, "5100", kDay.addDays(-1));  // another day

    struct Case {
        const char* name;
        QDate priceDate;
        QDate futureExpiry;
        QStringList expected;  // "symbol type strike expiry: clos futRate"
    };
    const Case cases[] = {
        {"own expiry",
         kDay,
         {},
         {"BANKNIFTY FX 0 28-07-2022: null null", "NIFTY CE 5200 28-07-2022: 45.5 5210",
          "NIFTY FX 0 25-08-2022: 5250 5250", "NIFTY FX 0 28-07-2022: 5210 5210"}},
        {"a fixed future",
         kDay,
         kNextExpiry,
         {"BANKNIFTY FX 0 28-07-2022: null null", "NIFTY CE 5200 28-07-2022: 45.5 5250",
          "NIFTY FX 0 25-08-2022: 5250 5250", "NIFTY FX 0 28-07-2022: 5210 5250"}},
        {"no price date",
         {},
         {},
         {"BANKNIFTY FX 0 28-07-2022: null null", "NIFTY CE 5200 28-07-2022: null null",
          "NIFTY FX 0 25-08-2022: null null", "NIFTY FX 0 28-07-2022: null null"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PositionFilter filter;
        filter.priceDate = c.priceDate;
        filter.futureExpiry = c.futureExpiry;
        QStringList got;
        for (const PositionLine& l : run(filter))
            got << QStringLiteral("%1 %2 %3 %4: %5 %6")
                       .arg(l.scrip, l.exch, d(l.strike), dates::toText(l.expiry), d(l.clos), d(l.futRate));
        // The order of the lines is not the subject here. Sorting as text puts 25-08-2022 ahead of
        // 28-07-2022, and the expected lists are written in that order.
        got.sort();
        EXPECT_EQ(got, c.expected);
    }
}

// Each filter is tried alone and one pair together. D appears in no expected list, not even
// without a filter, because a trade needs a row in the client master to become part of a line.
TEST_P(PositionSourceTest, FiltersChooseTheLines) {
    auto made = [](const char* clientCode, const char* symbol, QDate expiry, const char* qty) {
        Trade t;
        t.client = clientCode;
        t.symbol = symbol;
        t.expiry = expiry;
        t.qty = qty;
        return t;
    };
    trade(made("A", "NIFTY", kExpiry, "1"));
    trade(made("A", "ACC", kNextExpiry, "1"));
    // Cancels the trade above, so A's ACC line has the net quantity 0. The line is still listed,
    // and only openOnly removes it.
    trade(made("A", "ACC", kNextExpiry, "-1"));
    trade(made("B", "NIFTY", kNextExpiry, "2"));
    trade(made("C", "NIFTY", kExpiry, "3"));
    trade(made("D", "NIFTY", kExpiry, "4"));  // not in the client master
    // Account groups are separate from the group in the client master: AG1 joins B and C, which
    // are in G1 and G2.
    accountGroup("AG1", "B");
    accountGroup("AG1", "C");
    accountGroup("AG2", "A");

    struct Case {
        const char* name;
        PositionFilter filter;
        QStringList expected;  // "client symbol netQty"
    };
    // Builds a filter in place from a function that sets its fields, so each row of the table
    // names only the fields that differ from the default.
    auto f = [](auto set) {
        PositionFilter filter;
        set(filter);
        return filter;
    };
    // The client text with quotes is compared as a plain value and matches no code, so it gives no
    // lines rather than all of them. An account group without members likewise gives none, instead
    // of dropping the condition.
    const Case cases[] = {
        {"none", {}, {"A ACC 0", "A NIFTY 1", "B NIFTY 2", "C NIFTY 3"}},
        {"client", f([](PositionFilter& x) { x.client = QStringLiteral("B"); }), {"B NIFTY 2"}},
        {"client with a quote", f([](PositionFilter& x) { x.client = QStringLiteral("A' OR '1'='1"); }), {}},
        {"symbol", f([](PositionFilter& x) { x.symbol = QStringLiteral("ACC"); }), {"A ACC 0"}},
        {"branch",
         f([](PositionFilter& x) { x.branch = QStringLiteral("B1"); }),
         {"A ACC 0", "A NIFTY 1", "C NIFTY 3"}},
        {"group", f([](PositionFilter& x) { x.group = QStringLiteral("G2"); }), {"C NIFTY 3"}},
        {"account group",
         f([](PositionFilter& x) { x.accountGroup = QStringLiteral("AG1"); }),
         {"B NIFTY 2", "C NIFTY 3"}},
        {"unknown account group", f([](PositionFilter& x) { x.accountGroup = QStringLiteral("AG9"); }), {}},
        {"expiry range",
         f([](PositionFilter& x) {
             // Both ends belong to the range: with from and to on the same day, contracts expiring
             // on that day are found. A start without an end, as in the case after this one, finds
             // nothing.
             x.expiryFrom = kNextExpiry;
             x.expiryTo = kNextExpiry;
         }),
         {"A ACC 0", "B NIFTY 2"}},
        {"expiry from without to", f([](PositionFilter& x) { x.expiryFrom = kExpiry; }), {}},
        {"open positions",
         f([](PositionFilter& x) { x.openOnly = true; }),
         {"A NIFTY 1", "B NIFTY 2", "C NIFTY 3"}},
        {"branch and open positions",
         f([](PositionFilter& x) {
             // Conditions add up: the branch leaves A and C, and openOnly then takes away A's
             // closed ACC line.
             x.branch = QStringLiteral("B1");
             x.openOnly = true;
         }),
         {"A NIFTY 1", "C NIFTY 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList got;
        for (const PositionLine& l : run(c.filter))
            got << QStringLiteral("%1 %2 %3").arg(l.clientCode, l.scrip, d(l.netQty));
        // The texts are not sorted first, so this checks the order of the lines as well.
        EXPECT_EQ(got, c.expected);
    }
}

TEST_P(PositionSourceTest, LinesComeByDateThenGroupClientAndSymbol) {
    // G0 comes before G1, so E has to appear ahead of A although its code is later in the
    // alphabet. This shows that the group is compared before the client.
    client("E", "B1", "G0");
    // F has no group at all, and its lines come after those of every named group, within their
    // date when the lines are date wise.
    db().exec(QStringLiteral("insert into sysadm.PARTYMST (PAR_CODE, PAR_NAME) values ('F', 'No group')"));
    auto made = [](const char* clientCode, const char* symbol, QDate date) {
        Trade t;
        t.client = clientCode;
        t.symbol = symbol;
        t.date = date;
        return t;
    };
    const QDate next = kDay.addDays(1);
    // The trades go in out of order in date, group and client, so lines returned in the order of
    // insertion would not match either list.
    trade(made("F", "ACC", kDay));
    trade(made("C", "ACC", next));
    trade(made("B", "NIFTY", kDay));
    trade(made("A", "NIFTY", next));
    trade(made("A", "ACC", kDay));
    trade(made("E", "NIFTY", next));

    struct Case {
        bool dateWise;
        QStringList expected;  // "date client symbol"
    };
    const Case cases[] = {
        {false, {"- E NIFTY", "- A ACC", "- A NIFTY", "- B NIFTY", "- C ACC", "- F ACC"}},
        {true,
         {"21-07-2022 A ACC", "21-07-2022 B NIFTY", "21-07-2022 F ACC", "22-07-2022 E NIFTY",
          "22-07-2022 A NIFTY", "22-07-2022 C ACC"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dateWise);
        PositionFilter filter;
        // Without dateWise a line has no trade date, which prints as "-", and the dates play no
        // part in the order. With it the date comes first, ahead of the group.
        filter.dateWise = c.dateWise;
        QStringList got;
        for (const PositionLine& l : run(filter))
            got << QStringLiteral("%1 %2 %3")
                       .arg(l.tradeDate.isValid() ? dates::toText(l.tradeDate) : QStringLiteral("-"),
                            l.clientCode, l.scrip);
        EXPECT_EQ(got, c.expected);
    }
}

// The strike is compared before the expiry, so the August call at 5200 comes ahead of the July
// call at 5300. Calls, futures and puts follow in the order of their type texts, and a NULL type
// comes last.
TEST_P(PositionSourceTest, LinesOfOneClientAndSymbolComeByTypeStrikeAndExpiry) {
    auto made = [](const char* type, const char* strike, QDate expiry) {
        Trade t;
        t.type = type;
        t.strike = strike;
        t.expiry = expiry;
        return t;
    };
    trade(made(nullptr, nullptr, kExpiry));
    trade(made("PE", "5300", kExpiry));
    trade(made("FX", nullptr, kNextExpiry));
    trade(made("CE", "5300", kExpiry));
    trade(made("FX", nullptr, kExpiry));
    trade(made("CE", "5200", kNextExpiry));
    trade(made("CE", "5200", kExpiry));
    // The same contract as the trade before, so the two share one line with a bought quantity of
    // 2.
    trade(made("CE", "5200", kExpiry));
    QStringList got;
    for (const PositionLine& l : run({}))
        got << QStringLiteral("%1 %2 %3 %4")
                   .arg(l.exch.isNull() ? QStringLiteral("null") : l.exch, d(l.strike),
                        dates::toText(l.expiry), d(l.buyQty));
    // A trade with a NULL type keeps a line of its own beside the FX one with the same expiry.
    // That differs from the closing prices, where a future without a type counts as FX.
    EXPECT_EQ(got, (QStringList{"CE 5200 28-07-2022 2", "CE 5200 25-08-2022 1", "CE 5300 28-07-2022 1",
                                "FX 0 28-07-2022 1", "FX 0 25-08-2022 1", "PE 5300 28-07-2022 1",
                                "null 0 28-07-2022 1"}));
}

TEST_P(PositionSourceTest, CurrencyLinesComeFromTheLinkedDatabaseWithTheLocalAccountGroups) {
    // Holds both the linked database and the settings file, and removes them when the test ends.
    // The linked side is SQLite whatever database the fixture runs on.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    db::ConnectionSettings linked;
    linked.backend = db::Backend::Sqlite;
    linked.dataDir = folder.filePath(QStringLiteral("currency"));
    const QString settingsFile = folder.filePath(QStringLiteral("brenit.ini"));

    // No profile yet: the source says which one it looked for.
    {
        // Making the source succeeds without a profile; the missing link shows only when lines are
        // asked for, as an exception that a caller of lines() has to expect.
        auto source = scenarios::positionSourceFor(db(), QStringLiteral("CUR"), settingsFile);
        ASSERT_NE(source, nullptr);
        try {
            source->lines({});
            ADD_FAILURE() << "lines without a profile";
        } catch (const scenarios::LinkUnavailable& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("DORNAVEL"))) << e.text().toStdString();
        }
    }

    // The profile has to be stored before the sources further down are made, since they are given
    // the same settings file and find the linked database through it.
    core::AppSettings(settingsFile).setLinkProfile(QStringLiteral("DORNAVEL"), linked);
    {
        // The block closes this connection before the source reads the same database through its
        // own.
        std::unique_ptr<db::Database> currency = db::Database::open(linked);
        // No account group table is created here, so a lookup on the linked side could not
        // succeed; the groups have to come from the program's own database.
        testsupport::createTables(
            *currency, {schema::cotrnmastTable(), schema::codailypriceTable(), schema::partyMasterTable()});
        for (const char* code : {"A", "B"})
            currency->exec(QStringLiteral("insert into sysadm.PARTYMST (PAR_CODE, PAR_NAME) values (:c, :c)"),
                           {{QStringLiteral(":c"), QString::fromLatin1(code)}});
        // A trades the same contract on two exchanges. These must stay two lines, 1000 and -2000,
        // and not net to -1000.
        const struct {
            const char* client;
            const char* exchange;
            const char* qty;
        } trades[] = {{"A", "NSE", "1000"}, {"A", "BSE", "-2000"}, {"B", "NSE", "500"}};
        for (const auto& t : trades)
            currency->exec(
                QStringLiteral("insert into sysadm.cotrnmast (CLIENTCODE, TRADE_DATE, SYMBOL, OPTIONTYPE,"
                               " EXPIRYDATE, SECURITYNAME, TRN_QTY, NETPRICE, TRADESTATUS, EXCHANGE)"
                               " values (:c, :d, 'USDINR', 'FX', :e, 'FUTCURUSDINR28JUL2022', :q, 80.5,"
                               " 'N', :x)"),
                {{QStringLiteral(":c"), QString::fromLatin1(t.client)},
                 {QStringLiteral(":d"), kDay},
                 {QStringLiteral(":e"), kExpiry},
                 {QStringLiteral(":q"), dec(t.qty).toDouble()},
                 {QStringLiteral(":x"), QString::fromLatin1(t.exchange)}});
        // The closes differ by exchange only, so a line priced from the wrong exchange shows at
        // once.
        const struct {
            const char* exchange;
            double close;
        } prices[] = {{"NSE", 80.25}, {"BSE", 80.75}};
        for (const auto& p : prices)
            currency->exec(
                QStringLiteral(
                    "insert into sysadm.codailyprice (WDATE, CONTNAME, OPTIONTYPE, CLOSPRICE,"
                    " EXPIRYDATE, EXCHANGE) values (:d, 'FUTCURUSDINR28JUL2022', 'FX', :c, :e, :x)"),
                {{QStringLiteral(":d"), kDay},
                 {QStringLiteral(":c"), p.close},
                 {QStringLiteral(":e"), kExpiry},
                 {QStringLiteral(":x"), QString::fromLatin1(p.exchange)}});
    }
    accountGroup("AG1", "A");  // in the program's own database only

    struct Case {
        const char* name;
        QString accountGroup;
        QStringList expected;  // "client netQty netValue clos futRate"
    };
    // At a price of 80.5, selling 2000 gives a net value of 161000 and buying 1000 gives -80500.
    // Each line takes the close of its own exchange for both clos and futRate, being a future
    // itself. AG1 holds only A, so B's line goes.
    const Case cases[] = {
        {"all", {}, {"A -2000 161000 80.75 80.75", "A 1000 -80500 80.25 80.25", "B 500 -40250 80.25 80.25"}},
        {"local account group",
         QStringLiteral("AG1"),
         {"A -2000 161000 80.75 80.75", "A 1000 -80500 80.25 80.25"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PositionFilter filter;
        filter.segment = QStringLiteral("CUR");
        filter.priceDate = kDay;
        filter.accountGroup = c.accountGroup;
        QStringList got;
        for (const PositionLine& l :
             scenarios::positionSourceFor(db(), filter.segment, settingsFile)->lines(filter))
            got << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(l.clientCode, d(l.netQty), d(l.netValue), d(l.clos), d(l.futRate));
        got.sort();
        EXPECT_EQ(got, c.expected);
    }
}

TEST_P(PositionSourceTest, OnlyTheDerivativesSegmentsHaveASource) {
    // Segment names are compared exactly: lower case and a trailing space are refused. FUT and OPT
    // have no source either, although the price ladder has defaults for them.
    for (const char* segment : {"fo", "cur", "FUT", "OPT", "USESX", "NSESX", "MCXSX", "NSE", "", "FO "}) {
        SCOPED_TRACE(segment);
        // The two functions have to agree, so that a segment reported as unsupported also gets no
        // source object.
        EXPECT_FALSE(scenarios::isNetPositionSegment(QString::fromLatin1(segment)));
        EXPECT_EQ(scenarios::positionSourceFor(db(), QString::fromLatin1(segment)), nullptr);
    }
    EXPECT_TRUE(scenarios::isNetPositionSegment(QStringLiteral("FO")));
    EXPECT_TRUE(scenarios::isNetPositionSegment(QStringLiteral("CUR")));
}

// The client master is joined row by row, so a trade counts once for each row of its client. A's
// purchase of 2 gives 2 under "Other A", and under G1, where two equal rows fall into one line, 2
// + 2 = 4.
TEST_P(PositionSourceTest, ATradeJoinsEveryRowOfItsClientInTheMaster) {
    // A second row of A in another group, and a third as the first again; a trade without a
    // client joins none.
    db().exec(
        QStringLiteral("insert into sysadm.PARTYMST (PAR_CODE, PAR_NAME, BRANCHIND, GROUPCLIENT)"
                       " values ('A', 'Other A', 'B9', 'G0')"));
    client("A", "B1", "G1");
    Trade bought;
    bought.qty = "2";
    trade(bought);
    Trade unnamed;
    // Its quantity of 1 would show as an extra line or a larger sum if a NULL client matched
    // anything.
    unnamed.client = nullptr;
    trade(unnamed);
    Trade other;
    other.client = "B";
    other.qty = "-1";
    trade(other);

    struct Case {
        const char* name;
        PositionFilter filter;
        QStringList expected;  // "group client name buyQty saleQty"
    };
    // Only the second row of A is in B9, so the branch filter picks the row of the master and not
    // just the client: the trade counts once here.
    PositionFilter branch;
    branch.branch = QStringLiteral("B9");
    PositionFilter group;
    group.group = QStringLiteral("G1");
    const Case cases[] = {
        {"all", {}, {"G0 A Other A 2 0", "G1 A Name A 4 0", "G1 B Name B 0 1"}},
        {"branch", branch, {"G0 A Other A 2 0"}},
        {"group", group, {"G1 A Name A 4 0", "G1 B Name B 0 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList got;
        for (const PositionLine& l : run(c.filter))
            got << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(l.group, l.clientCode, l.partyName, d(l.buyQty), d(l.saleQty));
        EXPECT_EQ(got, c.expected);
    }
}

TEST_P(PositionSourceTest, ManyLinesWithTheirTradesApartEachSumOnlyTheirOwn) {
    // Every line's first trades, then every line's second trades: each second trade finds its
    // line again among more lines than the index first had room for.
    constexpr int kStrikes = 700;
    // Neither the insertion order nor the expected one, which is A, B, C.
    const char* clients[] = {"C", "A", "B"};
    {
        // All 4200 rows, 2 quantities x 700 strikes x 3 clients, are written in one transaction.
        db::Transaction tx(db());
        db::BulkInserter bulk(db(), QStringLiteral("sysadm.fotrnmast"),
                              {"CLIENTCODE", "TRADE_DATE", "SYMBOL", "OPTIONTYPE", "STRIKEPRICE",
                               "EXPIRYDATE", "SECURITYNAME", "TRN_QTY", "NETPRICE", "TRADESTATUS"});
        // The quantity is the outermost loop, so 2100 different lines are begun before any of them
        // gets its second trade. Moving it inwards would put the two trades of a line side by side
        // and lose the point of the test.
        for (const int qty : {1, -3}) {
            for (int k = 0; k < kStrikes; ++k) {
                for (const char* code : clients) {
                    // The price repeats every 97 strikes, so neighbouring lines differ in value
                    // and a trade added to the line next to its own is noticed.
                    const Decimal price = Decimal(k % 97 + 1) + Decimal::fromParts(5, 2);
                    bulk.add({QString::fromLatin1(code), kDay, QStringLiteral("NIFTY"), QStringLiteral("CE"),
                              double(4000 + 50 * k), kExpiry, contract("NIFTY", "CE", kExpiry), double(qty),
                              price.toDouble(), QStringLiteral("N")});
                }
            }
        }
        // The inserter is finished before the commit, so that rows it may still hold belong to the
        // transaction.
        bulk.finish();
        tx.commit();
    }
    const std::vector<PositionLine> lines = run({});
    // Stops the test on a wrong count, since the loops below index lines up to 3 x 700 - 1 without
    // looking at its size.
    ASSERT_EQ(lines.size(), std::size_t(3 * kStrikes));
    // By group (A and B in G1, C in G2), client, then strike.
    std::size_t i = 0;
    for (const char* code : {"A", "B", "C"}) {
        for (int k = 0; k < kStrikes; ++k, ++i) {
            const PositionLine& l = lines[i];
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(code)).arg(k).toStdString());
            // Has to stay the same formula as in the insert above, for the expected values are
            // worked out from k again. One was bought and three sold, so the sale value is three
            // prices and the net quantity 1 - 3 = -2.
            const Decimal price = Decimal(k % 97 + 1) + Decimal::fromParts(5, 2);
            EXPECT_EQ(l.clientCode, QLatin1String(code));
            EXPECT_EQ(l.strike, Decimal(4000 + 50 * k));
            EXPECT_EQ(l.buyQty, Decimal(1));
            EXPECT_EQ(l.buyValue, price);
            EXPECT_EQ(l.saleQty, Decimal(3));
            EXPECT_EQ(l.saleValue, Decimal(3) * price);
            EXPECT_EQ(l.netQty, Decimal(-2));
        }
    }
}

// The source offers its result in two forms, whole lines and a compact table. For the same filter
// and settings both must lead to the same rows, and the cell source over the table to the same
// cells.
TEST_P(PositionSourceTest, CompactLinesShowAsTheirWholeLines) {
    client("E", "B3", "G1");
    const QDate next = kDay.addDays(1);
    auto made = [](const char* code, const char* symbol, const char* type, const char* strike,
                   const char* qty, const char* price, QDate date, const char* brokerage = nullptr) {
        Trade t;
        t.client = code;
        t.symbol = symbol;
        t.type = type;
        t.strike = strike;
        t.qty = qty;
        t.price = price;
        t.date = date;
        t.brokerage = brokerage;
        return t;
    };
    // The trades cover different shapes of line. A's call at 5200 trades on two days, so it is one
    // line of 30 or, date wise, two lines of 50 and -20. B has a trade with a NULL type, and C's
    // two trades cancel out, so openOnly has a line to drop.
    trade(made("A", "NIFTY", "CE", "5200", "50", "45.25", kDay, "12.5"));
    trade(made("A", "NIFTY", "CE", "5200", "-20", "47.1", next));
    trade(made("A", "NIFTY", "PE", "5100", "-25", "30.05", kDay));
    trade(made("A", "NIFTY", "FX", nullptr, "75", "5201.3", next, "3"));
    trade(made("B", "EURINR", "FX", nullptr, "1000", "60.1225", kDay));
    trade(made("B", "NIFTY", nullptr, nullptr, "3", "10", kDay));
    trade(made("C", "NIFTY", "CE", "5300", "10", "12", kDay));
    trade(made("C", "NIFTY", "CE", "5300", "-10", "13", kDay));
    trade(made("E", "BANKNIFTY", "PE", "36000", "-15", "101.95", next));
    // BANKNIFTY gets no close, so the comparison also takes in a line whose closes are null.
    price("NIFTY", "CE", "5200", kExpiry, "45.5");
    price("NIFTY", "PE", "5100", kExpiry, "28");
    price("NIFTY", "FX", "0", kExpiry, "5210.35");
    price("EURINR", "FX", "0", kExpiry, "60.25");

    // Two ways to set the scenario prices: percent steps of 2.5, and fixed prices in the boxes.
    scenarios::ValuationSettings ladder;
    ladder.percentStep = dec("2.5");
    scenarios::ValuationSettings boxes;
    boxes.percentLadder = false;
    for (int k = 0; k < scenarios::kLadderSize; ++k) {
        // The boxes run from 5000 to 5000 + 25 x 17 = 5425, and the eurPrices, the same in both
        // settings, from 59.5 to 59.5 + 0.125 x 17 = 61.625.
        boxes.prices[k] = Decimal(5000 + 25 * k);
        ladder.eurPrices[k] = boxes.eurPrices[k] = dec("59.5") + dec("0.125") * Decimal(k);
    }
    // Eight combinations in all, each with a source of its own.
    for (const bool dateWise : {false, true}) {
        for (const bool openOnly : {false, true}) {
            for (const scenarios::ValuationSettings& settings : {ladder, boxes}) {
                SCOPED_TRACE(QStringLiteral("date wise %1, open only %2, ladder %3")
                                 .arg(dateWise)
                                 .arg(openOnly)
                                 .arg(settings.percentLadder)
                                 .toStdString());
                PositionFilter filter;
                filter.segment = QStringLiteral("FO");
                filter.priceDate = kDay;
                filter.dateWise = dateWise;
                filter.openOnly = openOnly;
                auto source = scenarios::positionSourceFor(db(), filter.segment);
                const scenarios::PositionLineTable table = source->lineTable(filter);
                const std::vector<PositionLine> whole = source->lines(filter);
                ASSERT_EQ(table.size(), whole.size());
                // Two empty results would agree in everything, so the comparison means something
                // only when there are lines.
                ASSERT_FALSE(table.empty());

                const QList<ui::GridRow> expected = scenarios::netPositionRows(settings, whole, dateWise);
                // A copy of the table is handed over, here and to netPositionSource, because the
                // table is needed more than once.
                const QList<ui::GridRow> got =
                    scenarios::netPositionRows(settings, scenarios::PositionLineTable(table), dateWise);
                ASSERT_EQ(got.size(), expected.size());
                for (int r = 0; r < got.size(); ++r) {
                    SCOPED_TRACE(r);
                    EXPECT_EQ(got[r].values, expected[r].values);
                    // Has to stop the test on a mismatch, since the loop below indexes both style
                    // lists by the size of the first.
                    ASSERT_EQ(got[r].styles.size(), expected[r].styles.size());
                    for (int c = 0; c < got[r].styles.size(); ++c)
                        EXPECT_EQ(got[r].styles[c].bold, expected[r].styles[c].bold) << c;
                }
                // The grid's source, cell by cell, as the rows.
                const auto cells =
                    scenarios::netPositionSource(settings, scenarios::PositionLineTable(table), dateWise);
                ASSERT_EQ(cells->rowCount(), expected.size());
                // The rows are not all of one length, as a date's subtotal has fewer values than a
                // client's, so each row sets its own column limit.
                for (int r = 0; r < cells->rowCount(); ++r)
                    for (int c = 0; c < expected[r].values.size(); ++c)
                        EXPECT_EQ(cells->value(r, c), expected[r].values[c]) << r << ", " << c;
            }
        }
    }
}

// GoogleTest runs a TEST_P body only for suites that are instantiated with parameters, so the
// tests above depend on this line.
BRENIT_DATABASE_TEST_SUITE(PositionSourceTest);

}  // namespace
