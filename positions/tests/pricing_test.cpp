#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>

#include "positions/pricing/blacksch.h"
#include "positions/pricing/cumnormal.h"
#include "positions/pricing/utilities.h"

namespace {

using BlackSch::ImpliedVol;
using BlackSch::ImpliedVolResult;

double exactNormal(double x) {
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

// ---------------------------------------------------------------- the cumulative normal

TEST(CumNormalTest, StaysWithinItsErrorOfTheExactDistributionAndIsSymmetric) {
    EXPECT_EQ(CumNormal::CumNormal(0), 0.5);
    double worst = 0;
    for (int i = -1000; i <= 1000; ++i) {
        const double x = i / 100.0;
        worst = std::fmax(worst, std::fabs(CumNormal::CumNormal(x) - exactNormal(x)));
        EXPECT_NEAR(CumNormal::CumNormal(x) + CumNormal::CumNormal(-x), 1.0, 1E-15) << x;
    }
    EXPECT_LE(worst, 5E-5);
    // A true distribution would be exact at the origin's neighbours too: the approximation is
    // visibly not the exact one.
    EXPECT_GT(worst, 1E-6);
}

TEST(CumNormalTest, IsNotClampedFarOut) {
    struct Case {
        double x;
        double excess;  // N(x) - 1
    };
    for (const Case c : {Case{8, 2.121E-5}, Case{100, -3.492E-5}}) {
        EXPECT_NEAR(CumNormal::CumNormal(c.x) - 1, c.excess, 1E-8) << c.x;
        EXPECT_NEAR(CumNormal::CumNormal(-c.x), -c.excess, 1E-8) << c.x;
    }
}

// ---------------------------------------------------------------- values and sensitivities

TEST(BlackSchTest, ReferenceValues) {
    // The approximation's N gives 7.9739 where the exact distribution gives 7.9656.
    EXPECT_NEAR(BlackSch::CallPrice(100, 100, 0, 0.2, 1), 7.9739, 5E-5);
    EXPECT_NEAR(BlackSch::PutPrice(100, 100, 0, 0.2, 1), 7.9739, 5E-5);
    // Textbook call (S 42, K 40, r 10 %, sigma 20 %, half a year): 4.7594 exactly, within the
    // approximation's error of S + K times 5E-5.
    EXPECT_NEAR(BlackSch::CallPrice(42, 40, 0.10, 0.20, 0.5), 4.7594, 82 * 5E-5);
    // and its put by parity: C - P = S - K exp(-rT).
    EXPECT_NEAR(BlackSch::CallPrice(42, 40, 0.10, 0.20, 0.5) - BlackSch::PutPrice(42, 40, 0.10, 0.20, 0.5),
                42 - 40 * std::exp(-0.05), 1E-12);
}

TEST(BlackSchTest, SensitivitiesOfAnOrdinaryOption) {
    const double S = 100, K = 95, r = 0.05, sigma = 0.3, T = 0.5;
    const double d1 = (std::log(S / K) + (sigma * sigma / 2 + r) * T) / (std::sqrt(T) * sigma);
    const double d2 = d1 - std::sqrt(T) * sigma;
    const double n = std::exp(-0.5 * d1 * d1) / std::sqrt(6.28318530717958);
    EXPECT_DOUBLE_EQ(BlackSch::dOne(S, K, r, sigma, T), d1);
    EXPECT_DOUBLE_EQ(BlackSch::CallDelta(S, K, r, sigma, T), CumNormal::CumNormal(d1));
    EXPECT_DOUBLE_EQ(BlackSch::PutDelta(S, K, r, sigma, T), CumNormal::CumNormal(d1) - 1);
    EXPECT_DOUBLE_EQ(BlackSch::CallGamma(S, K, r, sigma, T), n / (S * sigma * std::sqrt(T)));
    EXPECT_DOUBLE_EQ(BlackSch::PutGamma(S, K, r, sigma, T), BlackSch::CallGamma(S, K, r, sigma, T));
    const double term = -S * n * sigma / (2 * std::sqrt(T));
    EXPECT_DOUBLE_EQ(BlackSch::CallTheta(S, K, r, sigma, T),
                     term - K * r * std::exp(-r * T) * CumNormal::CumNormal(d2));
    EXPECT_DOUBLE_EQ(BlackSch::PutTheta(S, K, r, sigma, T),
                     term + K * r * std::exp(-r * T) * CumNormal::CumNormal(-d2));
    EXPECT_DOUBLE_EQ(BlackSch::CallVega(S, K, r, sigma, T), std::sqrt(T) * S * n);
    EXPECT_DOUBLE_EQ(BlackSch::PutVega(S, K, r, sigma, T), BlackSch::CallVega(S, K, r, sigma, T));
    // Vega per 1.00 of sigma: the price moves by about vega / 100 for one volatility point.
    const double moved =
        BlackSch::CallPrice(S, K, r, sigma + 0.01, T) - BlackSch::CallPrice(S, K, r, sigma, T);
    EXPECT_NEAR(moved, BlackSch::CallVega(S, K, r, sigma, T) / 100, 0.01);
}

struct DegenerateCase {
    const char* name;
    double S, K, r, sigma, T;
    double d1;
    double gamma;
    double thetaTerm;  // theta's first term (r 0: theta itself)
};

class DegenerateTest : public ::testing::TestWithParam<DegenerateCase> {};

// Expiry day, zero volatility and a zero strike: d1 is +-100 or 0 and the sensitivities take
// their stand-ins.
TEST_P(DegenerateTest, GuardsOfD1GammaThetaAndVega) {
    const DegenerateCase& c = GetParam();
    EXPECT_EQ(BlackSch::dOne(c.S, c.K, c.r, c.sigma, c.T), c.d1);
    EXPECT_EQ(BlackSch::CallGamma(c.S, c.K, c.r, c.sigma, c.T), c.gamma);
    EXPECT_EQ(BlackSch::PutGamma(c.S, c.K, c.r, c.sigma, c.T), c.gamma);
    if (c.r == 0) {
        EXPECT_EQ(BlackSch::CallTheta(c.S, c.K, 0, c.sigma, c.T), c.thetaTerm);
        EXPECT_EQ(BlackSch::PutTheta(c.S, c.K, 0, c.sigma, c.T), c.thetaTerm);
    }
    EXPECT_EQ(BlackSch::CallDelta(c.S, c.K, c.r, c.sigma, c.T), CumNormal::CumNormal(c.d1));
    EXPECT_EQ(BlackSch::PutDelta(c.S, c.K, c.r, c.sigma, c.T), CumNormal::CumNormal(c.d1) - 1);
    if (c.T == 0) {
        EXPECT_EQ(BlackSch::CallVega(c.S, c.K, c.r, c.sigma, c.T), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DegenerateTest,
    ::testing::Values(
        // T = 0: in the money, out of the money, at the strike.
        DegenerateCase{"ExpiryInTheMoney", 110, 100, 0, 0.2, 0, 100, 0, 0},
        DegenerateCase{"ExpiryOutOfTheMoney", 90, 100, 0, 0.2, 0, -100, 0, 0},
        DegenerateCase{"ExpiryAtTheStrike", 100, 100, 0, 0.2, 0, 0, 1E+30, -1E+30},
        DegenerateCase{"ExpiryAtTheStrikeWithoutVolatility", 100, 100, 0, 0, 0, 0, 1E+30, 0},
        // sigma = 0 with time left: the forward S exp(rT) against K.
        DegenerateCase{"NoVolatilityForwardAbove", 100, 104, 0.05, 0, 1, 100, 0, 0},
        DegenerateCase{"NoVolatilityForwardBelow", 100, 106, 0.05, 0, 1, -100, 0, 0},
        DegenerateCase{"NoVolatilityAtTheForward", 100, 100, 0, 0, 1, 0, 1E+30, 0},
        // K = 0.
        DegenerateCase{"ZeroStrike", 100, 0, 0, 0.2, 1, 100, std::exp(-5000.0), 0}),
    [](const ::testing::TestParamInfo<DegenerateCase>& row) { return std::string(row.param.name); });

TEST(BlackSchTest, ExpiryDayCallInTheMoneyHasTheDeltaOfN100) {
    EXPECT_EQ(BlackSch::CallDelta(110, 100, 0, 0.2, 0), CumNormal::CumNormal(100));
    EXPECT_NEAR(BlackSch::CallDelta(110, 100, 0, 0.2, 0), 1 - 3.5E-5, 1E-6);
}

TEST(BlackSchTest, ArithmeticWithoutAValueFails) {
    struct Case {
        const char* name;
        double (*op)(double, double, double, double, double);
        double S, K, r, sigma, T;
    };
    const Case cases[] = {
        {"log of a zero underlying", BlackSch::dOne, 0, 100, 0, 0.2, 1},
        {"log of a negative ratio", BlackSch::CallPrice, -5, 100, 0, 0.2, 1},
        {"root of a negative time", BlackSch::CallPrice, 100, 100, 0, 0.2, -0.01},
        {"theta of an expired option", BlackSch::PutTheta, 100, 90, 0, 0, -0.01},
        {"gamma over a zero underlying", BlackSch::CallGamma, 0, 0, 0, 0.2, 1},
        {"overflow of the forward", BlackSch::dOne, 100, 100, 0, 1E+200, 0},
        {"overflow of exp(-rT)", BlackSch::CallPrice, 100, 100, -1000, 0.2, 1},
    };
    for (const Case& c : cases)
        EXPECT_THROW(c.op(c.S, c.K, c.r, c.sigma, c.T), BlackSch::ArithmeticError) << c.name;
}

// ---------------------------------------------------------------- implied volatility

TEST(ImpliedVolTest, RecoversTheVolatilityOfEitherPremium) {
    for (const bool isPut : {false, true}) {
        const double premium =
            isPut ? BlackSch::PutPrice(100, 100, 0, 0.2, 1) : BlackSch::CallPrice(100, 100, 0, 0.2, 1);
        const ImpliedVolResult result = BlackSch::ImpliedVolNewton(100, 100, 0, premium, 1, isPut);
        EXPECT_EQ(result.Status, "success") << isPut;
        EXPECT_NEAR(result.Value, 0.2, 1E-6) << isPut;
        const ImpliedVol tagged = isPut ? BlackSch::PutImpliedVol(100, 100, 0, premium, 1, "brief")
                                        : BlackSch::CallImpliedVol(100, 100, 0, premium, 1, "brief");
        ASSERT_TRUE(std::holds_alternative<double>(tagged)) << isPut;
        EXPECT_EQ(std::get<double>(tagged), result.Value);
    }
    // With a rate and a put out of the money.
    const double put = BlackSch::PutPrice(100, 90, 0.07, 0.35, 0.25);
    const ImpliedVolResult result = BlackSch::ImpliedVolNewton(100, 90, 0.07, put, 0.25, true);
    EXPECT_EQ(result.Status, "success");
    EXPECT_NEAR(result.Value, 0.35, 1E-4);
}

struct BoundCase {
    const char* name;
    double S, K, r, price, T;
    bool isPut;
    double value;
    const char* status;
};

class ImpliedVolBoundTest : public ::testing::TestWithParam<BoundCase> {};

TEST_P(ImpliedVolBoundTest, PremiumsAtAndBeyondTheBounds) {
    const BoundCase& c = GetParam();
    const ImpliedVolResult result = BlackSch::ImpliedVolNewton(c.S, c.K, c.r, c.price, c.T, c.isPut);
    EXPECT_EQ(result.Status, c.status);
    EXPECT_EQ(result.Value, c.value);
    // The tagged value in mode "brief": the number on success, else the status text.
    const ImpliedVol tagged = BlackSch::ImpliedVolVariant(c.S, c.K, c.r, c.price, c.T, c.isPut, "brief");
    if (result.Status == "success") {
        EXPECT_EQ(std::get<double>(tagged), c.value);
    } else {
        EXPECT_EQ(std::get<std::string>(tagged), c.status);
    }
    // The search that finishes Newton by bisection finds nothing more at or beyond the bounds,
    // nor on the expiry day, where no volatility moves the value.
    const ImpliedVolResult searched = BlackSch::ImpliedVolSearch(c.S, c.K, c.r, c.price, c.T, c.isPut);
    EXPECT_EQ(searched.Status, c.status);
    EXPECT_EQ(searched.Value, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImpliedVolBoundTest,
    ::testing::Values(BoundCase{"CallAtZero", 100, 110, 0, 0, 1, false, 0, "success"},
                      BoundCase{"CallAtIntrinsicValue", 100, 90, 0, 10, 1, false, 0, "success"},
                      BoundCase{"CallBelowIntrinsicValue", 100, 90, 0, 9.5, 1, false, 0, "undefined"},
                      BoundCase{"CallAboveTheUnderlying", 100, 90, 0, 100.5, 1, false, 0, "undefined"},
                      BoundCase{"CallNegative", 100, 110, 0, -1, 1, false, 0, "undefined"},
                      BoundCase{"PutOfZeroAboveTheStrike", 100, 90, 0, 0, 1, true, 0, "success"},
                      BoundCase{"PutOfZeroAtTheStrike", 100, 100, 0, 0, 1, true, 0, "success"},
                      BoundCase{"PutOfZeroBelowTheStrike", 90, 100, 0, 0, 1, true, 0, "undefined"},
                      BoundCase{"PutAboveTheStrike", 90, 100, 0, 100.5, 1, true, 0, "undefined"},
                      BoundCase{"ZeroUnderlying", 0, 100, 0, 5, 1, false, 0, "undefined"},
                      BoundCase{"ZeroUnderlyingPut", 0, 100, 0, 5, 1, true, 0, "undefined"},
                      BoundCase{"ZeroStrikeBelowTheUnderlying", 100, 0, 0, 99, 1, false, 0, "undefined"},
                      // Expiry day inside the bounds: the first guess divides by the root of 0.
                      BoundCase{"ExpiryDayInsideTheBounds", 100, 100, 0, 2, 0, false, 0, "error"},
                      BoundCase{"ExpiryDayPutInsideTheBounds", 100, 100, 0, 2, 0, true, 0, "error"}),
    [](const ::testing::TestParamInfo<BoundCase>& row) { return std::string(row.param.name); });

TEST(ImpliedVolTest, APremiumTheIterationMissesGivesTheLastAcceptedVolatility) {
    // Far out of the money the approximation's N cannot come down to so small a premium.
    const double S = 100, K = 120, r = 0, price = 0.001, T = 1;
    const ImpliedVolResult result = BlackSch::ImpliedVolNewton(S, K, r, price, T, false);
    EXPECT_EQ(result.Status, "error");
    EXPECT_GT(result.Value, 0);
    EXPECT_GT(std::fabs(BlackSch::CallPrice(S, K, r, result.Value, T) - price), 1E-6);

    const std::string detailed = BlackSch::CallImpliedVolErrorText(S, K, r, result.Value, T, price, false);
    const std::string multi = BlackSch::CallImpliedVolErrorText(S, K, r, result.Value, T, price, true);
    EXPECT_EQ(std::get<std::string>(BlackSch::CallImpliedVol(S, K, r, price, T, "brief")), "error");
    EXPECT_EQ(std::get<std::string>(BlackSch::CallImpliedVol(S, K, r, price, T, "detailed")), detailed);
    EXPECT_EQ(std::get<std::string>(BlackSch::CallImpliedVol(S, K, r, price, T, "detailed multi")), multi);
    EXPECT_EQ(detailed.rfind("Implied of ", 0), 0U);
    EXPECT_NE(multi.find("\n\ngives price of\n\n"), std::string::npos);
    EXPECT_EQ(multi.find(' ' + std::string("gives")), std::string::npos);
    for (const char* other : {"", "Brief", "detail", "detailed  multi"})
        EXPECT_TRUE(
            std::holds_alternative<std::monostate>(BlackSch::CallImpliedVol(S, K, r, price, T, other)))
            << other;
}

struct RecoveryCase {
    const char* name;
    double S, K;
    int days;
    bool isPut;
    double sigma;          // the volatility the premium is valued at
    bool newtonConverges;  // whether the ten Newton passes alone reach the premium
};

class ImpliedVolRecoveryTest : public ::testing::TestWithParam<RecoveryCase> {};

// A premium valued by the program's own price function at a known volatility gives that
// volatility back, whether Newton reaches it or the bisection finishes it.
TEST_P(ImpliedVolRecoveryTest, ThePremiumOfAKnownVolatilityGivesItBack) {
    const RecoveryCase& c = GetParam();
    const double T = c.days / 365.0;
    const double premium =
        c.isPut ? BlackSch::PutPrice(c.S, c.K, 0, c.sigma, T) : BlackSch::CallPrice(c.S, c.K, 0, c.sigma, T);
    const ImpliedVolResult newton = BlackSch::ImpliedVolNewton(c.S, c.K, 0, premium, T, c.isPut);
    EXPECT_EQ(newton.Status, c.newtonConverges ? "success" : "error");

    const ImpliedVolResult result = BlackSch::ImpliedVolSearch(c.S, c.K, 0, premium, T, c.isPut);
    ASSERT_EQ(result.Status, "success");
    EXPECT_NEAR(result.Value, c.sigma, 1E-6);
    const double value = c.isPut ? BlackSch::PutPrice(c.S, c.K, 0, result.Value, T)
                                 : BlackSch::CallPrice(c.S, c.K, 0, result.Value, T);
    // Matched to 1E-6, absolute or relative to the premium.
    EXPECT_NEAR(value, premium, std::fmax(1E-6, 1E-6 * premium));
    // Where Newton converges, its volatility stands as it was.
    if (c.newtonConverges) {
        EXPECT_EQ(result.Value, newton.Value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImpliedVolRecoveryTest,
    ::testing::Values(
        // Index options a few days from expiry, out of the money, time value 0.05 to 1.55.
        RecoveryCase{"IndexCallOneDayFivePaise", 24000, 24500, 1, false, 0.12, false},
        RecoveryCase{"IndexCallOneDay", 24000, 24500, 1, false, 0.15, false},
        RecoveryCase{"IndexCallTwoDays", 24000, 24700, 2, false, 0.15, false},
        RecoveryCase{"IndexCallThreeDays", 24000, 24700, 3, false, 0.12, false},
        RecoveryCase{"IndexPutOneDay", 24000, 23500, 1, true, 0.15, false},
        RecoveryCase{"IndexPutTwoDaysSixPaise", 24000, 23300, 2, true, 0.12, false},
        RecoveryCase{"IndexPutThreeDays", 24000, 23300, 3, true, 0.12, false},
        RecoveryCase{"BankIndexCallOneDay", 51000, 52000, 1, false, 0.15, false},
        RecoveryCase{"BankIndexCallOneDaySevenPaise", 51000, 52500, 1, false, 0.15, false},
        RecoveryCase{"BankIndexPutOneDayFivePaise", 51000, 49500, 1, true, 0.15, false},
        RecoveryCase{"BankIndexPutTwoDays", 51000, 49500, 2, true, 0.15, false},
        // Where Newton alone converges.
        RecoveryCase{"IndexCallTwoDaysConverging", 24000, 24500, 2, false, 0.12, true},
        RecoveryCase{"IndexPutTwoDaysConverging", 24000, 23500, 2, true, 0.12, true},
        RecoveryCase{"StockCallAtTheMoney", 100, 100, 365, false, 0.2, true}),
    [](const ::testing::TestParamInfo<RecoveryCase>& row) { return std::string(row.param.name); });

TEST(ImpliedVolTest, TheSearchFindsAVolatilityForAPremiumNewtonMisses) {
    // The premium Newton misses far out of the money lies inside the bounds: the bisection finds
    // a volatility whose value is the premium.
    const double S = 100, K = 120, r = 0, price = 0.001, T = 1;
    const ImpliedVolResult result = BlackSch::ImpliedVolSearch(S, K, r, price, T, false);
    EXPECT_EQ(result.Status, "success");
    EXPECT_GT(result.Value, 0);
    EXPECT_NEAR(BlackSch::CallPrice(S, K, r, result.Value, T), price, 1E-6);
}

TEST(ImpliedVolTest, GuessIsTheClosedForm) {
    // S 100, X 100, C 8: D 0, H 100, A 8, Disc 64: sqrt(2 pi) / 100 x (4 + 8) / sqrt(T).
    EXPECT_DOUBLE_EQ(BlackSch::ImpliedVolGuess(100, 100, 0, 8, 4, false),
                     std::sqrt(6.28318530717958) / 100 * 12 / 2);
    // A put through parity gives the same guess as its call.
    EXPECT_DOUBLE_EQ(BlackSch::ImpliedVolGuess(100, 100, 0, 8, 4, true),
                     BlackSch::ImpliedVolGuess(100, 100, 0, 8, 4, false));
    // Disc below 0: S 100, X 50, C 50.5: D 50, A 25.5, Disc 650.25 - 795.77.
    EXPECT_DOUBLE_EQ(BlackSch::ImpliedVolGuess(100, 50, 0, 50.5, 1, false),
                     std::sqrt(6.28318530717958) / 75 * 25.5);
    EXPECT_THROW(BlackSch::ImpliedVolGuess(100, 100, 0, 8, 0, false), BlackSch::ArithmeticError);
}

// ---------------------------------------------------------------- texts

TEST(UtilitiesTest, FormatFixed13) {
    struct Case {
        double x;
        bool special;
        const char* text;
    };
    const Case cases[] = {
        {25.5, false, "  25.5000    "},       {-25.5, false, " -25.5000    "},
        {12345.678, false, "   1.2346E+04"},  {-12345.678, false, "  -1.2346E+04"},
        {0.0001, false, "   1.0000E-04"},      // the lower bound itself is scientific
        {0.00010001, false, "   0.0001    "},  // just inside
        {999.99995, false, "   1.0000E+03"},   // the upper bound itself too
        {999.9999, false, " 999.9999    "},   {0.00002, false, "   2.0000E-05"},
        {0, false, "   0.0000E+00"},          {0, true, "      0      "},
        {1E-31, true, "      0      "},       {1E+30, true, " +Infinity   "},
        {-1E+30, true, " -Infinity   "},      {1E+30, false, "   1.0000E+30"},
        {-1E+200, false, " -1.0000E+200"},  // a three-digit exponent
    };
    for (const Case& c : cases) {
        const std::string text = Utilities::FormatFixed13(c.x, c.special);
        EXPECT_EQ(text, c.text) << c.x;
        EXPECT_EQ(text.size(), 13U) << c.x;
    }
}

TEST(UtilitiesTest, JoinValuesWritesNumbersAsFieldsAndTextsAsTheyAre) {
    // The diagnostic text of a call at sigma 0.25 that prices 10.5 against a premium 0.00002 less.
    EXPECT_EQ(
        Utilities::JoinParams(" ", false, "Implied of", 25.0, "gives price of", 10.5, "error =", 0.00002),
        "Implied of   25.0000     gives price of   10.5000     error =    2.0000E-05");
    EXPECT_EQ(Utilities::JoinValues(", ", true, {1E+30, std::string("x"), 0.0}),
              " +Infinity   , x,       0      ");
    EXPECT_EQ(Utilities::JoinValues("|", false, {}), "");
    EXPECT_EQ(Utilities::JoinValues("|", false, {std::string("only")}), "only");
}

TEST(UtilitiesTest, ErrorTextsJoinTheirSixParts) {
    const double S = 100, K = 100, r = 0.1, sigma = 0.25, T = 1, price = 12;
    const double call = BlackSch::CallPrice(S, K, r, sigma, T);
    EXPECT_EQ(BlackSch::ImpliedVolErrorText(S, K, r, sigma, T, price, false, false),
              Utilities::JoinParams(" ", false, "Implied of", 25.0, "gives price of", call,
                                    "error =", call - price));
    // The put's text prices with a zero rate whatever rate it is given.
    const double put = BlackSch::PutPrice(S, K, 0, sigma, T);
    EXPECT_NE(put, BlackSch::PutPrice(S, K, r, sigma, T));
    EXPECT_EQ(BlackSch::ImpliedVolErrorText(S, K, r, sigma, T, price, true, true),
              Utilities::JoinParams("\n\n", false, "Implied of ", 25.0, "gives price of", put,
                                    "error =", put - price));
}

}  // namespace
