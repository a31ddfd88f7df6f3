// The turnover and brokerage figures: the bases, the halves, the groupings, the filters and the
// grid's shaping, on both backends.
#include "trades/turnoverquery.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/schema/backofficetables.h"
#include "testsupport/databasetest.h"
#include "testsupport/qstringprinter.h"

namespace {

using trades::TurnoverBasis;
using trades::TurnoverGridMode;
using trades::TurnoverLine;
using trades::TurnoverRequest;

// Both the day and its neighbour used further down lie inside period(), so trades are selected
// unless a test sets another period.
const QDate kTurnoverDay{2022, 4, 5};
const QDate kExpiry{2022, 4, 28};

// Tests fill this by position, so the order of the fields matters and a new one belongs at the end
// with a default. The sign of the quantity tells a buy (positive) from a sale (negative).
struct TurnoverTrade {
    QString client;
    QString instrument;
    QString status;
    QString qty;
    QString price;
    QString strike;  // empty: NULL
    QString brokerage;
    QDate date = kTurnoverDay;
    QDate expiry = kExpiry;
    QString orgClient = QStringLiteral("ORG1");
    QString table = QStringLiteral("sysadm.fotrnmast");
};

// Each test adds trades with add(), takes period() as its request, changes the settings under
// test, and compares the lines read, either directly or as the grid's cells.
class TurnoverQueryTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        schema::ensureBackOfficeTables(db());
        // CM01 is the clearing member's own code. Trades booked under it are left out unless a
        // request includes them, which the filter test relies on.
        db().exec(QStringLiteral("insert into sysadm.para (FOCMID) values ('CM01')"));
        // C1 has no branch: its lines are "HO".
        db().exec(
            QStringLiteral("insert into sysadm.partymst (PAR_CODE, PAR_NAME, GROUPCLIENT) values "
                           "('C1', 'Client One', 'G1')"));
        db().exec(
            QStringLiteral("insert into sysadm.partymst (PAR_CODE, PAR_NAME, BRANCHIND) values "
                           "('C2', 'Client Two', 'B2')"));
    }

    // The table name goes into the statement as text, because a placeholder can stand for a value
    // but not for a table. The values themselves are bound.
    void add(const TurnoverTrade& t) {
        db().exec(QStringLiteral("insert into %1 (trade_date, expirydate, clientcode, orgclientid, "
                                 "instrument_type, tradestatus, trn_qty, tradeprice, strikeprice, trn_brok, "
                                 "userid) values (:d, :e, :c, :o, :i, :s, :q, :p, :k, :b, 'U1')")
                      .arg(t.table),
                  {{":d", t.date},
                   {":e", t.expiry},
                   {":c", t.client},
                   {":o", t.orgClient},
                   {":i", t.instrument},
                   {":s", t.status},
                   {":q", t.qty},
                   {":p", t.price},
                   {":k", t.strike.isEmpty() ? QVariant() : QVariant(t.strike)},
                   {":b", t.brokerage}});
    }

    // The worked client: three futures rows, three options rows and an opening position.
    void addWorkedClient() {
        add({"C1", "FUTIDX", "11", "10", "100", "", "2"});
        add({"C1", "FUTIDX", "11", "-5", "102", "", "1"});
        // Its 5 x 101 = 505 joins futures sale only when closing is included: 510 + 505 = 1015.
        // Its brokerage counts either way.
        add({"C1", "FUTIDX", "CL", "-5", "101", "", "0.5"});
        add({"C1", "OPTIDX", "11", "50", "8", "17000", "3"});
        // Counted as turnover only with exercise and assignment included: 50 x 17000 = 850000 on
        // the exchange basis, 50 x 5 = 250 on the premium basis.
        add({"C1", "OPTIDX", "EX", "-50", "5", "17000", "4"});
        // A price of zero gives no turnover even where the strike counts; otherwise the strike
        // basis would show another 10 x 17000 = 170000. The brokerage of 1 is still added.
        add({"C1", "OPTIDX", "11", "10", "0", "17000", "1"});
        add({"C1", "FUTIDX", "13", "100", "200", "", "9"});
    }

    // The request keeps its other defaults, so a test sets just what it is about.
    static TurnoverRequest period() {
        TurnoverRequest request;
        request.from = QDate(2022, 4, 1);
        request.to = QDate(2022, 4, 30);
        return request;
    }

    // The mode shapes the cells and does not group the lines, so it has to fit the request: Date
    // goes with a date-wise one.
    QList<QStringList> cells(const TurnoverRequest& request,
                             TurnoverGridMode mode = TurnoverGridMode::Client) {
        QList<QStringList> result;
        for (const TurnoverLine& line : trades::readTurnover(db(), request))
            result << trades::turnoverCells(line, mode);
        return result;
    }
};

TEST_P(TurnoverQueryTest, EachBasisAndStatusChoiceGivesTheWorkedFigures) {
    addWorkedClient();
    struct Case {
        const char* name;
        TurnoverBasis basis;
        bool exerciseAssignment;
        bool closing;
        QStringList figures;  // fut buy, sale, turn, opt buy, sale, turn, total, brokerage
    };
    // The option buy of 50 at 8 with strike 17000 tells the bases apart: 50 x 8 = 400 on exchange
    // and premium, 50 x 17008 = 850400 on strike plus premium, 50 x 17000 = 850000 on strike.
    // Total is futures turn plus options turn, as in 1510 + 850400 = 851910. Brokerage stays 11.50
    // whatever is chosen.
    const QList<Case> cases = {
        {"exchange basis",
         TurnoverBasis::Exchange,
         false,
         false,
         {"1000.00", "510.00", "1510.00", "400.00", "0.00", "400.00", "1910.00", "11.50"}},
        {"with EX/AS",
         TurnoverBasis::Exchange,
         true,
         false,
         {"1000.00", "510.00", "1510.00", "400.00", "850000.00", "850400.00", "851910.00", "11.50"}},
        {"with CL",
         TurnoverBasis::Exchange,
         false,
         true,
         {"1000.00", "1015.00", "2015.00", "400.00", "0.00", "400.00", "2415.00", "11.50"}},
        {"strike plus premium",
         TurnoverBasis::StrikePlusPremium,
         false,
         false,
         {"1000.00", "510.00", "1510.00", "850400.00", "0.00", "850400.00", "851910.00", "11.50"}},
        {"strike",
         TurnoverBasis::StrikePrice,
         false,
         false,
         {"1000.00", "510.00", "1510.00", "850000.00", "0.00", "850000.00", "851510.00", "11.50"}},
        {"premium with EX/AS",
         TurnoverBasis::Premium,
         true,
         false,
         {"1000.00", "510.00", "1510.00", "400.00", "250.00", "650.00", "2160.00", "11.50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TurnoverRequest request = period();
        request.basis = c.basis;
        request.includeExerciseAssignment = c.exerciseAssignment;
        request.includeClosing = c.closing;
        const QList<QStringList> lines = cells(request);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0], QStringList({"C1", "Client One", "HO"}) + c.figures);
    }
}

TEST_P(TurnoverQueryTest, TradeTypeBreakupGivesALinePerTypeAndAnEmptyTypeForOtherStatuses) {
    addWorkedClient();
    // Status 12 belongs to none of the named types, so its 0.25 lands on the line with the empty
    // type, which sorts first.
    add({"C1", "FUTIDX", "12", "2", "100", "", "0.25"});
    // AS shares the type OPEXP with the EX row: 4 + 0.75 = 4.75.
    add({"C1", "OPTIDX", "AS", "20", "6", "17000", "0.75"});
    TurnoverRequest request = period();
    request.tradeTypeBreakup = true;
    QStringList types;
    QStringList brokerages;
    for (const TurnoverLine& line : trades::readTurnover(db(), request)) {
        types << line.tradeType;
        // The short form drops trailing zeros, so FDLY's 2 + 1 reads "3" and not "3.00".
        brokerages << QString::fromStdString(line.brokerage.toShortString());
        EXPECT_EQ(line.client, QStringLiteral("C1"));
    }
    EXPECT_EQ(types, QStringList({"", "FDLY", "FUTEXP", "OPEXP", "OPTDLY"}));
    EXPECT_EQ(brokerages, QStringList({"0.25", "3", "0.5", "4.75", "4"}));
}

TEST_P(TurnoverQueryTest, WithoutBrokerageOnlyKeepsExactlyZeroBrokerage) {
    addWorkedClient();
    // None of the three trades has zero brokerage; their sum does: 0.1 + 0.2 - 0.3. In binary
    // floating point that leaves a tiny remainder and the client would be lost, so the sum has to
    // be decimal. C1, with 11.50, drops out.
    add({"C2", "FUTSTK", "11", "1", "10", "", "0.1"});
    add({"C2", "FUTSTK", "11", "1", "20", "", "0.2"});
    add({"C2", "FUTSTK", "11", "-2", "15", "", "-0.3"});
    TurnoverRequest request = period();
    request.withoutBrokerageOnly = true;
    const QList<QStringList> lines = cells(request);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QStringList({"C2", "Client Two", "B2", "30.00", "30.00", "60.00", "0.00", "0.00",
                                     "0.00", "60.00", "0.00"}));
    // The zero test still applies per client before the lines are merged. Applied to the merged
    // line it would see C1's 11.50 and return nothing.
    request.consolidated = true;
    const QList<QStringList> consolidated = cells(request);
    ASSERT_EQ(consolidated.size(), 1);
    EXPECT_EQ(consolidated[0],
              QStringList({"", "", "", "30.00", "30.00", "60.00", "0.00", "0.00", "0.00", "60.00", "0.00"}));
}

TEST_P(TurnoverQueryTest, FiltersSelectTheirLines) {
    addWorkedClient();
    add({"C2", "OPTSTK", "11", "1", "10", "500", "1"});
    add({"CM01", "FUTIDX", "11", "1", "10", "", "1"});
    // The one row in the custodian table, which is read instead of the normal one when the request
    // names it.
    add({"C2", "FUTSTK", "11", "1", "10", "", "1", kTurnoverDay, kExpiry, QString(), "sysadm.foctrnmast"});
    struct Case {
        const char* name;
        std::function<void(TurnoverRequest&)> set;
        QStringList clients;
    };
    // An empty upper bound is a real bound, so nothing lies between C1 and it. "HO" is the text
    // shown for a missing branch and not a stored value, so filtering by it finds nothing. C1 and
    // C2 both carry the original code ORG1 and still give two lines.
    const QList<Case> cases = {
        {"everything but the clearing member", [](TurnoverRequest&) {}, {"C1", "C2"}},
        {"clearing member included",
         [](TurnoverRequest& r) { r.includeExchangeCode = true; },
         {"C1", "C2", "CM01"}},
        {"from after to", [](TurnoverRequest& r) { std::swap(r.from, r.to); }, {}},
        {"range of one client", [](TurnoverRequest& r) { r.clientFrom = r.clientTo = "C2"; }, {"C2"}},
        {"empty upper bound", [](TurnoverRequest& r) { r.clientFrom = "C1"; }, {}},
        {"instrument type", [](TurnoverRequest& r) { r.instrumentType = "OPTSTK"; }, {"C2"}},
        {"all instrument types", [](TurnoverRequest& r) { r.instrumentType = "All"; }, {"C1", "C2"}},
        {"branch as stored", [](TurnoverRequest& r) { r.branch = "HO"; }, {}},
        {"branch", [](TurnoverRequest& r) { r.branch = "B2"; }, {"C2"}},
        {"group", [](TurnoverRequest& r) { r.group = "G1"; }, {"C1"}},
        {"user id", [](TurnoverRequest& r) { r.userId = "U2"; }, {}},
        {"custodian trades", [](TurnoverRequest& r) { r.table = trades::TradeTable::Custodian; }, {"C2"}},
        {"original client code", [](TurnoverRequest& r) { r.originalClientCode = true; }, {"ORG1", "ORG1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TurnoverRequest request = period();
        c.set(request);
        QStringList clients;
        for (const TurnoverLine& line : trades::readTurnover(db(), request)) clients << line.client;
        EXPECT_EQ(clients, c.clients);
    }
}

// A client the client master holds twice has its trades on the line of each of its rows (and
// twice in a date-wise line); a client it lacks has a line of its own, branch "HO", unless the
// master's columns are asked for.
TEST_P(TurnoverQueryTest, EachClientMasterRowOfAClientGetsItsTrades) {
    db().exec(
        QStringLiteral("insert into sysadm.partymst (PAR_CODE, PAR_NAME, BRANCHIND) values "
                       "('C2', 'Client Two Again', 'B3')"));
    // 2 x 50 = 100 appears on both of C2's lines. Date-wise it counts twice and C9's sale is
    // added: 200 + 40 = 240, with brokerage 1.25 + 1.25 + 0.5 = 3.00.
    add({"C2", "FUTSTK", "11", "2", "50", "", "1.25"});
    add({"C9", "FUTSTK", "11", "-1", "40", "", "0.5"});
    struct Case {
        const char* name;
        std::function<void(TurnoverRequest&)> set;
        QList<QStringList> lines;
    };
    const Case cases[] = {
        {"per client",
         [](TurnoverRequest&) {},
         {{"C2", "Client Two", "B2", "100.00", "0.00", "100.00", "0.00", "0.00", "0.00", "100.00", "1.25"},
          {"C2", "Client Two Again", "B3", "100.00", "0.00", "100.00", "0.00", "0.00", "0.00", "100.00",
           "1.25"},
          {"C9", "", "HO", "0.00", "40.00", "40.00", "0.00", "0.00", "0.00", "40.00", "0.50"}}},
        {"one branch",
         [](TurnoverRequest& r) { r.branch = "B3"; },
         {{"C2", "Client Two Again", "B3", "100.00", "0.00", "100.00", "0.00", "0.00", "0.00", "100.00",
           "1.25"}}},
        {"date-wise",
         [](TurnoverRequest& r) { r.dateWise = true; },
         {{"05-04-2022", "", "", "200.00", "40.00", "240.00", "0.00", "0.00", "0.00", "240.00", "3.00"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TurnoverRequest request = period();
        c.set(request);
        EXPECT_EQ(cells(request, request.dateWise ? TurnoverGridMode::Date : TurnoverGridMode::Client),
                  c.lines);
    }
}

TEST_P(TurnoverQueryTest, DateWiseExpiryWiseAndConsolidatedGroupings) {
    addWorkedClient();
    // Differs from the worked client in both trade date and expiry, so either grouping has to give
    // two lines.
    add({"C2", "FUTSTK", "11", "2", "50", "", "1.25", QDate(2022, 4, 6), QDate(2022, 5, 26)});
    TurnoverRequest request = period();
    request.dateWise = true;
    EXPECT_EQ(cells(request, TurnoverGridMode::Date),
              QList<QStringList>({{"05-04-2022", "", "", "1000.00", "510.00", "1510.00", "400.00", "0.00",
                                   "400.00", "1910.00", "11.50"},
                                  {"06-04-2022", "", "", "100.00", "0.00", "100.00", "0.00", "0.00", "0.00",
                                   "100.00", "1.25"}}));
    // The date-wise flag is still set; consolidation overrides it and leaves one line without a
    // date: 1910 + 100 = 2010, brokerage 11.50 + 1.25 = 12.75.
    request.consolidated = true;
    EXPECT_EQ(cells(request, TurnoverGridMode::Date),
              QList<QStringList>({{"", "", "", "1100.00", "510.00", "1610.00", "400.00", "0.00", "400.00",
                                   "2010.00", "12.75"}}));

    QStringList expiries;
    // The request is still marked consolidated, yet reading by expiry gives a line for each expiry
    // date.
    for (const TurnoverLine& line : trades::readTurnoverByExpiry(db(), request))
        expiries << trades::turnoverCells(line, TurnoverGridMode::Expiry).join('|');
    EXPECT_EQ(expiries, QStringList({"28-04-2022|||1000.00|510.00|1510.00|400.00|0.00|400.00|1910.00|11.50",
                                     "26-05-2022|||100.00|0.00|100.00|0.00|0.00|0.00|100.00|1.25"}));
}

BRENIT_DATABASE_TEST_SUITE(TurnoverQueryTest);

TEST(TurnoverGrid, HeadingsAndTotalsOfColumnsFourOn) {
    EXPECT_EQ(trades::turnoverHeadings(TurnoverGridMode::Client),
              QStringList({"Code", "Name", "Branch", "Fut_Buy Turnover", "Fut Sale TurnOver", "Fut Turn",
                           "Opt Buy Turnover", "Opt Sale Turn", "Opt Turn", "Total Turn", "Brokerage"}));
    EXPECT_EQ(trades::turnoverHeadings(TurnoverGridMode::Date).first(), QStringLiteral("Date"));
    EXPECT_EQ(trades::turnoverHeadings(TurnoverGridMode::Expiry).first(), QStringLiteral("Expiry date"));

    // No total is set here, so the Total Turn cell has to be worked out from the parts. 2.005 has
    // a third decimal to show where rounding takes place.
    TurnoverLine a;
    a.client = "A";
    a.futBuy = *core::Decimal::parse("0.1");
    a.futTurn = *core::Decimal::parse("0.1");
    a.optSale = *core::Decimal::parse("2.005");
    a.optTurn = *core::Decimal::parse("2.005");
    a.brokerage = *core::Decimal::parse("0.2");
    TurnoverLine b = a;
    b.client = "B";
    b.brokerage = *core::Decimal::parse("-0.3");
    // Sums are rounded after adding: 2.005 + 2.005 = 4.01, while rounding first would give 4.00 or
    // 4.02. Total Turn is 0.20 + 4.01 = 4.21, and brokerage may go negative: 0.2 - 0.3 = -0.10.
    EXPECT_EQ(trades::turnoverTotals({a, b}),
              QStringList({"", "", "", "0.20", "0.00", "0.20", "0.00", "4.01", "4.01", "4.21", "-0.10"}));
    // No lines still give a full row of zeros, so the totals grid keeps its columns.
    EXPECT_EQ(trades::turnoverTotals({}),
              QStringList({"", "", "", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00"}));
}

}  // namespace
