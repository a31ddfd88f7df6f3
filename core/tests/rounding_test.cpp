/*
 * Checks decimal rounding of doubles against fixed cases and against an exact decimal calculation.
 * A table drives both tie rules, and a second test sweeps generated figures through a reference
 * that goes from 15-digit text to an exact decimal and back to a double. Comparisons are exact,
 * with no tolerance, so a result one bit off fails.
 */
#include <gtest/gtest.h>

#include "testsupport/casename.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/base/decimal.h"
#include "core/base/rounding.h"
#include "core/functions.h"

using core::significant15;

namespace {

// The two expected results part only at a tie: 2.665 at 2 places gives 2.67 away from zero and
// 2.66 to the even digit. Negative places round left of the point, so 1250 at -2 gives 1300 or
// 1200.
struct DoubleRoundCase {
    const char* name;
    double x;
    int places;
    double halfAway;
    double halfEven;
};

class RoundingTest : public ::testing::TestWithParam<DoubleRoundCase> {};

TEST_P(RoundingTest, RoundsTheDecimalValue) {
    const DoubleRoundCase& c = GetParam();
    EXPECT_EQ(core::roundHalfAway(c.x, c.places), c.halfAway);
    // Held to the same expected value as roundHalfAway, so the two must agree on ties and signs.
    EXPECT_EQ(functions::OraRound(c.x, c.places), c.halfAway);
    EXPECT_EQ(core::roundHalfEven(c.x, c.places), c.halfEven);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundingTest,
    ::testing::Values(
        // 2.675 is 2.67499999... in binary; its decimal text is exactly halfway.
        DoubleRoundCase{"BinaryBelowHalf", 2.675, 2, 2.68, 2.68},
        DoubleRoundCase{"EvenTie", 2.665, 2, 2.67, 2.66}, DoubleRoundCase{"NegativeHalf", -2.5, 0, -3, -2},
        DoubleRoundCase{"PositiveHalf", 0.5, 0, 1, 0}, DoubleRoundCase{"OddWholeTie", 3.5, 0, 4, 4},
        DoubleRoundCase{"AboveHalf", 1.0051, 2, 1.01, 1.01},
        DoubleRoundCase{"BelowHalf", 1.0049, 2, 1.0, 1.0},
        DoubleRoundCase{"AlreadyRound", 12.34, 2, 12.34, 12.34},
        DoubleRoundCase{"NegativePlaces", 1250, -2, 1300, 1200},
        DoubleRoundCase{"NegativePlacesDown", 1249.99, -2, 1200, 1200},
        DoubleRoundCase{"CarryIntoNewDigit", 9.995, 2, 10, 10},
        DoubleRoundCase{"TinyToZero", 0.0004, 2, 0, 0}, DoubleRoundCase{"Zero", 0, 2, 0, 0},
        DoubleRoundCase{"SumOfProducts", 0.1 + 0.2, 1, 0.3, 0.3},
        DoubleRoundCase{"LargeAmount", 123456789.125, 2, 123456789.13, 123456789.12},
        DoubleRoundCase{"SixPlaces", 1.0000005, 6, 1.000001, 1.0}),
    testsupport::CaseName());

// Figures of no short decimal (ratios, square roots, exponentials, as a valuation gives them),
// positive and negative, from 1e-7 to 1e9: each rounds to the double nearest to its
// 15-significant-digit decimal rounded exactly, at every number of places.
TEST(RoundingTest, LongFiguresRoundAsTheirFifteenDigitDecimal) {
    const auto reference = [](double x, int places, bool even) {
        char text[40];
        // Precision 14 counts the digits after the point; with the one before it that makes 15.
        // to_chars writes no terminating zero, hence the explicit length below.
        const auto [end, ec] = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, 14);
        // EXPECT, since ASSERT cannot be used in a lambda that returns a value.
        EXPECT_EQ(ec, std::errc());
        const core::Decimal exact = *core::Decimal::parse(std::string_view(text, std::size_t(end - text)));
        return std::strtod((even ? exact.roundHalfEven(places) : exact.round(places)).toString().c_str(),
                           nullptr);
    };
    int checked = 0;
    for (int n = 1; n <= 400; ++n) {
        // The exponent runs from -7 (n = 17) to 9 (n = 16).
        const double magnitude = std::pow(10.0, n % 17 - 7);
        for (const double x :
             {magnitude / 7 * n, -std::sqrt(double(n)) * magnitude, std::exp(-n / 50.0) * magnitude})
            for (int places = 0; places <= 8; ++places) {
                ASSERT_EQ(core::roundHalfEven(x, places), reference(x, places, true)) << x << " " << places;
                ASSERT_EQ(core::roundHalfAway(x, places), reference(x, places, false)) << x << " " << places;
                ++checked;
            }
    }
    // 10800 comparisons; a loop that ran short would otherwise pass unnoticed.
    EXPECT_EQ(checked, 400 * 3 * 9);
}

TEST(Significant15, CutsToFifteenDigits) {
    EXPECT_EQ(significant15(0.1 + 0.2), 0.3);
    EXPECT_EQ(significant15(2.675), 2.675);
    // Significant digits are counted, not decimal places, so a tiny figure keeps its value.
    EXPECT_EQ(significant15(-1e-300), -1e-300);
}

}  // namespace
