/*
 * Runs two margin calculations over small tables of cases: the netting of signed leg quantities
 * against later legs of the opposite sign, and the test of whether a row carries a risk array. The
 * netting test passes decimals in, collects each callback as a pair, and then compares both the
 * changed legs and the callbacks in their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "margin/calc/calcarithmetic.h"
#include "testsupport/casename.h"
#include "testsupport/decimals.h"

namespace {

using core::Decimal;
using testsupport::PrintTo;

struct CalendarNettingCase {
    const char* name;
    std::vector<int> legs;
    // Legs before this index take no part. With {-100, 60, -20} and 1, the -100 stays as it is and
    // 60 nets only with -20, which leaves 40 and 0.
    std::size_t firstLeg;
    std::vector<int> left;
    std::vector<std::pair<std::size_t, int>> netted;  // (later leg, quantity) in order
};

class CalendarNettingTest : public ::testing::TestWithParam<CalendarNettingCase> {};

TEST_P(CalendarNettingTest, NetsEachLegAgainstTheLaterOppositeLegsInOrder) {
    const CalendarNettingCase& c = GetParam();
    std::vector<Decimal> legs;
    for (int q : c.legs) legs.emplace_back(q);
    std::vector<std::pair<std::size_t, int>> netted;
    // The legs are changed in place, and the callback gets the later leg's index with an unsigned
    // quantity. For {40, -60, 30}, leg 0 takes 40 of the -60, then the -20 left over takes 20 of
    // the 30, so the calls are (1, 40) and (2, 20).
    margincalc::netCalendarLegs(legs, c.firstLeg, [&](std::size_t k, const Decimal& n) {
        netted.emplace_back(k, static_cast<int>(n.toDouble()));
    });
    std::vector<int> left;
    for (const Decimal& d : legs) left.push_back(static_cast<int>(d.toDouble()));
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(netted, c.netted);
}

INSTANTIATE_TEST_SUITE_P(
    Legs, CalendarNettingTest,
    ::testing::Values(
        CalendarNettingCase{"LongThenShorter", {100, -60}, 0, {40, 0}, {{1, 60}}},
        CalendarNettingCase{"ShortThenLonger", {-30, 50}, 0, {0, 20}, {{1, 30}}},
        CalendarNettingCase{"EqualAndOpposite", {50, -50}, 0, {0, 0}, {{1, 50}}},
        CalendarNettingCase{"SameSignsStay", {50, 50}, 0, {50, 50}, {}},
        CalendarNettingCase{"NearLegOffsetsEachLaterLeg", {100, -30, -50}, 0, {20, 0, 0}, {{1, 30}, {2, 50}}},
        CalendarNettingCase{"NearLegUsedUpThenMiddleNets", {40, -60, 30}, 0, {0, 0, 10}, {{1, 40}, {2, 20}}},
        CalendarNettingCase{"LegZeroKeptOut", {-100, 60, -20}, 1, {-100, 40, 0}, {{2, 20}}},
        CalendarNettingCase{
            "SeventhLegTakesPart", {10, 0, 0, 0, 0, 0, -10}, 0, {0, 0, 0, 0, 0, 0, 0}, {{6, 10}}}),
    testsupport::CaseName());

TEST(RiskRowKindTest, OptionPriceRowsWithAStrikeAndAPriceCarryARiskArray) {
    struct Case {
        const char* kind;
        const char* indexType;
        const char* strike;
        const char* price;
        bool risk;
    };
    // An empty kind counts even with a zero or null price; kind C needs OPT, a strike and a price,
    // both other than 0.
    const Case cases[] = {
        {"", "FUT", "0", nullptr, true}, {"", "OPT", "100", "0", true},   {"C", "OPT", "100", "8", true},
        {"C", "OPT", "0", "8", false},   {"C", "OPT", "100", "0", false}, {"C", "OPT", nullptr, "8", false},
        {"C", "FUT", "0", "990", false}, {"S", "OPT", "100", "8", false},
    };
    for (const Case& c : cases) {
        span::RiskRow row;
        row.kind = c.kind;
        row.indexType = c.indexType;
        row.strike = testsupport::dec(c.strike);
        row.price = testsupport::dec(c.price);
        EXPECT_EQ(margincalc::isRiskRow(row), c.risk) << c.kind << " " << c.indexType;
    }
}

}  // namespace
