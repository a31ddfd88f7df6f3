#include <gtest/gtest.h>

#include <cmath>

#include "core/rounding.h"
#include "margin/span/livemargin.h"
#include "testsupport/casename.h"

namespace {

using namespace span;
using testsupport::PrintTo;  // a row of a table of cases shown by its `name`

struct NettingCase {
    const char* name;
    double e1, e2, e3;
    double n1, n2, n3;
    double ns1, ns2, ns3, s2, s3;
};

class NearMonthNettingTest : public ::testing::TestWithParam<NettingCase> {};

TEST_P(NearMonthNettingTest, NetsMonthsOneTwoThenTwoThreeThenOneThree) {
    const NettingCase& c = GetParam();
    const NearMonthNetting n = netNearMonths(c.e1, c.e2, c.e3);
    EXPECT_EQ(n.n1, c.n1);
    EXPECT_EQ(n.n2, c.n2);
    EXPECT_EQ(n.n3, c.n3);
    EXPECT_EQ(n.unspread1, c.ns1);
    EXPECT_EQ(n.unspread2, c.ns2);
    EXPECT_EQ(n.unspread3, c.ns3);
    EXPECT_EQ(n.spread2, c.s2);
    EXPECT_EQ(n.spread3, c.s3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NearMonthNettingTest,
    ::testing::Values(NettingCase{"TenLongFourAndThreeShort", 10, -4, -3, 4, 0, 3, 3, 0, 0, 4, 3},
                      NettingCase{"LongNearShortSecond", 10, -4, 0, 4, 0, 0, 6, 0, 0, 4, 0},
                      NettingCase{"ShortNearLongerSecond", -4, 10, 0, -4, 0, 0, 0, 6, 0, -4, 0},
                      NettingCase{"SecondAndThirdOnly", 0, 5, -8, 0, 5, 0, 0, 0, -3, 0, 5},
                      NettingCase{"FirstAgainstThird", 10, 0, -4, 0, 0, 4, 6, 0, 0, 0, 4},
                      NettingCase{"AllOneSide", 5, 3, 2, 0, 0, 0, 5, 3, 2, 0, 0}),
    testsupport::CaseName());

TEST(NearMonthExposureTest, EachTermIsRoundedByItself) {
    // 3 x 17000 x 3% = 1530; 4/3 x 17105.5 x 3% = 684.22; 3/3 x 17200 x 3% = 516.
    EXPECT_EQ(nearMonthExposure(netNearMonths(10, -4, -3), 17000, 17105.5, 17200, 3), 2730.22);
    // S2 = S3 = 1: 1/3 x 100.01 x 1% = 0.33337 -> 0.33 twice, where the unrounded sum gives 0.67.
    EXPECT_EQ(nearMonthExposure(netNearMonths(2, -1, -1), 0, 100.01, 100.01, 1), 0.66);
}

TEST(ScanRiskTest, AHalfAsADecimalRoundsAwayFromZero) {
    // 21 x 16.24 + (-1) x (-2.46) is 343.5 exactly; the binary sum is 343.49999999999994.
    const double binary = 21 * 16.24 + -1 * -2.46;
    ASSERT_LT(binary, 343.5);
    ScenarioSums sums;
    RiskArray a;
    a.fill(16.24);
    RiskArray b;
    b.fill(-2.46);
    sums.add(21, a);
    sums.add(-1, b);
    EXPECT_EQ(sums.scanRisk(), 343.5);
    EXPECT_EQ(roundHalfAway(sums.scanRisk(), 0), 344);
    EXPECT_EQ(roundHalfAway(-sums.scanRisk(), 0), -344);
}

TEST(ScanRiskTest, AnEmptyScenarioMakesTheScanRiskEmpty) {
    ScenarioSums sums;
    EXPECT_TRUE(isNull(sums.scanRisk()));
    RiskArray a;
    a.fill(10);
    a[7] = kNull;
    sums.add(2, a);
    EXPECT_TRUE(isNull(sums.scanRisk()));
    sums.addZeros();
    EXPECT_EQ(sums.scanRisk(), 20);
}

// Small portfolios through the whole calculation, for what the database's NULLs and joins give.
struct PortfolioCase {
    const char* name;
    std::vector<Position> positions;
    double scan, nov, span, exposure, spanNew;
    bool flag;
};

constexpr Day kExpiry = 2459817;  // 25 Aug 2022

class LiveMarginTest : public ::testing::TestWithParam<PortfolioCase> {
protected:
    static RiskParameters risk() {
        std::vector<RiskRow> rows;
        RiskRow future;
        future.symbol = "FUTONLY";
        future.indexType = "FUT";
        future.expiry = kExpiry;
        future.strike = 0;
        future.scenarios = RiskRow::filled(100);
        future.delta = 1;
        rows.push_back(future);
        RiskRow option;  // a call with its flag padded by blanks
        option.symbol = "OPT";
        option.indexType = "OPT";
        option.expiry = kExpiry;
        option.strike = 500;
        option.callPut = " C ";
        option.price = 12.5;
        option.scenarios = RiskRow::filled(30);
        option.delta = 0.5;
        rows.push_back(option);
        return RiskParameters(std::move(rows));
    }
};

TEST_P(LiveMarginTest, RowOfTheClientAndSymbol) {
    const PortfolioCase& c = GetParam();
    const RiskParameters parameters = risk();
    const ExposureRates rates = {{"FUTONLY", {{2, kNull}}}};
    const OutOfMoneySeries none;
    const std::vector<ClientSymbolMargin> rows =
        computeLiveMargins(c.positions, {parameters, rates, none, {kExpiry, kExpiry + 35, kExpiry + 63}});
    ASSERT_EQ(rows.size(), 1u);
    const ClientSymbolMargin& m = rows.front();
    const auto same = [](double a, double b) { return (isNull(a) && isNull(b)) || a == b; };
    EXPECT_PRED2(same, m.scan, c.scan);
    EXPECT_PRED2(same, m.nov, c.nov);
    EXPECT_PRED2(same, m.span, c.span);
    EXPECT_PRED2(same, m.exposure, c.exposure);
    EXPECT_PRED2(same, m.spanNew, c.spanNew);
    EXPECT_EQ(m.boughtOptionsOnly, c.flag);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveMarginTest,
    ::testing::Values(
        // A future whose strike of 0 meets the risk row's: 3 x 100; exposure 3 x 0 (no price row).
        PortfolioCase{"FutureMeetsItsRiskRow",
                      {{"A", "FUTONLY", "FUTSTK", kExpiry, 0, "FX", 3}},
                      300,
                      0,
                      300,
                      0,
                      300,
                      false},
        // An empty strike is 0 on both sides of the join (NVL): it still meets the risk row.
        PortfolioCase{"FutureWithEmptyStrikeMeetsItsRiskRow",
                      {{"A", "FUTONLY", "FUTSTK", kExpiry, kNull, "FX", 3}},
                      300,
                      0,
                      300,
                      0,
                      300,
                      false},
        // Another expiry has no risk row and adds nothing; the one that has adds its 100.
        PortfolioCase{"ContractWithoutRiskRowsAddsNothing",
                      {{"A", "FUTONLY", "FUTSTK", kExpiry, 0, "FX", 1},
                       {"A", "FUTONLY", "FUTSTK", kExpiry + 7, 0, "FX", 5}},
                      100,
                      0,
                      100,
                      0,
                      100,
                      false},
        // The blank-padded flag " C " is "C": 2 calls, SCAN 60, NOV 25, SPAN 35 not charged.
        PortfolioCase{
            "BoughtCallsOnly", {{"A", "OPT", "OPTSTK", kExpiry, 500, "CE", 2}}, 60, 25, 35, 0, 0, true},
        // A put finds no row: empty SCAN, NOV and SPAN (no exposure row makes them 0).
        PortfolioCase{"OptionWithoutRiskRows",
                      {{"A", "OPT", "OPTSTK", kExpiry, 500, "PE", 2}},
                      kNull,
                      kNull,
                      kNull,
                      0,
                      kNull,
                      true},
        // A sold call: no flag; no exposure without an underlying price row.
        PortfolioCase{
            "SoldCall", {{"A", "OPT", "OPTSTK", kExpiry, 500, "CE", -2}}, -60, -25, 25, 0, 25, false}),
    testsupport::CaseName());

}  // namespace
