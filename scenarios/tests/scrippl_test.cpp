/*
 * Tests the scrip-wise profit and loss report against a small database of clients, futures and
 * options trades and daily closing prices. The expected figures follow one rule: net quantity
 * times the close on the requested day, less the sum of quantity times trade price, with a missing
 * close counting as 0. The fixture creates the tables and the clients, a test adds trades and
 * prices through the helpers, then the report is run and its rows are flattened to text, so both
 * the figures and their order are compared. Trades and prices have to be inserted before the
 * report runs, since it reads them from the database.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>

#include "core/schema/backofficetables.h"
#include "scenarios/scrippl.h"
#include "testsupport/databasetest.h"
#include "testsupport/decimals.h"

namespace {

using core::Decimal;
using scenarios::ScripPlReport;
using scenarios::ScripPlRequest;
using testsupport::dec;

const QDate kPriceDay(2022, 7, 21);
// Bound as the expiry of the ACC and BANKNIFTY trades too. The contract names spell the same day
// as the literal 28JUL2022, so a change here has to be made in those texts as well.
const QDate kNiftyExpiry(2022, 7, 28);

class ScripPlTest : public testsupport::DatabaseTest {
protected:
    // Only the client master is filled here. Trades and prices are left to the tests, which lets
    // one of them check the report over an empty trade table.
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::fotrnmastTable(), schema::fodailypriceTable(), schema::partyMasterTable()});
        client("A", "B1", "G1");
        // The group differs from A's only in case, so a filter that ignored case would return both
        // clients and fail the group cases.
        client("B", "B2", "g1");
        // Client C has trades but no place in the client master.
    }

    void client(const char* code, const char* branch, const char* group) {
        // The code is stored as the name too, through the one placeholder :c.
        db().exec(QStringLiteral("insert into sysadm.PARTYMST (PAR_CODE, PAR_NAME, BRANCHIND, GROUPCLIENT)"
                                 " values (:c, :c, :b, :g)"),
                  {{QStringLiteral(":c"), QString::fromLatin1(code)},
                   {QStringLiteral(":b"), QString::fromLatin1(branch)},
                   {QStringLiteral(":g"), QString::fromLatin1(group)}});
    }

    // A trade; a contract's name is its instrument type, symbol and expiry (a strike and option
    // type for an option).
    void trade(const char* client, const char* instrument, const char* symbol, const char* strike,
               const char* optionType, const char* qty, const char* price) {
        // Prices are found by this name, so the text given to price() has to be spelled the same
        // way: FUTIDX, NIFTY and the expiry give FUTIDXNIFTY28JUL2022. Strike and option type are
        // not part of it, so calls and puts of one symbol share a name and differ only in their
        // own columns.
        const QString name =
            QString::fromLatin1(instrument) + QString::fromLatin1(symbol) + QStringLiteral("28JUL2022");
        // A null strike pointer is stored as SQL NULL, as for a future, while the option type is
        // then an empty string. The strike goes in as a number, so 5200 and 5200.00 would be
        // stored alike through this helper.
        db().exec(
            QStringLiteral("insert into sysadm.fotrnmast (CLIENTCODE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE,"
                           " STRIKEPRICE, OPTIONTYPE, SECURITYNAME, TRN_QTY, TRADEPRICE)"
                           " values (:client, :ins, :sym, :exp, :strike, :type, :name, :qty, :price)"),
            {{QStringLiteral(":client"), QString::fromLatin1(client)},
             {QStringLiteral(":ins"), QString::fromLatin1(instrument)},
             {QStringLiteral(":sym"), QString::fromLatin1(symbol)},
             {QStringLiteral(":exp"), kNiftyExpiry},
             {QStringLiteral(":strike"), strike ? QVariant(dec(strike).toDouble()) : QVariant()},
             {QStringLiteral(":type"), QString::fromLatin1(optionType)},
             {QStringLiteral(":name"), name},
             {QStringLiteral(":qty"), dec(qty).toDouble()},
             {QStringLiteral(":price"), dec(price).toDouble()}});
    }

    // The strike and option type are stored as given, null strike included, so a test can make a
    // price row that differs from its trade in these columns.
    void price(const QDate& day, const char* name, const char* strike, const char* optionType,
               const char* close) {
        db().exec(QStringLiteral(
                      "insert into sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE)"
                      " values (:d, :n, :s, :t, :c)"),
                  {{QStringLiteral(":d"), day},
                   {QStringLiteral(":n"), QString::fromLatin1(name)},
                   {QStringLiteral(":s"), strike ? QVariant(dec(strike).toDouble()) : QVariant()},
                   {QStringLiteral(":t"), QString::fromLatin1(optionType)},
                   {QStringLiteral(":c"), dec(close).toDouble()}});
    }

    // The day of the tests: A in a NIFTY future (closed partly) and a NIFTY call without a
    // price, B short in an ACC future, C (not a client) in NIFTY.
    void day() {
        trade("A", "FUTIDX", "NIFTY", nullptr, "", "50", "100");
        trade("A", "FUTIDX", "NIFTY", nullptr, "", "-20", "110");
        trade("A", "OPTIDX", "NIFTY", "5200", "CE", "10", "0.1");
        trade("A", "OPTIDX", "NIFTY", "5200", "CE", "10", "0.2");
        trade("B", "FUTSTK", "ACC", nullptr, "", "-5", "200.35");
        // If C were counted, this trade alone would add 1000 * 105 - 1000 = 104000 to the NIFTY
        // future, so a lost join to the client master shows at once.
        trade("C", "FUTIDX", "NIFTY", nullptr, "", "1000", "1");
        price(kPriceDay, "FUTIDXNIFTY28JUL2022", nullptr, "", "105");
        // Strike 0 and type FX differ from the trade's NULL and empty text, yet the close must
        // still be found: -5 * 210 + 5 * 200.35 = -48.25. For a future these two columns must not
        // decide the match.
        price(kPriceDay, "FUTSTKACC28JUL2022", "0", "FX", "210");
        // A close from the day before, which must not be carried forward: using it would turn the
        // call's -3 into 20 * 50 - 3 = 997.
        price(kPriceDay.addDays(-1), "OPTIDXNIFTY28JUL2022", "5200", "CE", "50");
    }

    ScripPlReport run(ScripPlRequest request) { return scenarios::scripPl(db(), request); }

    // "symbol instrument pl qty" per row.
    static QStringList rows(const ScripPlReport& report) {
        // A symbol row has no instrument, which leaves two spaces in its text, as in "NIFTY  347
        // 50". Row order is kept, so comparing the lists checks the sorting too.
        QStringList out;
        for (const auto& r : report.rows)
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(r.symbol, r.instrument, QString::fromStdString(r.pl.toShortString()),
                            QString::fromStdString(r.netQty.toShortString()));
        return out;
    }
};

TEST_P(ScripPlTest, NoTradesGiveNoRows) {
    ScripPlRequest request;
    request.priceDate = kPriceDay;
    const ScripPlReport report = run(request);
    EXPECT_TRUE(report.rows.empty());
    // With no rows the total is null, not 0.
    EXPECT_TRUE(report.total.isNull());
}

TEST_P(ScripPlTest, ContractsAndSymbolsAtTheClose) {
    day();
    struct Case {
        const char* name;
        ScripPlRequest request;
        QStringList expected;
        const char* total;
    };
    auto request = [](QDate date, const char* segment, bool summary) {
        ScripPlRequest r;
        r.priceDate = date;
        r.segment = QString::fromLatin1(segment);
        r.summary = summary;
        return r;
    };
    // In ascending order of P&L. The NIFTY future nets 50 - 20 = 30 and cost 5000 - 2200 = 2800,
    // so 30 * 105 - 2800 = 350. The call cost 1 + 2 = 3 and has no close, hence -3.
    const QStringList all{"ACC FUT -48.25 -5", "NIFTY OPT -3 20", "NIFTY FUT 350 30"};
    // The segment narrows the rows only for the exact texts FUT and OPT here; the other values
    // tried leave both kinds in. Without a date P&L is the traded value with its sign turned, so
    // the short ACC position shows a gain of 5 * 200.35 = 1001.75 and moves to the end.
    const Case cases[] = {
        // Ascending P&L; the call has no price on the day (only the day before): -VAL.
        {"contracts", request(kPriceDay, "FO", false), all, "298.75"},
        {"CUR keeps everything", request(kPriceDay, "CUR", false), all, "298.75"},
        {"empty keeps everything", request(kPriceDay, "", false), all, "298.75"},
        {"lower-case fut keeps everything", request(kPriceDay, "fut", false), all, "298.75"},
        {"futures", request(kPriceDay, "FUT", false), {"ACC FUT -48.25 -5", "NIFTY FUT 350 30"}, "301.75"},
        {"options", request(kPriceDay, "OPT", false), {"NIFTY OPT -3 20"}, "-3"},
        {"no date: every close 0",
         request(QDate(), "FO", false),
         {"NIFTY FUT -2800 30", "NIFTY OPT -3 20", "ACC FUT 1001.75 -5"},
         "-1801.25"},
        // Symbols from the largest profit down, futures and options together.
        {"symbols", request(kPriceDay, "FO", true), {"NIFTY  347 50", "ACC  -48.25 -5"}, "298.75"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScripPlReport report = run(c.request);
        EXPECT_EQ(rows(report), c.expected);
        EXPECT_TRUE(testsupport::sameFigure(report.total, dec(c.total)));
    }
    const ScripPlReport contracts = run(request(kPriceDay, "FO", false));
    // Stops the test on a wrong count, before rows are read by index. Row 1 is the call, between
    // -48.25 and 350.
    ASSERT_EQ(contracts.rows.size(), 3u);
    EXPECT_EQ(contracts.rows[1].expiry, kNiftyExpiry);
    EXPECT_EQ(contracts.rows[1].optionType, QStringLiteral("CE"));
    EXPECT_TRUE(testsupport::sameFigure(contracts.rows[1].strike, dec("5200")));
    const ScripPlReport symbols = run(request(kPriceDay, "FO", true));
    // A symbol row merges several contracts, so it must carry no expiry, strike or option type of
    // any one of them.
    EXPECT_FALSE(symbols.rows[0].expiry.isValid());
    EXPECT_TRUE(symbols.rows[0].strike.isNull());
    EXPECT_TRUE(symbols.rows[0].optionType.isEmpty());
}

TEST_P(ScripPlTest, FiltersAreExactAndBound) {
    day();
    struct Case {
        const char* name;
        // Pointer to the request field under test, so one loop can fill a different filter in each
        // case and leave the others at their defaults.
        QString ScripPlRequest::*box;
        const char* text;
        QStringList expected;
    };
    // C has trades but finds nothing, because the client master decides who is reported. The texts
    // with quotes must be compared as whole values: pasted into the statement, A' OR '1'='1 would
    // close the literal and widen the condition, and rows would come back.
    const Case cases[] = {
        {"client", &ScripPlRequest::client, "A", {"NIFTY OPT -3 20", "NIFTY FUT 350 30"}},
        {"client not in the master", &ScripPlRequest::client, "C", {}},
        {"branch", &ScripPlRequest::branch, "B2", {"ACC FUT -48.25 -5"}},
        {"group", &ScripPlRequest::group, "G1", {"NIFTY OPT -3 20", "NIFTY FUT 350 30"}},
        {"group in small letters", &ScripPlRequest::group, "g1", {"ACC FUT -48.25 -5"}},
        {"symbol", &ScripPlRequest::symbol, "ACC", {"ACC FUT -48.25 -5"}},
        {"symbol in small letters", &ScripPlRequest::symbol, "nifty", {}},
        {"a quote finds nothing", &ScripPlRequest::client, "A' OR '1'='1", {}},
        {"a quoted symbol finds nothing", &ScripPlRequest::symbol, "ACC'--", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScripPlRequest request;
        request.priceDate = kPriceDay;
        request.*c.box = QString::fromLatin1(c.text);
        EXPECT_EQ(rows(run(request)), c.expected);
    }
}

TEST_P(ScripPlTest, SumsAreExact) {
    // 0.1 + 0.2 - 0.3 is 0 exactly; a binary sum leaves 5.55e-17.
    trade("A", "FUTIDX", "NIFTY", nullptr, "", "1", "0.1");
    trade("A", "FUTIDX", "NIFTY", nullptr, "", "1", "0.2");
    // The quantity nets to 1, not 0, and no close exists, so P&L is just the negated sum and any
    // rounding residue would show in the row.
    trade("A", "FUTIDX", "NIFTY", nullptr, "", "-1", "0.3");
    trade("B", "FUTIDX", "BANKNIFTY", nullptr, "", "3", "0.1");
    // Gives 3 * 0.2 - 3 * 0.1 = 0.3, which also has to come out exact.
    price(kPriceDay, "FUTIDXBANKNIFTY28JUL2022", nullptr, "", "0.2");
    ScripPlRequest request;
    request.priceDate = kPriceDay;
    const ScripPlReport report = run(request);
    EXPECT_EQ(rows(report), (QStringList{"NIFTY FUT 0 1", "BANKNIFTY FUT 0.3 3"}));
    EXPECT_TRUE(testsupport::sameFigure(report.total, dec("0.3")));
}

TEST_P(ScripPlTest, RowsOfOneContractMeetWhateverTheirOrderAndStrikeText) {
    // The call's strike written three ways, its rows between a future's; two prices of the call
    // on the day, each of which the outer join pairs with every one of its rows.
    const struct {
        const char* instrument;
        const char* strike;
        const char* type;
        int qty;
        int price;
    } trades[] = {{"OPTIDX", "5200", "CE", 10, 1},
                  {"FUTIDX", nullptr, "", 2, 90},
                  {"OPTIDX", "5200.00", "CE", 10, 2},
                  {"OPTIDX", "5200.0", "CE", -5, 3}};
    // Inserted directly because trade() turns the strike into a number, which would lose the three
    // spellings. Bound as text, they must still fall into one contract with quantity 10 + 10 - 5 =
    // 15 and cost 10 + 20 - 15 = 15.
    for (const auto& t : trades)
        db().exec(
            QStringLiteral("insert into sysadm.fotrnmast (CLIENTCODE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE,"
                           " STRIKEPRICE, OPTIONTYPE, SECURITYNAME, TRN_QTY, TRADEPRICE)"
                           " values ('A', :ins, 'NIFTY', :exp, :strike, :type, :name, :qty, :price)"),
            {{QStringLiteral(":ins"), QString::fromLatin1(t.instrument)},
             {QStringLiteral(":exp"), kNiftyExpiry},
             {QStringLiteral(":strike"), t.strike ? QVariant(QString::fromLatin1(t.strike)) : QVariant()},
             {QStringLiteral(":type"), QString::fromLatin1(t.type)},
             {QStringLiteral(":name"), QString::fromLatin1(t.instrument) + QStringLiteral("NIFTY28JUL2022")},
             {QStringLiteral(":qty"), t.qty},
             {QStringLiteral(":price"), t.price}});
    price(kPriceDay, "OPTIDXNIFTY28JUL2022", "5200", "CE", "4");
    price(kPriceDay, "OPTIDXNIFTY28JUL2022", "5200", "CE", "5");
    price(kPriceDay, "FUTIDXNIFTY28JUL2022", nullptr, "", "100");
    ScripPlRequest request;
    request.priceDate = kPriceDay;
    const ScripPlReport report = run(request);
    // The call: 15 at 4 and at 5 less 15 paid; the future: 2 at 100 less 180.
    EXPECT_EQ(rows(report), (QStringList{"NIFTY FUT 20 2", "NIFTY OPT 45 15", "NIFTY OPT 60 15"}));
    // The call counts once for each of its two prices: 20 + 45 + 60 = 125.
    EXPECT_TRUE(testsupport::sameFigure(report.total, dec("125")));
}

BRENIT_DATABASE_TEST_SUITE(ScripPlTest);

}  // namespace
