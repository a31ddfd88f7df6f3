#include <gtest/gtest.h>

#include <QDate>
#include <QHash>
#include <map>
#include <utility>

#include "core/db/query.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "monitor/clientlivemargin.h"
#include "testsupport/databasetest.h"

namespace {

const QDate kToday(2024, 7, 25);
const QDate kPrevClose(2024, 7, 24);
const QDate kEarlier(2024, 7, 19);
const QDate kExpiry(2024, 8, 29);
const QString kMember = QStringLiteral("M001");

const QStringList kFigures = {"SPAN", "MTMVALUE",    "FINBAL",   "PL",           "BUYOPT",       "SELLOPT",
                              "CMB",  "OPTPREM_MTM", "OPT_PREM", "OPT_PREM_MGN", "OPT_OPEN_VAL", "CL_LIMIT"};

using Figures = QHash<QString, double>;
using Rows = std::map<QString, Figures>;

struct Trade {
    const char* client;
    const char* org;  // ORGCLIENTID; nullptr: empty
    const char* contract;
    const char* optionType;
    double strike;
    double qty;
    double price;
    const char* status = "11";
    QDate date = kToday;
};

class ClientLiveMarginTest : public testsupport::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testsupport::createTables(
            db(), {schema::partytrnTable(), schema::fotrnmastTable(), schema::fodailypriceTable(),
                   schema::partyMasterTable(), schema::symbolmarginTable(), schema::symbolmarginBenTable(),
                   schema::livemarginTable(), schema::livemargin1Table()});
        params.businessDate = kToday;
        params.previousCloseDate = kPrevClose;
        params.memberId = kMember;
        params.optPl = QStringLiteral("SAMEDAY");
        params.optPlClient = QStringLiteral("N");
    }

    void trade(const Trade& t) {
        const QString contract = QString::fromLatin1(t.contract);
        db().exec(QStringLiteral(
                      "INSERT INTO sysadm.fotrnmast (TRADE_DATE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE,"
                      " STRIKEPRICE, OPTIONTYPE, SECURITYNAME, TRN_QTY, TRADEPRICE, CLIENTCODE, ORGCLIENTID,"
                      " TRADESTATUS) VALUES (:d, :it, 'NIFTY', :e, :k, :ot, :sn, :q, :p, :c, :o, :s)"),
                  {{":d", t.date},
                   {":it", contract.left(6)},
                   {":e", kExpiry},
                   {":k", contract.startsWith(QLatin1String("FUT")) ? QVariant() : QVariant(t.strike)},
                   {":ot", QString::fromLatin1(t.optionType)},
                   {":sn", contract},
                   {":q", t.qty},
                   {":p", t.price},
                   {":c", QString::fromLatin1(t.client)},
                   {":o", QString::fromLatin1(t.org)},
                   {":s", QString::fromLatin1(t.status)}});
    }

    void price(const QDate& date, const char* contract, double strike, const char* optionType, double close) {
        db().exec(QStringLiteral(
                      "INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE)"
                      " VALUES (:d, :c, :k, :t, :p)"),
                  {{":d", date},
                   {":c", QString::fromLatin1(contract)},
                   {":k", strike},
                   {":t", QString::fromLatin1(optionType)},
                   {":p", close}});
    }

    void ledger(const char* client, double credit, double debit) {
        db().exec(
            QStringLiteral("INSERT INTO sysadm.partytrn (PARTY_CD, CREDIT, DEBIT) VALUES (:c, :cr, :dr)"),
            {{":c", QString::fromLatin1(client)}, {":cr", credit}, {":dr", debit}});
    }

    void limit(const char* client, const QVariant& amount) {
        db().exec(QStringLiteral("INSERT INTO sysadm.PARTYMST (PAR_CODE, CLLIMIT) VALUES (:c, :l)"),
                  {{":c", QString::fromLatin1(client)}, {":l", amount}});
    }

    void symbolMargin(const char* client, const char* symbol, double span, double exposure) {
        db().exec(QStringLiteral("INSERT INTO sysadm.symbolmargin (CLIENTCD, SYMBOL, SPAN, MTMVALUE)"
                                 " VALUES (:c, :s, :sp, :m)"),
                  {{":c", QString::fromLatin1(client)},
                   {":s", QString::fromLatin1(symbol)},
                   {":sp", span},
                   {":m", exposure}});
    }

    void benefit(const char* client, const char* symbol, const QVariant& span, const QVariant& exposure) {
        db().exec(QStringLiteral(
                      "INSERT INTO sysadm.SYMBOLMARGIN_BEN (CLIENTCD, INDEX1, SYMBOL, SPAN_BEN, EXPO_BEN,"
                      " EXPIRYDATE) VALUES (:c, 'BANKNIFTY', :s, :sp, :e, :x)"),
                  {{":c", QString::fromLatin1(client)},
                   {":s", QString::fromLatin1(symbol)},
                   {":sp", span},
                   {":e", exposure},
                   {":x", kExpiry}});
    }

    // The option trades of one client (C1) and of the member's own account (PRO, trading code
    // M001), with prices of the business date.
    void optionBook() {
        trade({"C1", "C1", "OPTIDXNIFTY29AUG2024", "CE", 24000, 50, 100, "13", kEarlier});
        trade({"C1", "C1", "OPTIDXNIFTY29AUG2024", "CE", 24000, -20, 120});
        trade({"C1", "C1", "OPTIDXNIFTY29AUG2024", "PE", 23000, -40, 50, "13", kEarlier});
        trade({"C1", "C1", "OPTIDXNIFTY29AUG2024", "CE", 25000, 10, 30});
        trade({"PRO", "M001", "OPTIDXNIFTY29AUG2024", "CE", 24000, 10, 100, "13", kEarlier});
        trade({"PRO", "M001", "OPTIDXNIFTY29AUG2024", "CE", 24000, -4, 120});
        price(kToday, "OPTIDXNIFTY29AUG2024", 24000, "CE", 90);
        price(kToday, "OPTIDXNIFTY29AUG2024", 23000, "PE", 70);
        price(kToday, "OPTIDXNIFTY29AUG2024", 25000, "CE", 20);
    }

    Rows run() {
        ClientLiveMargin(db()).run(params);
        return rows(QStringLiteral("sysadm.livemargin"));
    }

    Rows rows(const QString& table) {
        Rows result;
        db::Query q(
            db(),
            QStringLiteral("SELECT CLIENTCD, %1 FROM %2").arg(kFigures.join(QStringLiteral(", ")), table));
        q.exec();
        while (q.next()) {
            Figures& f = result[q.text(0)];
            for (int i = 0; i < kFigures.size(); ++i) f[kFigures[i]] = q.number(i + 1);
        }
        return result;
    }

    ClientLiveMarginParams params;
};

// The client's row holds exactly the figures given; every other figure is 0.
void expectRow(const Rows& rows, const QString& client,
               std::initializer_list<std::pair<const char*, double>> figures) {
    const auto it = rows.find(client);
    ASSERT_NE(it, rows.end()) << "no row for " << client.toStdString();
    Figures expected;
    for (const auto& [name, value] : figures) expected[QString::fromLatin1(name)] = value;
    for (const QString& column : kFigures)
        EXPECT_NEAR(it->second.value(column), expected.value(column), 1e-6)
            << client.toStdString() << " " << column.toStdString();
}

std::vector<std::string> clients(const Rows& rows) {
    std::vector<std::string> codes;
    for (const auto& [code, figures] : rows) codes.push_back(code.toStdString());
    return codes;
}

TEST_P(ClientLiveMarginTest, SpanAndExposureAreNetOfTheBenefitAndNeverNegative) {
    symbolMargin("X", "NIFTY", 1000, 300);
    symbolMargin("X", "BANKNIFTY", 500, 0);
    benefit("X", "HDFCBANK", 1800, 100);
    benefit("Y", "HDFCBANK", 50, QVariant());  // a benefit alone, without an exposure part
    limit("Z", 25000);
    limit("N", QVariant());
    ledger("W", 100, 100);  // balance exactly 0
    ledger("V", 0.1, 0);    // 0 in decimals, not in floating numbers
    ledger("V", 0.2, 0);
    ledger("V", 0, 0.3);
    ledger("L", 1000, 250.5);
    const Rows rows = run();
    expectRow(rows, "X", {{"SPAN", 0}, {"MTMVALUE", 200}, {"CMB", 1900}});
    expectRow(rows, "Y", {{"CMB", 50}});
    expectRow(rows, "Z", {{"CL_LIMIT", 25000}});
    expectRow(rows, "L", {{"FINBAL", 749.5}});
    EXPECT_EQ(clients(rows), std::vector<std::string>({"L", "X", "Y", "Z"}))
        << "no row for a zero balance or an empty limit";
}

TEST_P(ClientLiveMarginTest, FuturesAreValuedAtTheBusinessDateThenThePreviousCloseThenZero) {
    struct Case {
        const char* name;
        int todayPrices;  // rows of the business date: 110, then 120
        bool previousPrice;
        bool previousDateSet;
        double pl;
    };
    // Bought 10 at 100. Two price rows of one date value the position once, at the higher.
    const Case cases[] = {{"BusinessDate", 1, true, true, 100},
                          {"TwoBusinessDatePrices", 2, true, true, 200},
                          {"PreviousClose", 0, true, true, 50},
                          {"NoPrice", 0, false, true, -1000},
                          {"NoPreviousCloseDate", 0, true, false, -1000}};
    trade({"F1", "F1", "FUTIDXNIFTY29AUG2024", "FX", 0, 10, 100});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("DELETE FROM sysadm.fodailyprice"));
        // A future's price row matches whatever option type it carries.
        if (c.todayPrices > 0) price(kToday, "FUTIDXNIFTY29AUG2024", 0, "XX", 110);
        if (c.todayPrices > 1) price(kToday, "FUTIDXNIFTY29AUG2024", 0, "FX", 120);
        if (c.previousPrice) price(kPrevClose, "FUTIDXNIFTY29AUG2024", 0, "FF", 105);
        params.previousCloseDate = c.previousDateSet ? kPrevClose : QDate();
        expectRow(run(), "F1", {{"PL", c.pl}});
    }
}

TEST_P(ClientLiveMarginTest, OptionProfitAndLossFollowsTheSettings) {
    struct Case {
        const char* name;
        const char* optPl;
        const char* optPlClient;
        double clientPl;
        double clientPremiumMtm;
        double ownPl;
    };
    // C1: CE 24000 opening +50 @ 100, sold 20 @ 120 today, price 90; PE 23000 opening -40 @ 50,
    // price 70; CE 25000 bought 10 @ 30 today, price 20. Per contract:
    //   premium 2400, 0, -300; mark-to-market 100, -800, -100;
    //   with the client flag: P/L 600 (opening rows at a loss), -800, -100 and premium-MTM
    //   100, -800 (short keeps its loss), 0 (long keeps no loss).
    // PRO (own account): premium 480, mark-to-market 20.
    const Case cases[] = {{"SameDay", "SAMEDAY", "N", 2100, 2100, 480},
                          {"DailyMtm", "DAILYMTM", "N", -800, -800, 20},
                          {"SameDayClientFlag", "SAMEDAY", "Y", -300, -700, 480},
                          {"DailyMtmClientFlag", "DAILYMTM", "Y", -300, -700, 20}};
    optionBook();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        params.optPl = QString::fromLatin1(c.optPl);
        params.optPlClient = QString::fromLatin1(c.optPlClient);
        const Rows rows = run();
        expectRow(rows, "C1",
                  {{"PL", c.clientPl},
                   {"OPTPREM_MTM", c.clientPremiumMtm},
                   {"OPT_OPEN_VAL", 100},
                   {"BUYOPT", 5300},
                   {"SELLOPT", 4400}});
        expectRow(rows, "PRO",
                  {{"PL", c.ownPl},
                   {"OPTPREM_MTM", c.ownPl},
                   {"OPT_OPEN_VAL", 540},
                   {"BUYOPT", 1000},
                   {"SELLOPT", 480}});
    }
}

TEST_P(ClientLiveMarginTest, MarginOnlyKeepsTheSoldOptionValueAndPremiumNeedsCalcOptionValue) {
    optionBook();
    params.scope = LiveMarginScope::MarginOnly;
    Rows rows = run();
    expectRow(rows, "C1", {{"SELLOPT", 4400}});
    expectRow(rows, "PRO", {{"SELLOPT", 480}});

    // The day's option premium: C1 received 2400 and paid 300; PRO received 480.
    params.scope = LiveMarginScope::PlOnly;
    params.calcOptionValue = true;
    trade({"C2", "C2", "OPTIDXNIFTY29AUG2024", "CE", 25000, 5, 30});
    rows = run();
    EXPECT_DOUBLE_EQ(rows["C1"]["OPT_PREM"], 2100);
    EXPECT_DOUBLE_EQ(rows["C1"]["OPT_PREM_MGN"], 0);
    EXPECT_DOUBLE_EQ(rows["PRO"]["OPT_PREM"], 480);
    EXPECT_DOUBLE_EQ(rows["C2"]["OPT_PREM"], -150);
    EXPECT_DOUBLE_EQ(rows["C2"]["OPT_PREM_MGN"], 150);
    EXPECT_DOUBLE_EQ(rows["C1"]["PL"], 2100) << "P/L Only computes the profit and loss";
}

TEST_P(ClientLiveMarginTest, ClientBoxAndAccountOptionsLimitTheirBranches) {
    struct Case {
        const char* name;
        AccountSelection accounts;
        const char* client;
        std::vector<std::string> codes;
    };
    // C1 trades under its own code, C2 without a trading code, PRO under the member's; M001 has
    // a ledger balance, C3 only a limit, B only a benefit.
    const Case cases[] = {{"All", AccountSelection::All, "", {"B", "C1", "C2", "C3", "M001", "PRO"}},
                          {"Clients", AccountSelection::Clients, "", {"B", "C1", "C3"}},
                          {"Own", AccountSelection::Own, "", {"B", "C3", "M001", "PRO"}},
                          {"ClientBox", AccountSelection::All, "C1", {"B", "C1", "C3"}}};
    optionBook();
    trade({"C2", nullptr, "OPTIDXNIFTY29AUG2024", "CE", 25000, -5, 10});
    ledger("C1", 1000, 200);
    ledger("M001", 300, 0);
    limit("C3", 5000);
    benefit("B", "HDFCBANK", 10, 20);
    params.scope = LiveMarginScope::MarginOnly;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        params.accounts = c.accounts;
        params.clientCode = QString::fromLatin1(c.client);
        const Rows rows = run();
        EXPECT_EQ(clients(rows), c.codes);
        if (rows.count(QStringLiteral("C1"))) expectRow(rows, "C1", {{"FINBAL", 800}, {"SELLOPT", 4400}});
        if (rows.count(QStringLiteral("C2"))) expectRow(rows, "C2", {{"SELLOPT", 50}});
        if (rows.count(QStringLiteral("M001"))) expectRow(rows, "M001", {{"FINBAL", 300}});
        expectRow(rows, "C3", {{"CL_LIMIT", 5000}});
        expectRow(rows, "B", {{"CMB", 30}});
    }
}

TEST_P(ClientLiveMarginTest, LiveMarginIsReplacedByTheWorkCopyRowForRow) {
    db().exec(QStringLiteral("INSERT INTO sysadm.livemargin (CLIENTCD, SPAN) VALUES ('OLD', 99)"));
    db().exec(QStringLiteral("INSERT INTO sysadm.LIVEMARGIN1 (CLIENTCD, SPAN) VALUES ('OLD1', 99)"));
    symbolMargin("X", "NIFTY", 1234.56, 78.9);
    limit("X", 1e6);
    const Rows rows = run();
    EXPECT_EQ(rows, this->rows(QStringLiteral("sysadm.LIVEMARGIN1")));
    EXPECT_EQ(clients(rows), std::vector<std::string>({"X"}));
    expectRow(rows, "X", {{"SPAN", 1234.56}, {"MTMVALUE", 78.9}, {"CL_LIMIT", 1e6}});
}

BRENIT_DATABASE_TEST_SUITE(ClientLiveMarginTest);

}  // namespace
