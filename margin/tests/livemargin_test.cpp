#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "margin/span/livemargin.h"
#include "testsupport/casename.h"
#include "testsupport/decimals.h"

using core::Decimal;

namespace {

using namespace span;
using testsupport::PrintTo;  // a row of a table of cases shown by its `name`

// A figure from its decimal text; "-" is NULL.
Decimal d(const char* text) {
    return std::string(text) == "-" ? Decimal::null() : testsupport::dec(text);
}

// The value the database would hold: the same decimal, or both NULL.
::testing::AssertionResult sameFigure(const Decimal& actual, const char* expected) {
    const Decimal want = d(expected);
    if (actual.sameAs(want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " where " << expected << " was expected";
}

struct NearMonthNettingCase {
    const char* name;
    int e1, e2, e3;
    int n1, n2, n3;
    int ns1, ns2, ns3, s2, s3;
};

class NearMonthNettingTest : public ::testing::TestWithParam<NearMonthNettingCase> {};

TEST_P(NearMonthNettingTest, NetsMonthsOneTwoThenTwoThreeThenOneThree) {
    const NearMonthNettingCase& c = GetParam();
    const NearMonthNetting n = netNearMonths(c.e1, c.e2, c.e3);
    EXPECT_EQ(n.n1, Decimal(c.n1));
    EXPECT_EQ(n.n2, Decimal(c.n2));
    EXPECT_EQ(n.n3, Decimal(c.n3));
    EXPECT_EQ(n.unspread1, Decimal(c.ns1));
    EXPECT_EQ(n.unspread2, Decimal(c.ns2));
    EXPECT_EQ(n.unspread3, Decimal(c.ns3));
    EXPECT_EQ(n.spread2, Decimal(c.s2));
    EXPECT_EQ(n.spread3, Decimal(c.s3));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NearMonthNettingTest,
    ::testing::Values(NearMonthNettingCase{"TenLongFourAndThreeShort", 10, -4, -3, 4, 0, 3, 3, 0, 0, 4, 3},
                      NearMonthNettingCase{"LongNearShortSecond", 10, -4, 0, 4, 0, 0, 6, 0, 0, 4, 0},
                      NearMonthNettingCase{"ShortNearLongerSecond", -4, 10, 0, -4, 0, 0, 0, 6, 0, -4, 0},
                      NearMonthNettingCase{"SecondAndThirdOnly", 0, 5, -8, 0, 5, 0, 0, 0, -3, 0, 5},
                      NearMonthNettingCase{"FirstAgainstThird", 10, 0, -4, 0, 0, 4, 6, 0, 0, 0, 4},
                      NearMonthNettingCase{"AllOneSide", 5, 3, 2, 0, 0, 0, 5, 3, 2, 0, 0}),
    testsupport::CaseName());

TEST(NearMonthNettingTest, AnEmptyMonthMakesTheNettingsEmpty) {
    // E1 is NULL (its only row has no quantity): SIGN(E1) = SIGN(E2) is not true and neither is
    // ABS(E1) >= ABS(E2), so the CASE gives E1 itself, and everything after it is NULL.
    const NearMonthNetting n = netNearMonths(Decimal::null(), 4, 0);
    EXPECT_TRUE(n.n1.isNull());
    EXPECT_TRUE(n.unspread1.isNull());
    EXPECT_TRUE(n.unspread2.isNull());
    EXPECT_TRUE(nearMonthExposure(n, 100, 100, 100, 3).isNull());
}

TEST(NearMonthExposureTest, EachTermIsRoundedByItself) {
    // 3 x 17000 x 3% = 1530; 4/3 x 17105.5 x 3% = 684.22; 3/3 x 17200 x 3% = 516.
    EXPECT_EQ(nearMonthExposure(netNearMonths(10, -4, -3), 17000, d("17105.5"), 17200, 3), d("2730.22"));
    // S2 = S3 = 1: 1/3 x 100.01 x 1% = 0.33337 -> 0.33 twice, where the unrounded sum gives 0.67.
    EXPECT_EQ(nearMonthExposure(netNearMonths(2, -1, -1), 0, d("100.01"), d("100.01"), 1), d("0.66"));
}

// Scenario sums whose exact total ends in .5 but which binary arithmetic puts on the other side
// of the half: a long and a short position with large opposite products. PARAi of the long
// contract is `a` in scenario 8 and falls (for a long quantity) or rises (short) by 0.5 a
// scenario away from it, so scenario 8 is the greatest; the other contract's array is flat.
struct DriftCase {
    const char* name;
    int quantityA;
    const char* a;
    int quantityB;
    const char* b;
    const char* scan;  // the exact greatest sum
    const char* rounded;
};

std::array<Decimal, kScenarios> peakedArray(const Decimal& peak, bool falling) {
    std::array<Decimal, kScenarios> values;
    for (int i = 0; i < kScenarios; ++i) {
        const Decimal step = Decimal::fromParts(5, 1) * Decimal(std::abs(i - 7));
        values[static_cast<std::size_t>(i)] = falling ? peak - step : peak + step;
    }
    return values;
}

class DriftingScanRiskTest : public ::testing::TestWithParam<DriftCase> {};

TEST_P(DriftingScanRiskTest, TheExactSumRoundsHalfAwayFromZero) {
    const DriftCase& c = GetParam();
    // The case is one binary arithmetic gets wrong: its sum is on the near side of the half.
    const double binary = c.quantityA * std::strtod(c.a, nullptr) + c.quantityB * std::strtod(c.b, nullptr);
    const double half = std::strtod(c.scan, nullptr);
    ASSERT_TRUE(half > 0 ? binary < half : binary > half) << binary;

    ScenarioSums sums;
    sums.add(c.quantityA, RiskArray(peakedArray(d(c.a), c.quantityA > 0)));
    sums.add(c.quantityB, RiskArray::filled(d(c.b)));
    EXPECT_TRUE(sameFigure(sums.sum(7), c.scan));
    EXPECT_TRUE(sameFigure(sums.scanRisk(), c.scan));
    EXPECT_TRUE(sameFigure(sums.scanRisk().round(0), c.rounded));
}

const DriftCase kDriftCases[] = {
    // 21 x 16.24 + (-1) x (-2.46) = 343.5 (343.49999999999994 in doubles).
    {"SmallLongAndShort", 21, "16.24", -1, "-2.46", "343.5", "344"},
    // 525 x 400.432462 - 350 x 599.498693 = 402.5 (402.4999999999709 in doubles).
    {"LongNearShortNext", 525, "400.432462", -350, "599.498693", "402.5", "403"},
    // -1750 x 344.889326 + 1500 x 402.102547 = -402.5 (-402.49999999988358 in doubles).
    {"ShortNearLongNext", -1750, "344.889326", 1500, "402.102547", "-402.5", "-403"},
    // 1200 x 88.638229 - 1100 x 96.323068 = 410.5 (410.49999999998545 in doubles).
    {"LongCallShortCall", 1200, "88.638229", -1100, "96.323068", "410.5", "411"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DriftingScanRiskTest, ::testing::ValuesIn(kDriftCases),
                         testsupport::CaseName());

TEST(ScanRiskTest, AnEmptyScenarioMakesTheScanRiskEmpty) {
    ScenarioSums sums;
    EXPECT_TRUE(sums.scanRisk().isNull());
    std::array<Decimal, kScenarios> values;
    values.fill(Decimal(10));
    values[7] = Decimal::null();
    sums.add(2, RiskArray(values));
    EXPECT_TRUE(sums.sum(7).isNull());
    EXPECT_EQ(sums.sum(6), Decimal(20));
    EXPECT_TRUE(sums.scanRisk().isNull());
    sums.add(Decimal::null(), RiskArray::filled(Decimal(5)));  // NULL x anything adds nothing
    EXPECT_TRUE(sums.scanRisk().isNull());
    sums.addZeros();
    EXPECT_EQ(sums.scanRisk(), Decimal(20));
}

TEST(ScanRiskTest, RowsOfEveryFormGiveTheExactSum) {
    // A compact row, then one of more decimals (the sums rescale), then a value beyond the
    // compact form (the sums go on as Decimals): each scenario sum stays exact.
    ScenarioSums sums;
    sums.add(3, RiskArray::filled(d("1.5")));
    sums.add(d("0.25"), RiskArray::filled(d("0.000001")));
    sums.add(2, RiskArray::filled(d("12345678901234567.000000001")));
    for (int i = 0; i < kScenarios; ++i) EXPECT_TRUE(sameFigure(sums.sum(i), "24691357802469138.500000252"));
    // Totals beyond 38 digits leave the integer form without losing the exact sum.
    ScenarioSums large;
    large.add(d("9000000000000000000"), RiskArray::filled(d("9000000000000.000000")));
    large.add(d("9000000000000000000"), RiskArray::filled(d("9000000000000.000000")));
    EXPECT_TRUE(sameFigure(large.scanRisk(), "162000000000000000000000000000000"));
}

// Small portfolios through the whole calculation, for what the database's NULLs and joins give
// and for the sums the database computes exactly. Figures as decimal texts, "-" for NULL.
struct PortfolioCase {
    const char* name;
    std::vector<Position> positions;
    std::array<const char*, 6> figures;  // SCAN, INTRA, NOV, SPAN, EXPO_MGN, SPAN_NEW
    bool flag;
};

constexpr Day kExpiry = 2459817;  // 25 Aug 2022, the near month
constexpr Day kSecond = kExpiry + 35;
constexpr Day kThird = kExpiry + 63;
constexpr Day kFourth = kExpiry + 91;
constexpr Day kToday = kExpiry - 28;

class LiveMarginTest : public ::testing::TestWithParam<PortfolioCase> {
protected:
    static RiskParameters risk() {
        std::vector<RiskRow> rows;
        RiskRow future;
        future.symbol = "FUTONLY";
        future.indexType = "FUT";
        future.expiry = kExpiry;
        future.strike = 0;
        future.scenarios = RiskArray::filled(100);
        future.delta = 1;
        rows.push_back(future);
        RiskRow option;  // a call with its flag padded by blanks
        option.symbol = "OPT";
        option.indexType = "OPT";
        option.expiry = kExpiry;
        option.strike = 500;
        option.callPut = " C ";
        option.price = d("12.5");
        option.scenarios = RiskArray::filled(30);
        option.delta = d("0.5");
        rows.push_back(option);
        RiskRow noPrice = option;  // a put without a price
        noPrice.callPut = "P";
        noPrice.price = Decimal::null();
        rows.push_back(noPrice);

        // The drifting portfolios of kDriftCases: futures of two months, options of two strikes.
        const auto future2 = [&rows](const char* symbol, Day expiry,
                                     const std::array<Decimal, kScenarios>& a) {
            RiskRow r;
            r.symbol = symbol;
            r.indexType = "FUT";
            r.expiry = expiry;
            r.strike = 0;
            r.scenarios = RiskArray(a);
            r.delta = 1;
            rows.push_back(r);
        };
        const auto flat = [](const char* value) {
            std::array<Decimal, kScenarios> a;
            a.fill(d(value));
            return a;
        };
        future2("TCS", kExpiry, peakedArray(d("400.432462"), true));
        future2("TCS", kSecond, flat("599.498693"));
        future2("INFY", kExpiry, peakedArray(d("344.889326"), false));
        future2("INFY", kSecond, flat("402.102547"));
        RiskRow spread;  // INFY's spread rate
        spread.symbol = "INFY";
        spread.indexType = "OPT";
        spread.spread = d("1.5");
        rows.push_back(spread);
        const auto call = [&rows](const char* strike, const char* price,
                                  const std::array<Decimal, kScenarios>& a) {
            RiskRow r;
            r.symbol = "WIPRO";
            r.indexType = "OPT";
            r.expiry = kExpiry;
            r.strike = d(strike);
            r.callPut = "C";
            r.price = d(price);
            r.scenarios = RiskArray(a);
            r.delta = d("0.4");
            rows.push_back(r);
        };
        call("60", "0.5", peakedArray(d("88.638229"), true));
        call("70", "0.55", flat("96.323068"));

        // Futures prices of THIRD (exposure only: no risk arrays).
        const auto price = [&rows](Day expiry, const char* value) {
            RiskRow r;
            r.kind = "C";
            r.symbol = "THIRD";
            r.indexType = "FUT";
            r.expiry = expiry;
            r.price = d(value);
            r.scenarios = RiskArray::filled(0);
            rows.push_back(r);
        };
        price(kToday, "16990");
        price(kExpiry, "17000");
        price(kSecond, "17001.5");
        price(kFourth, "17005.5");
        return RiskParameters(std::move(rows));
    }
};

TEST_P(LiveMarginTest, RowOfTheClientAndSymbol) {
    const PortfolioCase& c = GetParam();
    const RiskParameters parameters = risk();
    const ExposureRates rates = {{"FUTONLY", {{2, Decimal::null()}}}, {"THIRD", {{3, 5}}}};
    const OutOfMoneySeries none;
    const std::vector<ClientSymbolMargin> rows =
        computeLiveMargins(c.positions, {parameters, rates, none, {kExpiry, kSecond, kThird}});
    ASSERT_EQ(rows.size(), 1u);
    const ClientSymbolMargin& m = rows.front();
    const Decimal* actual[] = {&m.scan, &m.intra, &m.nov, &m.span, &m.exposure, &m.spanNew};
    const char* names[] = {"SCAN", "INTRA", "NOV", "SPAN", "EXPO_MGN", "SPAN_NEW"};
    for (std::size_t i = 0; i < c.figures.size(); ++i)
        EXPECT_TRUE(sameFigure(*actual[i], c.figures[i])) << names[i];
    EXPECT_EQ(m.boughtOptionsOnly, c.flag);
}

Position position(const char* symbol, const char* instrument, Day expiry, const char* strike,
                  const char* optionType, const char* quantity) {
    return {"A", symbol, instrument, expiry, d(strike), optionType, d(quantity)};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveMarginTest,
    ::testing::Values(
        // A future whose strike of 0 meets the risk row's: 3 x 100; exposure 3 x 0 (no price row).
        PortfolioCase{"FutureMeetsItsRiskRow",
                      {position("FUTONLY", "FUTSTK", kExpiry, "0", "FX", "3")},
                      {{"300", "0", "0", "300", "0", "300"}},
                      false},
        // An empty strike is 0 on both sides of the join (NVL): it still meets the risk row.
        PortfolioCase{"FutureWithEmptyStrikeMeetsItsRiskRow",
                      {position("FUTONLY", "FUTSTK", kExpiry, "-", "FX", "3")},
                      {{"300", "0", "0", "300", "0", "300"}},
                      false},
        // Another expiry has no risk row and adds nothing; the one that has adds its 100.
        PortfolioCase{"ContractWithoutRiskRowsAddsNothing",
                      {position("FUTONLY", "FUTSTK", kExpiry, "0", "FX", "1"),
                       position("FUTONLY", "FUTSTK", kExpiry + 7, "0", "FX", "5")},
                      {{"100", "0", "0", "100", "0", "100"}},
                      false},
        // An empty quantity: its products are NULL and the sums pass over them; its near month
        // sum is NULL, so the exposure row is NULL and adds nothing, but it is a row: the empty
        // SCAN and SPAN become 0.
        PortfolioCase{"FutureWithEmptyQuantity",
                      {position("FUTONLY", "FUTSTK", kExpiry, "0", "FX", "-")},
                      {{"0", "0", "0", "0", "0", "0"}},
                      false},
        // The blank-padded flag " C " is "C": 2 calls, SCAN 60, NOV 25, SPAN 35 not charged.
        PortfolioCase{"BoughtCallsOnly",
                      {position("OPT", "OPTSTK", kExpiry, "500", "CE", "2")},
                      {{"60", "0", "25", "35", "0", "0"}},
                      true},
        // A put whose row has no price: NOV and with it SPAN are empty.
        PortfolioCase{"OptionWithoutPrice",
                      {position("OPT", "OPTSTK", kExpiry, "500", "PE", "2")},
                      {{"60", "0", "-", "-", "0", "-"}},
                      true},
        // A strike no row has: empty SCAN, NOV and SPAN (no exposure row makes them 0).
        PortfolioCase{"OptionWithoutRiskRows",
                      {position("OPT", "OPTSTK", kExpiry, "600", "PE", "2")},
                      {{"-", "0", "-", "-", "0", "-"}},
                      true},
        // A sold call: no flag; no exposure without an underlying price row.
        PortfolioCase{"SoldCall",
                      {position("OPT", "OPTSTK", kExpiry, "500", "CE", "-2")},
                      {{"-60", "0", "-25", "25", "0", "25"}},
                      false},
        // kDriftCases through the whole calculation. Long 525 near, short 350 next: SCAN 402.5
        // exactly, SPAN 403 (binary arithmetic gives 402).
        PortfolioCase{"DriftLongNearShortNext",
                      {position("TCS", "FUTSTK", kExpiry, "0", "FX", "525"),
                       position("TCS", "FUTSTK", kSecond, "0", "FX", "-350")},
                      {{"402.5", "0", "0", "403", "0", "403"}},
                      false},
        // Short 1750 near, long 1500 next: SCAN -402.5 rounds to -403; the spread of 1500 at 1.5
        // (INTRA 2250) keeps t positive, and INTRA1 (0) replaces it: SPAN -403.
        PortfolioCase{"DriftShortNearLongNext",
                      {position("INFY", "FUTSTK", kExpiry, "0", "FX", "-1750"),
                       position("INFY", "FUTSTK", kSecond, "0", "FX", "1500")},
                      {{"-402.5", "2250", "0", "-403", "0", "-403"}},
                      false},
        // Long 1200 of the 60 call, short 1100 of the 70 call: SCAN 410.5 rounds to 411; NOV
        // 1200 x 0.5 - 1100 x 0.55 = -5, so SPAN 416.
        PortfolioCase{"DriftLongCallShortCall",
                      {position("WIPRO", "OPTSTK", kExpiry, "60", "CE", "1200"),
                       position("WIPRO", "OPTSTK", kExpiry, "70", "CE", "-1100")},
                      {{"410.5", "0", "-5", "416", "0", "416"}},
                      false},
        // Near months +5 and -3: 2 x 17000 x 3% = 1020, and the spread of 3 pays a third on the
        // second month: 3/3 x 17001.5 x 3% = 510.045 exactly, ROUND 510.05 (binary
        // 510.04499999999996).
        PortfolioCase{"NearMonthThirdOnAHalfCent",
                      {position("THIRD", "FUTSTK", kExpiry, "0", "FX", "5"),
                       position("THIRD", "FUTSTK", kSecond, "0", "FX", "-3")},
                      {{"0", "0", "0", "0", "1530.05", "0"}},
                      false},
        // Other months, long 3 of the fourth at 17005.5 and short 4 expiring today at 16990: the
        // bought value 51016.5 is the smaller side, 51016.5 x 3 / 100 / 3 = 510.165 exactly,
        // ROUND 510.17 (binary 510.16499999999996); the difference 16943.5 pays 3 % unrounded,
        // 508.305.
        PortfolioCase{"OtherMonthsThirdOnAHalfCent",
                      {position("THIRD", "FUTSTK", kFourth, "0", "FX", "3"),
                       position("THIRD", "FUTSTK", kToday, "0", "FX", "-4")},
                      {{"0", "0", "0", "0", "1018.475", "0"}},
                      false}),
    testsupport::CaseName());

}  // namespace
