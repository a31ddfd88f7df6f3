#include <gtest/gtest.h>

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/db/catalogue.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"
#include "monitor/refresh/leftoutclients.h"
#include "monitor/refresh/spanmargin.h"
#include "monitor/tests/refreshtestdata.h"
#include "testsupport/databasetest.h"
#include "testsupport/fixedclock.h"

using core::Decimal;
using monitor::NearExpiryTexts;
using monitor::SpanMarginStage;

namespace {

using namespace refreshtest;

// One expected row of SYSADM.FOMARG, worked out by hand from the fixture below: the figures as
// the exact decimals the database's statement gives ("-" for NULL).
struct MarginRow {
    const char* name;
    const char* client;
    const char* symbol;
    const char *scan, *intra, *intra1, *nov, *span, *exposure, *spanNew;
    bool flag;
};

const MarginRow kExpected[] = {
    // NIFTY futures, risk array 10i - 80 per unit in every month (greatest 80); delta 1; spread
    // rate 200, 'S' rate 150; prices 16990 (today), 17000, 17105.5, 17200, 17300; exposure 3 %.
    // E1 +10, E2 -4, E3 -3: N1 4, N2 0, N3 3, so NS1 3, S2 4, S3 3:
    //   3 x 17000 x 3% = 1530, 4/3 x 17105.5 x 3% = 684.22, 3/3 x 17200 x 3% = 516.
    // Spread quantity min(10, 7) = 7: INTRA 1400, INTRA1 1050; SPAN 240 + 1400 -> 1640 - 1400 + 1050.
    {"NettedNearMonths", "NET3", "NIFTY", "240", "1400", "1050", "0", "1290", "2730.22", "1290", false},
    // Long 10 near, short 4 second: full rate on 6 near (3060), a third on 4 at the second
    // month's price (684.22).
    {"LongNearShortSecond", "SPREAD2", "NIFTY", "480", "800", "600", "0", "1080", "3744.22", "1080", false},
    // An equal calendar spread: no scan risk, INTRA1 replaces INTRA; 5/3 x 17105.5 x 3% = 855.275.
    {"CalendarSpread", "CAL", "NIFTY", "0", "1000", "750", "0", "750", "855.28", "750", false},
    // Fourth month: exposure through the other-months member, 2 x 17300 x 3% = 1038.
    {"FourthMonthFuture", "FAR4", "NIFTY", "160", "0", "0", "0", "160", "1038", "160", false},
    // Expiring today: not a near month, so the other-months member: 16990 x 3% = 509.7.
    {"ExpiryDayFuture", "EXPDAY", "NIFTY", "80", "0", "0", "0", "80", "509.7", "80", false},
    // A pseudo-client: a full row here, none in sysadm.symbolmargin.
    {"PseudoClient", "*#M1#*", "NIFTY", "80", "0", "0", "0", "80", "510", "80", false},
    // ABC options, underlying 1000, exposure 5 %, out of the money 10 % (the 900 put listed).
    // Bought calls only: SCAN 100 x 40, NOV 100 x 20, SPAN 2000 not charged.
    {"BoughtOptionsOnly", "BUYOPT", "ABC", "4000", "0", "0", "2000", "2000", "0", "0", true},
    // Bought puts gaining 50 in every scenario: t = -500 < 0, SPAN = 0 - NOV, kept as it is.
    {"NegativeScanRisk", "GAINOPT", "ABC", "-500", "0", "0", "150", "-150", "0", "-150", true},
    // Sold 10 calls and 5 listed puts: scenario 650 - 50i, NOV -275; exposure 10000 x 5% +
    // 5000 x 10%.
    {"SoldOptions", "SELLOPT", "ABC", "600", "0", "0", "-275", "875", "1000", "875", false},
    // 21 x 16.24 - 1 x -2.46 is 343.5 exactly (343.49999999999994 as a binary sum): rounds to 344.
    {"ScanRiskHalfRoundsAwayFromZero", "HALFX", "HALF", "343.5", "0", "0", "0", "344", "0", "344", false},
    // No SYSADM.FOMTMPER row: no exposure.
    {"SymbolWithoutExposureRate", "NOEXPO", "XYZ", "100", "0", "0", "0", "100", "0", "100", false},
    // No risk rows, options only: empty SCAN, NOV and SPAN.
    {"OptionsWithoutRiskRows", "NORISK", "NR", "-", "0", "0", "-", "-", "0", "-", true},
    // No risk rows, a future with an exposure rate: the exposure row's zeros make the sums 0.
    {"FutureWithoutRiskRows", "NORISKF", "NRF", "0", "0", "0", "0", "0", "0", "0", false},
    // Futures expiring today (short 2 at 16990) and in the fourth month (long 3 at 17300), both
    // through the other-months member: scenario sum 10i - 80 (80), spread quantity 2 (INTRA 400,
    // INTRA1 300). Exposure: the sold value 33980 is the smaller side, a third of 3 % on it
    // (339.80), and 3 % on the difference 17920 (537.60).
    {"OtherMonthsBothSides", "FARSPR", "NIFTY", "80", "400", "300", "0", "380", "877.4", "380", false},
    // MTMVALPER 0: the near month pays 0; the fourth month 3 % (200 x 3% = 6); sold options 3 %
    // (20 x 100) and the listed series 5 % (10 x 100), whatever OTM says.
    {"ZeroRateFutures", "ZEROF", "ZER", "0", "0", "0", "0", "0", "6", "0", false},
    {"ZeroRateSoldOptions", "ZEROO", "ZER", "0", "0", "0", "0", "0", "110", "0", false},
    // MTMVALPER empty: nothing from the near months, the other months or the unlisted sold
    // options; the listed series still pay the OTM percentage (10 x 100 x 8%).
    {"EmptyRateFutures", "NULF", "NUL", "0", "0", "0", "0", "0", "0", "0", false},
    {"EmptyRateSoldOptions", "NULO", "NUL", "0", "0", "0", "0", "0", "80", "0", false},
    // OTM empty: the listed series pay nothing, the unlisted 4 % (5 x 100).
    {"EmptyOutOfMoneyRate", "ONLO", "ONL", "0", "0", "0", "0", "0", "20", "0", false},
    // A short option meets the 'S' row as well: scenarios -4 x -6 + -4 x 3 = 12, NOV -4 x 5 +
    // -4 x 2 = -28, SPAN 12 + 28.
    {"ShortOptionMeetsTheSRow", "SHORTS", "SRW", "12", "0", "0", "-28", "40", "0", "40", false},
    // -21 x 16.24 + 1 x -2.46 is -343.5 exactly: rounds to -344. Spread quantity 1 at two spread
    // rows (300 + 100) and the 'S' rate 100: t = -344 + 400 = 56, then 56 + 100 - 400.
    {"NegativeHalfRoundsAwayFromZero", "HALFN", "HNEG", "-343.5", "400", "100", "0", "-244", "0", "-244",
     false},
    // Netted portfolios whose greatest scenario sum is exactly a half, where binary arithmetic
    // lands just short of it and ROUND loses a rupee.
    // Long 525 near at 400.432462, short 350 next at 599.498693: 402.5 (402.4999999999709).
    {"DriftLongNearShortNext", "DRIFTL", "TCS", "402.5", "0", "0", "0", "403", "0", "403", false},
    // Short 1750 near at 344.889326, long 1500 next at 402.102547: -402.5 rounds to -403; the
    // spread of 1500 at 1.5 (INTRA 2250) keeps t positive and INTRA1 (0) replaces it.
    {"DriftShortNearLongNext", "DRIFTS", "INFY", "-402.5", "2250", "0", "0", "-403", "0", "-403", false},
    // Long 1200 calls at 88.638229, short 1100 calls at 96.323068: 410.5 rounds to 411; NOV
    // 1200 x 0.5 - 1100 x 0.55 = -5.
    {"DriftLongCallShortCall", "DRIFTC", "WIPRO", "410.5", "0", "0", "-5", "416", "0", "416", false},
    // THIRD, exposure 3 % (no risk arrays: the futures meet only their price rows, whose zeros
    // make SCAN 0). Near months +5 and -3: 2 x 17000 x 3% = 1020 and a third on the spread of 3,
    // 3/3 x 17001.5 x 3% = 510.045 exactly, ROUND 510.05 (binary 510.04499999999996).
    {"NearMonthThirdOnAHalfCent", "THIRDB", "THIRD", "0", "0", "0", "0", "0", "1530.05", "0", false},
    // Fourth month +3 at 17005.5, expiring today -4 at 16990: the bought value 51016.5 is the
    // smaller side, 51016.5 x 3 / 100 / 3 = 510.165 exactly, ROUND 510.17 (binary
    // 510.16499999999996); the difference 16943.5 at 3 %, 508.305, is not rounded.
    {"OtherMonthsThirdOnAHalfCent", "THIRDC", "THIRD", "0", "0", "0", "0", "0", "1018.475", "0", false},
};

QString expectedRow(const MarginRow& r) {
    const auto n = [](const char* x) { return QString::fromLatin1(x); };
    return QStringList{n(r.client),        n(r.symbol),
                       n(r.scan),          QStringLiteral("0"),
                       n(r.intra),         n(r.intra1),
                       n(r.nov),           n(r.span),
                       n(r.exposure),      QStringLiteral("0|0|0"),
                       n(r.spanNew),       r.flag ? QStringLiteral("*") : QStringLiteral("-"),
                       QStringLiteral("-")}
        .join(QLatin1Char('|'));
}

const QString kFomargColumns = QStringLiteral(
    "CLIENTCODE, SYMBOL, SCAN, SOM, INTRA, INTRA1, NOV, SPAN, EXPO_MGN, TODAY_PREM_VALUE, DELVMGN, "
    "CASHMARGIN,"
    " SPAN_NEW, FLAG, FLAG1");

class SpanMarginTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        createTables(db());
        writeRiskParameters(db());
        addRate(db(), "NIFTY", 3, 5);
        addRate(db(), "ABC", 5, 10);
        addRate(db(), "NRF", 4, NAN);
        addRate(db(), "THIRD", 3, 5);
        addOutOfMoney(db(), "ABC", kNear1, 900, "PE");
        addRate(db(), "ZER", 0, 7);
        addRate(db(), "NUL", NAN, 8);
        addRate(db(), "ONL", 4, NAN);
        for (const char* symbol : {"ZER", "NUL", "ONL"}) addOutOfMoney(db(), symbol, kNear1, 90, "PE");

        const auto fx = [this](const char* client, const char* symbol, const QDate& expiry, double q) {
            addPosition(db(), client, QStringLiteral("FUTIDX"), symbol, expiry, 0, QStringLiteral("FX"), q);
        };
        fx("NET3", "NIFTY", kNear1, 10);
        fx("NET3", "NIFTY", kNear2, -4);
        fx("NET3", "NIFTY", kNear3, -3);
        fx("SPREAD2", "NIFTY", kNear1, 10);
        fx("SPREAD2", "NIFTY", kNear2, -4);
        fx("CAL", "NIFTY", kNear1, 5);
        fx("CAL", "NIFTY", kNear2, -5);
        fx("FAR4", "NIFTY", kFourth, 2);
        fx("EXPDAY", "NIFTY", kExpiryToday, 1);
        fx("*#M1#*", "NIFTY", kNear1, 1);
        fx("HALFX", "HALF", kNear1, 21);
        fx("HALFX", "HALF", kNear2, -1);
        fx("NOEXPO", "XYZ", kNear1, 1);
        fx("NORISKF", "NRF", kNear1, 1);
        fx("FARSPR", "NIFTY", kExpiryToday, -2);
        fx("FARSPR", "NIFTY", kFourth, 3);
        fx("HALFN", "HNEG", kNear1, -21);
        fx("HALFN", "HNEG", kNear2, 1);
        for (const char* client : {"ZEROF", "NULF"}) {
            const char* symbol = client[0] == 'Z' ? "ZER" : "NUL";
            fx(client, symbol, kNear1, 2);
            fx(client, symbol, kFourth, 1);
        }
        fx("DRIFTL", "TCS", kNear1, 525);
        fx("DRIFTL", "TCS", kNear2, -350);
        fx("DRIFTS", "INFY", kNear1, -1750);
        fx("DRIFTS", "INFY", kNear2, 1500);
        fx("THIRDB", "THIRD", kNear1, 5);
        fx("THIRDB", "THIRD", kNear2, -3);
        fx("THIRDC", "THIRD", kFourth, 3);
        fx("THIRDC", "THIRD", kExpiryToday, -4);
        const auto opt = [this](const char* client, const char* symbol, double strike, const char* type,
                                double q) {
            addPosition(db(), client, QStringLiteral("OPTSTK"), symbol, kNear1, strike, type, q);
        };
        opt("BUYOPT", "ABC", 1100, "CE", 100);
        opt("GAINOPT", "ABC", 900, "PE", 10);
        opt("SELLOPT", "ABC", 1100, "CE", -10);
        opt("SELLOPT", "ABC", 900, "PE", -5);
        opt("NORISK", "NR", 100, "CE", 5);
        opt("ZEROO", "ZER", 90, "PE", -10);
        opt("ZEROO", "ZER", 110, "CE", -20);
        opt("NULO", "NUL", 90, "PE", -10);
        opt("NULO", "NUL", 110, "CE", -20);
        opt("ONLO", "ONL", 90, "PE", -5);
        opt("ONLO", "ONL", 110, "CE", -5);
        opt("SHORTS", "SRW", 50, "CE", -4);
        opt("DRIFTC", "WIPRO", 60, "CE", 1200);
        opt("DRIFTC", "WIPRO", 70, "CE", -1100);
    }

    // Every risk-parameter row of the fixture, as the risk-parameter import writes them (in the
    // order written). `xyzRisk`: the value of XYZ's risk array, which SCAN of NOEXPO shows.
    static void writeRiskParameters(db::Database& db, double xyzRisk = 100) {
        niftyRiskParameters(db);
        abcRiskParameters(db);
        const QString fut = QStringLiteral("FUT");
        addRisk(db, {{}, "HALF", fut, kNear1, NAN, flat(16.24), NAN, 1, 0, {}});
        addRisk(db, {{}, "HALF", fut, kNear2, NAN, flat(-2.46), NAN, 1, 0, {}});
        addRisk(db, {{}, "XYZ", fut, kNear1, NAN, flat(xyzRisk), NAN, 1, 0, {}});
        addRisk(db, {"C", "XYZ", fut, kNear1, 500, flat(0), NAN, NAN, NAN, {}});
        // Underlyings priced at 100 (futures of the near and the fourth month at 100 and 200),
        // without risk arrays, whose exposure percentages are 0 (ZER), empty (NUL) or whose OTM
        // percentage is empty (ONL); the 90 put of each is in the out-of-the-money list.
        for (const char* symbol : {"ZER", "NUL", "ONL"}) {
            addRisk(db, {"C", symbol, "OPT", {}, 100, flat(0), NAN, NAN, NAN, {}});
            addRisk(db, {"C", symbol, "FUT", kNear1, 100, flat(0), NAN, NAN, NAN, {}});
            addRisk(db, {"C", symbol, "FUT", kFourth, 200, flat(0), NAN, NAN, NAN, {}});
        }
        addRisk(db, {"S", "SRW", "OPT", {}, 2, flat(3), 10, NAN, NAN, {}});
        addRisk(db, {{}, "SRW", "OPT", kNear1, 5, flat(-6), NAN, 0.5, 50, "C"});
        addRisk(db, {{}, "HNEG", fut, kNear1, NAN, flat(16.24), NAN, 1, 0, {}});
        addRisk(db, {{}, "HNEG", fut, kNear2, NAN, flat(-2.46), NAN, 1, 0, {}});
        addRisk(db, {{}, "HNEG", "OPT", {}, NAN, flat(NAN), 300, NAN, NAN, {}});
        addRisk(db, {{}, "HNEG", "OPT", {}, NAN, flat(NAN), 100, NAN, NAN, {}});
        addRisk(db, {"S", "HNEG", "OPT", {}, 0, flat(0), 100, NAN, NAN, {}});
        driftRiskParameters(db);
    }

    static void niftyRiskParameters(db::Database& db) {
        const QString nifty = QStringLiteral("NIFTY");
        const auto futureArray = scenarioValues([](int i) { return 10.0 * i - 80; });
        const std::pair<QDate, double> months[] = {
            {kExpiryToday, 16990}, {kNear1, 17000}, {kNear2, 17105.5}, {kNear3, 17200}, {kFourth, 17300}};
        for (const auto& [expiry, price] : months) {
            addRisk(db, {{}, nifty, "FUT", expiry, NAN, futureArray, NAN, 1, 0, {}});
            addRisk(db, {"C", nifty, "FUT", expiry, price, flat(0), NAN, NAN, NAN, {}});
        }
        addRisk(db, {"C", nifty, "OPT", {}, 16950, flat(0), NAN, NAN, NAN, {}});
        addRisk(db, {{}, nifty, "OPT", {}, NAN, flat(NAN), 200, NAN, NAN, {}});
        addRisk(db, {"S", nifty, "OPT", {}, 0, flat(0), 150, NAN, NAN, {}});
    }

    static void abcRiskParameters(db::Database& db) {
        const QString abc = QStringLiteral("ABC");
        addRisk(db, {"C", abc, "OPT", {}, 1000, flat(0), NAN, NAN, NAN, {}});
        addRisk(db, {{},
                     abc,
                     "OPT",
                     kNear1,
                     20,
                     scenarioValues([](int i) { return 5.0 * (i - 8); }),
                     NAN,
                     0.3,
                     1100,
                     "C"});
        // A price-kind option row with a strike and a price: step 2 makes it a risk row.
        addRisk(db, {"C", abc, "OPT", kNear1, 15, flat(-50), NAN, -0.2, 900, "P"});
        addRisk(db, {"C", abc, "OPT", kNear1, 0, flat(0), NAN, 0.1, 800, "P"});
        addRisk(db, {{}, abc, "OPT", {}, NAN, flat(NAN), 50, NAN, NAN, {}});
        addRisk(db, {"S", abc, "OPT", {}, 0, flat(0), 40, NAN, NAN, {}});
    }

    // The netted portfolios of the drift rows: the long contract's array peaks in scenario 8
    // (falling, or for a short quantity rising, by 0.5 a scenario away from it), the other
    // contract's is flat. THIRD has prices only.
    static void driftRiskParameters(db::Database& db) {
        const QString fut = QStringLiteral("FUT");
        addRisk(db, {{},
                     "TCS",
                     fut,
                     kNear1,
                     NAN,
                     scenarioValues([](int i) { return 400.432462 - 0.5 * std::abs(i - 8); }),
                     NAN,
                     1,
                     0,
                     {}});
        addRisk(db, {{}, "TCS", fut, kNear2, NAN, flat(599.498693), NAN, 1, 0, {}});
        addRisk(db, {{},
                     "INFY",
                     fut,
                     kNear1,
                     NAN,
                     scenarioValues([](int i) { return 344.889326 + 0.5 * std::abs(i - 8); }),
                     NAN,
                     1,
                     0,
                     {}});
        addRisk(db, {{}, "INFY", fut, kNear2, NAN, flat(402.102547), NAN, 1, 0, {}});
        addRisk(db, {{}, "INFY", "OPT", {}, NAN, flat(NAN), 1.5, NAN, NAN, {}});
        addRisk(db, {{},
                     "WIPRO",
                     "OPT",
                     kNear1,
                     0.5,
                     scenarioValues([](int i) { return 88.638229 - 0.5 * std::abs(i - 8); }),
                     NAN,
                     0.4,
                     60,
                     "C"});
        addRisk(db, {{}, "WIPRO", "OPT", kNear1, 0.55, flat(96.323068), NAN, 0.4, 70, "C"});
        const std::pair<QDate, double> months[] = {
            {kExpiryToday, 16990}, {kNear1, 17000}, {kNear2, 17001.5}, {kFourth, 17005.5}};
        for (const auto& [expiry, price] : months)
            addRisk(db, {"C", "THIRD", fut, expiry, price, flat(0), NAN, NAN, NAN, {}});
    }

    // The risk-parameter import: the table emptied and filled again.
    static void importRiskParameters(db::Database& db, double xyzRisk) {
        db.exec(db.dialect().truncateSql(QStringLiteral("system.repcat$_param_file")));
        writeRiskParameters(db, xyzRisk);
    }

    NearExpiryTexts runStage(bool saveForComparison, const QDateTime& now,
                             monitor::RiskParameterCache* cache = nullptr, bool commit = true) {
        testsupport::FixedClock clock(now);
        monitor::RefreshRequest request;
        request.saveForComparison = saveForComparison;
        db::Transaction tx(db());
        const NearExpiryTexts texts = SpanMarginStage(db(), cache).rebuild(request);
        if (commit) {
            tx.commit();
            if (cache != nullptr) cache->commit();
        }
        return texts;
    }

    QStringList fomarg(const char* table) {
        return sortedRows(
            db(), QStringLiteral("SELECT %1 FROM sysadm.%2").arg(kFomargColumns, QLatin1String(table)));
    }

    // Option rows the row-kind change of step 2 has still to turn into risk rows.
    int unmarkedOptionRows() {
        return db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM system.repcat$_param_file WHERE STRIKEPRICE <> 0"
                                   " AND INSTRUMENT_TYPE = 'C' AND PRICE <> 0 AND INDEXTYPE = 'OPT'"))
            .toInt();
    }
};

const QDateTime kMorning(kBusinessDate, QTime(10, 0));

TEST_P(SpanMarginTest, MarginRowsPerClientAndSymbol) {
    const NearExpiryTexts texts = runStage(false, kMorning);
    EXPECT_EQ(texts.text6, QStringLiteral("25-08-2022")) << "the contract expiring today no longer counts";
    EXPECT_EQ(texts.text26, QStringLiteral("29-09-2022"));
    EXPECT_EQ(texts.text27, QStringLiteral("27-10-2022"));

    const QStringList actual = fomarg("FOMARG");
    ASSERT_EQ(actual.size(), static_cast<qsizetype>(std::size(kExpected)));
    for (const MarginRow& r : kExpected) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(actual.contains(expectedRow(r))) << qPrintable(expectedRow(r)) << "\nin\n"
                                                     << qPrintable(actual.join(QLatin1Char('\n')));
    }
    EXPECT_EQ(lines(fomarg("FOMARG1")), lines(actual));

    // sysadm.symbolmargin: NVL(SPAN_NEW, 0) and NVL(EXPO_MGN, 0) rounded to 2 decimals half away
    // from zero (THIRDC's 1018.475 is stored as 1018.48).
    QStringList symbolMargins;
    for (const MarginRow& r : kExpected) {
        if (QString::fromLatin1(r.client).startsWith(QLatin1String("*#"))) continue;
        const auto n = [](const char* x) {
            const Decimal value = QLatin1String(x) == QLatin1String("-") ? Decimal() : *Decimal::parse(x);
            return QString::fromStdString(value.round(2).toShortString());
        };
        symbolMargins << QStringLiteral("%1|%2|%3|%4|-|-")
                             .arg(QLatin1String(r.client), QLatin1String(r.symbol), n(r.spanNew),
                                  n(r.exposure));
    }
    symbolMargins.sort();
    EXPECT_EQ(
        lines(sortedRows(db(), QStringLiteral("SELECT CLIENTCD, SYMBOL, SPAN, MTMVALUE, SPAN_BEN, EXPO_BEN"
                                              " FROM sysadm.symbolmargin"))),
        lines(symbolMargins));
    EXPECT_EQ(lines(sortedRows(db(), QStringLiteral("SELECT SOFT_OPTION FROM sysadm.performance"))),
              "MARGINCAL_END");
    EXPECT_FALSE(db::Catalogue(db()).tableExists(QStringLiteral("FOMARG1_PRV"))) << "made only to compare";

    // Option rows of the price kind with a strike and a price became risk rows.
    EXPECT_EQ(lines(sortedRows(
                  db(), QStringLiteral("SELECT STRIKEPRICE, INSTRUMENT_TYPE FROM system.repcat$_param_file"
                                       " WHERE SYMBOL = 'ABC' AND EXPDATE IS NOT NULL"))),
              "1100|-\n800|C\n900|-");
}

TEST_P(SpanMarginTest, SaveForComparisonKeepsTheCopyUntilAskedAgain) {
    runStage(true, kMorning);
    const QStringList saved = fomarg("FOMARG1_PRV");
    EXPECT_EQ(lines(saved), lines(fomarg("FOMARG")));

    db().exec(QStringLiteral("DELETE FROM sysadm.MARGIN_TRN WHERE CLIENTCODE <> 'NET3'"));
    runStage(false, kMorning);
    EXPECT_EQ(fomarg("FOMARG").size(), 1);
    EXPECT_EQ(fomarg("FOMARG1").size(), 1);
    EXPECT_EQ(lines(fomarg("FOMARG1_PRV")), lines(saved));

    runStage(true, kMorning);
    EXPECT_EQ(lines(fomarg("FOMARG1_PRV")), lines(fomarg("FOMARG1")));
}

TEST_P(SpanMarginTest, NearExpiriesFollowTheClock) {
    struct ClockCase {
        const char* name;
        QDateTime now;
        NearExpiryTexts expected;
    };
    const ClockCase cases[] = {
        {"ExpiryDayAfterMidnight", kMorning, {"25-08-2022", "29-09-2022", "27-10-2022"}},
        {"ExpiryDayAtMidnightSharp",
         QDateTime(kBusinessDate, QTime(0, 0)),
         {"28-07-2022", "25-08-2022", "29-09-2022"}},
        {"TheDayBefore",
         QDateTime(QDate(2022, 7, 27), QTime(15, 30)),
         {"28-07-2022", "25-08-2022", "29-09-2022"}},
        {"LastContracts", QDateTime(kNear3, QTime(9, 0)), {"24-11-2022", "", ""}},
        {"NoneLeft", QDateTime(kFourth, QTime(9, 0)), {"", "", ""}},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        db::Transaction tx(db());
        const SpanMarginStage::NearExpiries near = SpanMarginStage(db()).findNearExpiries(c.now);
        EXPECT_EQ(near.first.isValid() ? near.first.toString(QStringLiteral("dd-MM-yyyy")) : QString(),
                  c.expected.text6);
        EXPECT_EQ(near.second.isValid() ? near.second.toString(QStringLiteral("dd-MM-yyyy")) : QString(),
                  c.expected.text26);
        EXPECT_EQ(near.third.isValid() ? near.third.toString(QStringLiteral("dd-MM-yyyy")) : QString(),
                  c.expected.text27);
    }

    // Empty boxes: no near month prices anything, and the other months' member finds no rows.
    const NearExpiryTexts texts = runStage(false, QDateTime(kFourth, QTime(9, 0)));
    EXPECT_TRUE(texts.text6.isEmpty() && texts.text26.isEmpty() && texts.text27.isEmpty());
    EXPECT_EQ(
        lines(sortedRows(
            db(), QStringLiteral("SELECT CLIENTCODE, EXPO_MGN FROM sysadm.FOMARG WHERE SYMBOL = 'NIFTY'"))),
        "*#M1#*|0\nCAL|0\nEXPDAY|0\nFAR4|0\nFARSPR|0\nNET3|0\nSPREAD2|0");
}

// The risk-parameter cache over a sequence of refreshes as the frame runs them (each committed,
// the cache told so), the table changed before some of them. After each: the cache's counts, the
// row-kind change made on the table, NOEXPO's SCAN (XYZ's risk array, which the imports change),
// and every row the same as a stage without a cache computes from the table as it is.
TEST_P(SpanMarginTest, RiskParametersAreKeptWhileTheTableIsUnchanged) {
    const std::unique_ptr<db::Database> other = db::Database::open(connectionSettings());
    struct Step {
        const char* name;
        std::function<void()> change;  // before the refresh
        bool rolledBackRefresh;        // a refresh rolled back before the committed one
        int unmarkedAfterRollback;     // option rows the row-kind change has to make again then
        int loads, reuses;             // the cache's counts after the step
        const char* noexpoScan;
    };
    const Step steps[] = {
        {"FirstRefreshReadsTheTable", {}, false, 0, 1, 0, "100"},
        {"UnchangedTableIsReused", {}, false, 0, 1, 1, "100"},
        {"ImportOnThisConnection", [this] { importRiskParameters(db(), 120); }, false, 0, 2, 1, "120"},
        {"UnchangedAfterTheImport", {}, false, 0, 2, 2, "120"},
        {"ImportOnAnotherConnection",
         [&other] {
             db::Transaction tx(*other);
             importRiskParameters(*other, 130);
             tx.commit();
         },
         false, 0, 3, 2, "130"},
        // XYZ's risk row gone, its future meets only the price row (zeros).
        {"DeletedRow",
         [this] {
             db().exec(
                 QStringLiteral("DELETE FROM system.repcat$_param_file WHERE SYMBOL = 'XYZ' AND"
                                " INSTRUMENT_TYPE IS NULL"));
         },
         false, 0, 4, 2, "0"},
        // The rolled-back refresh read the new rows and made the row-kind change, both undone:
        // the committed refresh after it reads and changes them again.
        {"ImportThenARolledBackRefresh", [this] { importRiskParameters(db(), 140); }, true, 1, 6, 2, "140"},
        {"RolledBackRefreshOfAnUnchangedTable", {}, true, 0, 6, 4, "140"},
    };

    monitor::RiskParameterCache cache;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.change) step.change();
        if (step.rolledBackRefresh) {
            runStage(false, kMorning, &cache, false);
            EXPECT_EQ(unmarkedOptionRows(), step.unmarkedAfterRollback)
                << "the rolled-back refresh left nothing";
        }
        runStage(false, kMorning, &cache);
        EXPECT_EQ(cache.loads(), step.loads);
        EXPECT_EQ(cache.reuses(), step.reuses);
        EXPECT_EQ(unmarkedOptionRows(), 0) << "the row-kind change is on the table";
        const QStringList cached = fomarg("FOMARG");
        EXPECT_EQ(lines(sortedRows(
                      db(), QStringLiteral("SELECT SCAN FROM sysadm.FOMARG WHERE CLIENTCODE = 'NOEXPO'"))),
                  step.noexpoScan);

        db::Transaction reference(db());
        testsupport::FixedClock clock(kMorning);
        SpanMarginStage(db()).rebuild(monitor::RefreshRequest{});
        EXPECT_EQ(lines(cached), lines(fomarg("FOMARG")));
    }  // the reference run rolled back
}

// A refresh that computes only some clients again, after a whole one that the cache remembers,
// leaves every table as a whole refresh of the same positions leaves it: the changed clients'
// rows replaced (one whose positions all closed has none, a new one has its own, the NULL client
// and a pseudo-client theirs, one with a figure too large for its column none), every other
// client's as they stood; "Save for Comparison" keeps sysadm.FOMARG1_PRV a copy of FOMARG1.
// Where the near expiries have moved since (the clock passed an expiry day), or without a cache,
// the stage computes every client instead, and says so.
// Positions as sorted "client|symbol|type|expiry|strike|option|quantity" lines.
std::vector<std::string> positionLines(const std::vector<span::Position>& positions) {
    std::vector<std::string> lines;
    for (const span::Position& p : positions)
        lines.push_back(p.client + '|' + p.symbol + '|' + p.instrumentType + '|' + std::to_string(p.expiry) +
                        '|' + p.strike.toShortString() + '|' + p.optionType + '|' +
                        p.quantity.toShortString());
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_P(SpanMarginTest, ChangedClientsAloneGiveTheTablesOfAWholeRun) {
    struct PartialSpanCase {
        const char* name;
        bool savedBefore;  // the whole run before saved for comparison
        bool save;         // so does this one
        bool onlyChanged;  // the positions handed over are the changed clients' only
        QDateTime now;     // this run's clock (the whole run before ran in the morning)
        bool cached;       // with the cache of the whole run before
        bool computedEveryone;
    };
    const QDateTime nearExpiryDay(kNear1, QTime(9, 0));
    const PartialSpanCase cases[] = {
        {"ChangedClientsPositions", false, false, true, kMorning, true, false},
        {"EveryPositionHandedOver", false, false, false, kMorning, true, false},
        {"SavedBeforeAndNow", true, true, true, kMorning, true, false},
        {"SavedNowOnly", false, true, true, kMorning, true, false},
        {"SavedBeforeOnly", true, false, true, kMorning, true, false},
        {"NearExpiriesMoved", false, false, true, nearExpiryDay, true, true},
        // Midnight sharp counts today's expiry, and the next midnight counts from the same day
        // as the morning before it.
        {"MidnightSharpToday", false, false, true, QDateTime(kExpiryToday, QTime(0, 0)), true, true},
        {"MidnightSharpTomorrow", false, false, true, QDateTime(kExpiryToday.addDays(1), QTime(0, 0)), true,
         false},
        {"WithoutCache", true, true, true, kMorning, false, true},
    };
    const QString nullClient;
    const auto fx = [this](const QString& client, const QDate& expiry, double q) {
        addPosition(db(), client, QStringLiteral("FUTIDX"), QStringLiteral("NIFTY"), expiry, 0,
                    QStringLiteral("FX"), q);
    };
    // Every table the stage writes, each sorted.
    const auto tables = [this] {
        std::string all =
            lines(fomarg("FOMARG")) + "\n--\n" + lines(fomarg("FOMARG1")) + "\n--\n" +
            lines(sortedRows(db(), QStringLiteral("SELECT CLIENTCD, SYMBOL, SPAN, MTMVALUE,"
                                                  " SPAN_BEN, EXPO_BEN FROM sysadm.symbolmargin")));
        if (db::Catalogue(db()).tableExists(QStringLiteral("FOMARG1_PRV")))
            all += "\n--\n" + lines(fomarg("FOMARG1_PRV"));
        return all;
    };
    const auto run = [this](bool save, const QDateTime& now, monitor::RiskParameterCache* cache,
                            std::vector<span::Position>* positions, const monitor::ChangedClients* changed,
                            bool* computedEveryone, const std::function<void()>& meanwhile = {}) {
        testsupport::FixedClock clock(now);
        monitor::RefreshRequest request;
        request.saveForComparison = save;
        monitor::LeftOutClients leftOut;
        SpanMarginStage stage(db(), cache);
        stage.rebuild(request, positions, &leftOut, changed, meanwhile);
        if (computedEveryone != nullptr) *computedEveryone = stage.computedEveryone();
        return leftOut.codes();
    };

    for (const PartialSpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        db::Transaction tx(db());  // each case from the fixture's positions
        fx(nullClient, kNear1, 2);
        // An earlier copy for comparison, which the whole run before replaces only when it saves
        // (CAL, which this run does not name, trades in between).
        run(true, kMorning, nullptr, nullptr, nullptr, nullptr);
        fx(QStringLiteral("CAL"), kNear3, 1);
        monitor::RiskParameterCache cache;
        run(c.savedBefore, kMorning, &cache, nullptr, nullptr, nullptr);
        cache.commit();

        // NET3's near month grows, BUYOPT closes everything, NEWC opens, the pseudo-client and
        // the NULL client trade; HUGE's exposure cannot be stored. Every other client stands.
        db().exec(QStringLiteral("UPDATE sysadm.MARGIN_TRN SET TRN_QTY = 7 WHERE CLIENTCODE = 'NET3'"
                                 " AND EXPIRYDATE = :e"),
                  {{QStringLiteral(":e"), kNear1}});
        db().exec(QStringLiteral("DELETE FROM sysadm.MARGIN_TRN WHERE CLIENTCODE = 'BUYOPT'"));
        fx(QStringLiteral("NEWC"), kNear2, -3);
        addPosition(db(), QStringLiteral("NEWC"), QStringLiteral("OPTSTK"), QStringLiteral("ABC"), kNear1,
                    1100, QStringLiteral("CE"), -2);
        fx(QStringLiteral("*#M1#*"), kNear2, 4);
        fx(nullClient, kNear3, -1);
        fx(QStringLiteral("HUGE"), kNear1, 1e13);
        const monitor::ChangedClients changed =
            monitor::ChangedClients::only({"NET3", "BUYOPT", "NEWC", "*#M1#*", std::nullopt, "HUGE", "GONE"});

        QStringList wholeLeftOut;
        std::string whole;
        {
            db::Transaction reference(db());
            wholeLeftOut = run(c.save, c.now, nullptr, nullptr, nullptr, nullptr);
            whole = tables();
        }  // rolled back

        std::vector<span::Position> positions;
        {
            testsupport::FixedClock clock(c.now);
            SpanMarginStage reader(db());
            positions = reader.readInputs(reader.findNearExpiries(c.now)).positions;
        }
        const std::vector<std::string> every = positionLines(positions);
        if (c.onlyChanged)
            std::erase_if(positions, [&changed](const span::Position& p) {
                return !changed.contains(p.client.empty() ? monitor::ClientCode()
                                                          : monitor::ClientCode(p.client));
            });
        const std::vector<std::string> handed = positionLines(positions);
        // Alone, and with work of the caller's on the connection while the margins are computed
        // (the refresh writes the positions then): called once, and the same tables.
        for (const bool withWork : {false, true}) {
            SCOPED_TRACE(withWork ? "with work meanwhile" : "alone");
            db::Transaction attempt(db());
            std::vector<span::Position> given = positions;
            int calls = 0;
            const std::function<void()> work = [&] {
                ++calls;
                db().exec(QStringLiteral(
                    "UPDATE sysadm.MARGIN_TRN SET TRN_QTY = TRN_QTY WHERE CLIENTCODE = 'NET3'"));
            };
            bool computedEveryone = false;
            const QStringList leftOut = run(c.save, c.now, c.cached ? &cache : nullptr, &given, &changed,
                                            &computedEveryone, withWork ? work : std::function<void()>());
            EXPECT_EQ(calls, withWork ? 1 : 0);
            EXPECT_EQ(computedEveryone, c.computedEveryone);
            // A stage that computed everyone hands every position back (read back when it was
            // handed the changed clients' only); one that computed some leaves them as they were.
            EXPECT_EQ(positionLines(given), c.computedEveryone ? every : handed);
            EXPECT_EQ(leftOut, wholeLeftOut);
            EXPECT_EQ(leftOut, QStringList{QStringLiteral("HUGE")});
            EXPECT_EQ(tables(), whole);
        }  // rolled back
    }      // rolled back
}

// Work of the caller's that fails while the margins are computed fails the stage with its own
// error, once the computation has ended.
TEST_P(SpanMarginTest, WorkMeanwhileThatFailsFailsTheStage) {
    testsupport::FixedClock clock(kMorning);
    db::Transaction tx(db());
    std::vector<span::Position> positions;
    {
        SpanMarginStage reader(db());
        positions = reader.readInputs(reader.findNearExpiries(kMorning)).positions;
    }
    ASSERT_FALSE(positions.empty());
    SpanMarginStage stage(db());
    EXPECT_THROW(
        stage.rebuild(monitor::RefreshRequest{}, &positions, nullptr, nullptr,
                      [] { throw db::DbError(QStringLiteral("the positions could not be written")); }),
        db::DbError);
}

// The rows of a client that the run does not name stand as they were, whatever its positions
// say now: only the named clients are computed again.
TEST_P(SpanMarginTest, ClientsNotNamedKeepTheirRows) {
    monitor::RiskParameterCache cache;
    runStage(false, kMorning, &cache);
    const QStringList before = fomarg("FOMARG");
    db().exec(QStringLiteral("DELETE FROM sysadm.MARGIN_TRN WHERE CLIENTCODE IN ('CAL', 'FAR4')"));

    testsupport::FixedClock clock(kMorning);
    db::Transaction tx(db());
    const monitor::ChangedClients changed = monitor::ChangedClients::only({"FAR4"});
    SpanMarginStage stage(db(), &cache);
    stage.rebuild(monitor::RefreshRequest{}, nullptr, nullptr, &changed);
    EXPECT_FALSE(stage.computedEveryone());
    QStringList expected = before;
    expected.removeIf([](const QString& row) { return row.startsWith(QLatin1String("FAR4|")); });
    EXPECT_EQ(lines(fomarg("FOMARG")), lines(expected));
    EXPECT_EQ(lines(fomarg("FOMARG1")), lines(expected));
    EXPECT_EQ(count(db(), QStringLiteral("sysadm.symbolmargin")), static_cast<int>(expected.size()) - 1)
        << "every row but the pseudo-client's";
}

// Whom a run that computes some clients again hands the stage: those whose positions changed,
// and the changed clients left out now or by the last committed run; never a client that only a
// moved price reached and that is in neither.
TEST(SpanMarginClientsToCompute, PositionsChangedAndLeftOutOnly) {
    using monitor::ChangedClients;
    using monitor::ClientCode;
    struct ComputeCase {
        const char* name;
        ChangedClients changed;
        ChangedClients positionsChanged;
        std::vector<std::string> leftOutNow, leftOutBefore;  // "" is the NULL code
        std::optional<std::vector<ClientCode>> expected;     // none: everyone
    };
    const ChangedClients prices = ChangedClients::only({"A", "B", "C", std::nullopt, "*#T1#*"});
    const ComputeCase cases[] = {
        {"a whole run", ChangedClients(), ChangedClients(), {}, {}, std::nullopt},
        {"a whole read of the trades", prices, ChangedClients(), {}, {}, std::nullopt},
        {"moved prices alone", prices, ChangedClients::only({}), {}, {}, std::vector<ClientCode>{}},
        {"trades of one", prices, ChangedClients::only({"A"}), {}, {}, std::vector<ClientCode>{"A"}},
        {"a pseudo-client's trades",
         prices,
         ChangedClients::only({"*#T1#*"}),
         {},
         {},
         std::vector<ClientCode>{"*#T1#*"}},
        {"left out now",
         prices,
         ChangedClients::only({"A"}),
         {"B", "Z"},
         {},
         std::vector<ClientCode>{"A", "B"}},
        {"left out before",
         prices,
         ChangedClients::only({"A"}),
         {},
         {"C", "Z"},
         std::vector<ClientCode>{"A", "C"}},
        {"the NULL code left out before",
         prices,
         ChangedClients::only({}),
         {},
         {""},
         std::vector<ClientCode>{std::nullopt}},
    };
    for (const ComputeCase& c : cases) {
        SCOPED_TRACE(c.name);
        monitor::LeftOutClients now, before;
        for (const std::string& code : c.leftOutNow) now.add(code, QStringLiteral("now"));
        for (const std::string& code : c.leftOutBefore) before.add(code, QStringLiteral("before"));
        const ChangedClients computed =
            SpanMarginStage::clientsToCompute(c.changed, c.positionsChanged, now, before);
        EXPECT_EQ(computed.everyone(), !c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(computed.codes(), *c.expected);
        }
    }
}

BRENIT_DATABASE_TEST_SUITE(SpanMarginTest);

}  // namespace
