#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>

#include "core/db/catalogue.h"
#include "core/db/transaction.h"
#include "monitor/spanmargin.h"
#include "monitor/tests/refreshtestdata.h"
#include "testsupport/databasetest.h"
#include "testsupport/fixedclock.h"

namespace {

using namespace refreshtest;

// One expected row of SYSADM.FOMARG (NaN: NULL), worked out by hand from the fixture below.
struct MarginRow {
    const char* name;
    const char* client;
    const char* symbol;
    double scan, intra, intra1, nov, span, exposure, spanNew;
    bool flag;
};

const MarginRow kExpected[] = {
    // NIFTY futures, risk array 10i - 80 per unit in every month (greatest 80); delta 1; spread
    // rate 200, 'S' rate 150; prices 16990 (today), 17000, 17105.5, 17200, 17300; exposure 3 %.
    // E1 +10, E2 -4, E3 -3: N1 4, N2 0, N3 3, so NS1 3, S2 4, S3 3:
    //   3 x 17000 x 3% = 1530, 4/3 x 17105.5 x 3% = 684.22, 3/3 x 17200 x 3% = 516.
    // Spread quantity min(10, 7) = 7: INTRA 1400, INTRA1 1050; SPAN 240 + 1400 -> 1640 - 1400 + 1050.
    {"NettedNearMonths", "NET3", "NIFTY", 240, 1400, 1050, 0, 1290, 2730.22, 1290, false},
    // Long 10 near, short 4 second: full rate on 6 near, a third on 4 at the second month's price.
    {"LongNearShortSecond", "SPREAD2", "NIFTY", 480, 800, 600, 0, 1080, 3060 + 684.22, 1080, false},
    // An equal calendar spread: no scan risk, INTRA1 replaces INTRA; 5/3 x 17105.5 x 3% = 855.275.
    {"CalendarSpread", "CAL", "NIFTY", 0, 1000, 750, 0, 750, 855.28, 750, false},
    // Fourth month: exposure through the other-months member, 2 x 17300 x 3% = 1038.
    {"FourthMonthFuture", "FAR4", "NIFTY", 160, 0, 0, 0, 160, 1038, 160, false},
    // Expiring today: not a near month, so the other-months member: 16990 x 3% = 509.7.
    {"ExpiryDayFuture", "EXPDAY", "NIFTY", 80, 0, 0, 0, 80, 509.7, 80, false},
    // A pseudo-client: a full row here, none in sysadm.symbolmargin.
    {"PseudoClient", "*#M1#*", "NIFTY", 80, 0, 0, 0, 80, 510, 80, false},
    // ABC options, underlying 1000, exposure 5 %, out of the money 10 % (the 900 put listed).
    // Bought calls only: SCAN 100 x 40, NOV 100 x 20, SPAN 2000 not charged.
    {"BoughtOptionsOnly", "BUYOPT", "ABC", 4000, 0, 0, 2000, 2000, 0, 0, true},
    // Bought puts gaining 50 in every scenario: t = -500 < 0, SPAN = 0 - NOV, kept as it is.
    {"NegativeScanRisk", "GAINOPT", "ABC", -500, 0, 0, 150, -150, 0, -150, true},
    // Sold 10 calls and 5 listed puts: scenario 650 - 50i, NOV -275; exposure 10000 x 5% +
    // 5000 x 10%.
    {"SoldOptions", "SELLOPT", "ABC", 600, 0, 0, -275, 875, 1000, 875, false},
    // 21 x 16.24 - 1 x -2.46 is 343.5 exactly (343.49999999999994 as a binary sum): rounds to 344.
    {"ScanRiskHalfRoundsAwayFromZero", "HALFX", "HALF", 343.5, 0, 0, 0, 344, 0, 344, false},
    // No SYSADM.FOMTMPER row: no exposure.
    {"SymbolWithoutExposureRate", "NOEXPO", "XYZ", 100, 0, 0, 0, 100, 0, 100, false},
    // No risk rows, options only: empty SCAN, NOV and SPAN.
    {"OptionsWithoutRiskRows", "NORISK", "NR", NAN, 0, 0, NAN, NAN, 0, NAN, true},
    // No risk rows, a future with an exposure rate: the exposure row's zeros make the sums 0.
    {"FutureWithoutRiskRows", "NORISKF", "NRF", 0, 0, 0, 0, 0, 0, 0, false},
    // Futures expiring today (short 2 at 16990) and in the fourth month (long 3 at 17300), both
    // through the other-months member: scenario sum 10i - 80 (80), spread quantity 2 (INTRA 400,
    // INTRA1 300). Exposure: the sold value 33980 is the smaller side, a third of 3 % on it
    // (339.80), and 3 % on the difference 17920 (537.60).
    {"OtherMonthsBothSides", "FARSPR", "NIFTY", 80, 400, 300, 0, 380, 877.4, 380, false},
    // MTMVALPER 0: the near month pays 0; the fourth month 3 % (200 x 3% = 6); sold options 3 %
    // (20 x 100) and the listed series 5 % (10 x 100), whatever OTM says.
    {"ZeroRateFutures", "ZEROF", "ZER", 0, 0, 0, 0, 0, 6, 0, false},
    {"ZeroRateSoldOptions", "ZEROO", "ZER", 0, 0, 0, 0, 0, 110, 0, false},
    // MTMVALPER empty: nothing from the near months, the other months or the unlisted sold
    // options; the listed series still pay the OTM percentage (10 x 100 x 8%).
    {"EmptyRateFutures", "NULF", "NUL", 0, 0, 0, 0, 0, 0, 0, false},
    {"EmptyRateSoldOptions", "NULO", "NUL", 0, 0, 0, 0, 0, 80, 0, false},
    // OTM empty: the listed series pay nothing, the unlisted 4 % (5 x 100).
    {"EmptyOutOfMoneyRate", "ONLO", "ONL", 0, 0, 0, 0, 0, 20, 0, false},
    // A short option meets the 'S' row as well: scenarios -4 x -6 + -4 x 3 = 12, NOV -4 x 5 +
    // -4 x 2 = -28, SPAN 12 + 28.
    {"ShortOptionMeetsTheSRow", "SHORTS", "SRW", 12, 0, 0, -28, 40, 0, 40, false},
    // -21 x 16.24 + 1 x -2.46 is -343.5 exactly: rounds to -344. Spread quantity 1 at two spread
    // rows (300 + 100) and the 'S' rate 100: t = -344 + 400 = 56, then 56 + 100 - 400.
    {"NegativeHalfRoundsAwayFromZero", "HALFN", "HNEG", -343.5, 400, 100, 0, -244, 0, -244, false},
};

QString expectedRow(const MarginRow& r) {
    const auto n = [](double x) { return std::isnan(x) ? QStringLiteral("-") : QString::number(x, 'g', 15); };
    return QStringList{QString::fromLatin1(r.client),
                       QString::fromLatin1(r.symbol),
                       n(r.scan),
                       QStringLiteral("0"),
                       n(r.intra),
                       n(r.intra1),
                       n(r.nov),
                       n(r.span),
                       n(r.exposure),
                       QStringLiteral("0|0|0"),
                       n(r.spanNew),
                       r.flag ? QStringLiteral("*") : QStringLiteral("-"),
                       QStringLiteral("-")}
        .join(QLatin1Char('|'));
}

const QString kFomargColumns = QStringLiteral(
    "CLIENTCODE, SYMBOL, SCAN, SOM, INTRA, INTRA1, NOV, SPAN, EXPO_MGN, TODAY_PREM_VALUE, DELVMGN, "
    "CASHMARGIN,"
    " SPAN_NEW, FLAG, FLAG1");

class SpanMarginTest : public testsupport::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        createTables(db());
        niftyRiskParameters();
        abcRiskParameters();
        const QString fut = QStringLiteral("FUT");
        addRisk(db(), {{}, "HALF", fut, kNear1, NAN, flat(16.24), NAN, 1, 0, {}});
        addRisk(db(), {{}, "HALF", fut, kNear2, NAN, flat(-2.46), NAN, 1, 0, {}});
        addRisk(db(), {{}, "XYZ", fut, kNear1, NAN, flat(100), NAN, 1, 0, {}});
        addRisk(db(), {"C", "XYZ", fut, kNear1, 500, flat(0), NAN, NAN, NAN, {}});
        addRate(db(), "NIFTY", 3, 5);
        addRate(db(), "ABC", 5, 10);
        addRate(db(), "NRF", 4, NAN);
        addOutOfMoney(db(), "ABC", kNear1, 900, "PE");
        exposureRateVariants();
        addRisk(db(), {"S", "SRW", "OPT", {}, 2, flat(3), 10, NAN, NAN, {}});
        addRisk(db(), {{}, "SRW", "OPT", kNear1, 5, flat(-6), NAN, 0.5, 50, "C"});
        addRisk(db(), {{}, "HNEG", fut, kNear1, NAN, flat(16.24), NAN, 1, 0, {}});
        addRisk(db(), {{}, "HNEG", fut, kNear2, NAN, flat(-2.46), NAN, 1, 0, {}});
        addRisk(db(), {{}, "HNEG", "OPT", {}, NAN, flat(NAN), 300, NAN, NAN, {}});
        addRisk(db(), {{}, "HNEG", "OPT", {}, NAN, flat(NAN), 100, NAN, NAN, {}});
        addRisk(db(), {"S", "HNEG", "OPT", {}, 0, flat(0), 100, NAN, NAN, {}});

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
    }

    // Underlyings priced at 100 (futures of the near and the fourth month at 100 and 200), without
    // risk arrays, whose exposure percentages are 0 (ZER), empty (NUL) or whose OTM percentage is
    // empty (ONL); the 90 put of each is in the out-of-the-money list.
    void exposureRateVariants() {
        addRate(db(), "ZER", 0, 7);
        addRate(db(), "NUL", NAN, 8);
        addRate(db(), "ONL", 4, NAN);
        for (const char* symbol : {"ZER", "NUL", "ONL"}) {
            addRisk(db(), {"C", symbol, "OPT", {}, 100, flat(0), NAN, NAN, NAN, {}});
            addRisk(db(), {"C", symbol, "FUT", kNear1, 100, flat(0), NAN, NAN, NAN, {}});
            addRisk(db(), {"C", symbol, "FUT", kFourth, 200, flat(0), NAN, NAN, NAN, {}});
            addOutOfMoney(db(), symbol, kNear1, 90, "PE");
        }
    }

    void niftyRiskParameters() {
        const QString nifty = QStringLiteral("NIFTY");
        const auto futureArray = scenarios([](int i) { return 10.0 * i - 80; });
        const std::pair<QDate, double> months[] = {
            {kExpiryToday, 16990}, {kNear1, 17000}, {kNear2, 17105.5}, {kNear3, 17200}, {kFourth, 17300}};
        for (const auto& [expiry, price] : months) {
            addRisk(db(), {{}, nifty, "FUT", expiry, NAN, futureArray, NAN, 1, 0, {}});
            addRisk(db(), {"C", nifty, "FUT", expiry, price, flat(0), NAN, NAN, NAN, {}});
        }
        addRisk(db(), {"C", nifty, "OPT", {}, 16950, flat(0), NAN, NAN, NAN, {}});
        addRisk(db(), {{}, nifty, "OPT", {}, NAN, flat(NAN), 200, NAN, NAN, {}});
        addRisk(db(), {"S", nifty, "OPT", {}, 0, flat(0), 150, NAN, NAN, {}});
    }

    void abcRiskParameters() {
        const QString abc = QStringLiteral("ABC");
        addRisk(db(), {"C", abc, "OPT", {}, 1000, flat(0), NAN, NAN, NAN, {}});
        addRisk(db(), {{},
                       abc,
                       "OPT",
                       kNear1,
                       20,
                       scenarios([](int i) { return 5.0 * (i - 8); }),
                       NAN,
                       0.3,
                       1100,
                       "C"});
        // A price-kind option row with a strike and a price: step 2 makes it a risk row.
        addRisk(db(), {"C", abc, "OPT", kNear1, 15, flat(-50), NAN, -0.2, 900, "P"});
        addRisk(db(), {"C", abc, "OPT", kNear1, 0, flat(0), NAN, 0.1, 800, "P"});
        addRisk(db(), {{}, abc, "OPT", {}, NAN, flat(NAN), 50, NAN, NAN, {}});
        addRisk(db(), {"S", abc, "OPT", {}, 0, flat(0), 40, NAN, NAN, {}});
    }

    NearExpiryTexts runStage(bool saveForComparison, const QDateTime& now) {
        testsupport::FixedClock clock(now);
        RefreshRequest request;
        request.saveForComparison = saveForComparison;
        db::Transaction tx(db());
        const NearExpiryTexts texts = SpanMarginStage(db()).rebuild(request);
        tx.commit();
        return texts;
    }

    QStringList fomarg(const char* table) {
        return rows(db(),
                    QStringLiteral("SELECT %1 FROM sysadm.%2").arg(kFomargColumns, QLatin1String(table)));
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

    QStringList symbolMargins;
    for (const MarginRow& r : kExpected) {
        if (QString::fromLatin1(r.client).startsWith(QLatin1String("*#"))) continue;
        const auto n = [](double x) { return QString::number(std::isnan(x) ? 0.0 : x, 'g', 15); };
        symbolMargins << QStringLiteral("%1|%2|%3|%4")
                             .arg(QLatin1String(r.client), QLatin1String(r.symbol), n(r.spanNew),
                                  n(r.exposure));
    }
    symbolMargins.sort();
    EXPECT_EQ(
        lines(rows(db(), QStringLiteral("SELECT CLIENTCD, SYMBOL, SPAN, MTMVALUE FROM sysadm.symbolmargin"))),
        lines(symbolMargins));
    EXPECT_EQ(lines(rows(db(), QStringLiteral("SELECT SOFT_OPTION FROM sysadm.performance"))),
              "MARGINCAL_END");
    EXPECT_FALSE(db::Catalogue(db()).tableExists(QStringLiteral("FOMARG1_PRV"))) << "made only to compare";

    // Option rows of the price kind with a strike and a price became risk rows.
    EXPECT_EQ(
        lines(rows(db(), QStringLiteral("SELECT STRIKEPRICE, INSTRUMENT_TYPE FROM system.repcat$_param_file"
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
    EXPECT_EQ(lines(rows(db(), QStringLiteral(
                                   "SELECT CLIENTCODE, EXPO_MGN FROM sysadm.FOMARG WHERE SYMBOL = 'NIFTY'"))),
              "*#M1#*|0\nCAL|0\nEXPDAY|0\nFAR4|0\nFARSPR|0\nNET3|0\nSPREAD2|0");
}

BRENIT_DATABASE_TEST_SUITE(SpanMarginTest);

}  // namespace
