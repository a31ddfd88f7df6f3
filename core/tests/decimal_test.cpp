/*
 * Checks core::Decimal without a database: text in and out, doubles, rounding, the four
 * operations, comparison, hashing and NULL, and the running total DecimalSum. Tables of cases hold
 * their figures as text that dec() turns into decimals, so those cases owe nothing to binary
 * rounding, and two further tests try random values. The limit of 38 significant digits runs
 * through it all: decimals beyond it are rounded away, whole digits beyond it are refused.
 * EXPECT_EQ on two decimals compares values, so 1.50 equals 1.5; tests that care about the digits
 * as held compare toString().
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>

#include "core/base/decimal.h"
#include "testsupport/casename.h"
#include "testsupport/decimals.h"

using core::Decimal;

namespace {

using testsupport::PrintTo;

using testsupport::dec;

// ---- text in and out

struct TextCase {
    const char* name;
    const char* text;
    const char* shortText;           // nullptr: refused
    const char* heldText = nullptr;  // toString(), when it differs from shortText
};

class DecimalTextTest : public ::testing::TestWithParam<TextCase> {};

// toShortString() drops trailing zeros while toString() keeps the decimals that were read, so
// 12.50 gives 12.5 and 12.50. Where heldText is null the two must agree.
TEST_P(DecimalTextTest, ReadsTheTextExactly) {
    const TextCase& c = GetParam();
    const std::optional<Decimal> value = Decimal::parse(c.text);
    if (c.shortText == nullptr) {
        // The streamed *value is evaluated only when the check fails, which is when there is a
        // value, so an empty optional is not dereferenced.
        EXPECT_FALSE(value.has_value()) << *value;
        return;
    }
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->toShortString(), c.shortText);
    EXPECT_EQ(value->toString(), c.heldText ? c.heldText : c.shortText);
    // Starting from a string that is not empty shows that appendTo() adds to it and does not
    // replace what it held.
    std::string appended = "x";
    value->appendTo(appended);
    EXPECT_EQ(appended, std::string("x") + (c.heldText ? c.heldText : c.shortText));
}

// Zero keeps neither its sign nor its decimals: -0.000 is held as 0. In FortyDigits the two digits
// past the 38th are 50, an exact half, so the last kept digit goes from 8 to 9. TooLarge would
// need 41 digits ahead of the point, which cannot be rounded away, so the text is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalTextTest,
    ::testing::Values(TextCase{"Plain", "409.5", "409.5"},
                      TextCase{"TrailingZerosKept", "12.50", "12.5", "12.50"},
                      TextCase{"Negative", "-0.000001", "-0.000001"}, TextCase{"LeadingPoint", ".5", "0.5"},
                      TextCase{"Blanks", "  -3.25 ", "-3.25"}, TextCase{"Plus", "+7", "7"},
                      TextCase{"NegativeExponent", "1e-07", "0.0000001"},
                      TextCase{"PositiveExponent", "2.5E3", "2500"}, TextCase{"Zero", "-0.000", "0"},
                      TextCase{"LeadingZeros", "000123.4500", "123.45", "123.4500"},
                      // Beyond 38 significant digits the text is rounded half away from zero.
                      TextCase{"FortyDigits", "1.234567890123456789012345678901234567850",
                               "1.2345678901234567890123456789012345679"},
                      // Coefficients about 64 bits wide, written and stripped of their zeros
                      // alike on either side of that width.
                      TextCase{"Largest64Bit", "18446744073709551615", "18446744073709551615"},
                      TextCase{"Past64Bit", "18446744073709551616", "18446744073709551616"},
                      TextCase{"Least64BitSigned", "-9223372036854775808", "-9223372036854775808"},
                      TextCase{"ZerosOf64BitCoefficient", "92233720368547758.00", "92233720368547758",
                               "92233720368547758.00"},
                      TextCase{"ZerosOfWideCoefficient", "-184467440737095516.150", "-184467440737095516.15",
                               "-184467440737095516.150"},
                      TextCase{"ManyZerosOfWideCoefficient", "0.1000000000000000000000000000000000000", "0.1",
                               "0.1000000000000000000000000000000000000"},
                      TextCase{"Empty", "", nullptr}, TextCase{"Letters", "abc", nullptr},
                      TextCase{"TwoPoints", "1.2.3", nullptr}, TextCase{"BareExponent", "1e", nullptr},
                      TextCase{"TwoSigns", "--1", nullptr}, TextCase{"TrailingLetter", "12a", nullptr},
                      TextCase{"PointOnly", ".", nullptr}, TextCase{"TooLarge", "1e40", nullptr}),
    testsupport::CaseName());

// The decimal wanted is the shortest one that reads back as the same double: 0.1 and not the full
// binary value, which begins 0.1000000000000000055. NaN and infinity have no decimal and become
// NULL.
TEST(Decimal, TakesADoubleAsTheDecimalItWasWrittenFrom) {
    EXPECT_EQ(Decimal::fromDouble(0.1).toString(), "0.1");
    EXPECT_EQ(Decimal::fromDouble(2.675).toString(), "2.675");
    EXPECT_EQ(Decimal::fromDouble(409.5).toString(), "409.5");
    EXPECT_EQ(Decimal::fromDouble(-123456789.125).toString(), "-123456789.125");
    EXPECT_EQ(Decimal::fromDouble(1e-7).toString(), "0.0000001");
    EXPECT_EQ(Decimal::fromDouble(1e20).toString(), "100000000000000000000");
    // A binary sum is taken as what it is, not as what it should have been.
    EXPECT_EQ(Decimal::fromDouble(0.1 + 0.2).toString(), "0.30000000000000004");
    EXPECT_TRUE(Decimal::fromDouble(std::nan("")).isNull());
    EXPECT_TRUE(Decimal::fromDouble(INFINITY).isNull());
}

// The quick reading of doubles with a few decimals gives what the shortest round-trip text
// gives, and every decimal goes back to the same double.
TEST(Decimal, DoublesRoundTripThroughTheirShortestText) {
    // The fixed seed repeats the same draws on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937_64 random(20261214);
    std::uniform_int_distribution<long long> whole(-1'000'000'000'000LL, 1'000'000'000'000LL);
    std::uniform_int_distribution<int> decimals(0, 10);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 20000; ++i) {
        double x = 0;
        if (i % 2 == 0) {
            // Even steps make doubles with a few decimals, such as 123456 / 10^2 = 1234.56.
            x = static_cast<double>(whole(random)) / std::pow(10.0, decimals(random));
        } else {
            // Odd steps read 64 random bits as a double, so signs, exponents and long fractions of
            // all sorts turn up. memcpy carries the bits over without converting the number.
            const std::uint64_t b = bits(random);
            std::memcpy(&x, &b, sizeof x);
            // NaN and infinity would become NULL, which equals nothing, and larger magnitudes run
            // into the 38 digits. Exponents are spread evenly over the whole range of a double, so
            // only about one odd step in nine gets past this line.
            if (!std::isfinite(x) || std::fabs(x) > 1e37 || std::fabs(x) < 1e-30) continue;
        }
        char text[32];
        // Without a precision, to_chars writes the shortest text that reads back as x, at most 24
        // characters for a double. It writes no terminating zero, so the string below is built
        // from the two pointers.
        const auto [end, ec] = std::to_chars(text, text + sizeof text, x);
        ASSERT_EQ(ec, std::errc());
        const Decimal value = Decimal::fromDouble(x);
        ASSERT_EQ(value, dec(std::string(text, end).c_str())) << text;
        ASSERT_EQ(value.toDouble(), x) << text;
    }
}

// ---- rounding

struct RoundCase {
    const char* name;
    const char* x;
    // Decimals to keep. Below zero it counts places ahead of the point, so -2 rounds 1250 to
    // hundreds.
    int places;
    const char* halfAway;
    const char* halfEven;
    const char* truncated;
};

class DecimalRoundTest : public ::testing::TestWithParam<RoundCase> {};

// One value goes through the three ways of dropping digits, which part at an exact half: 2.665 at
// two places gives 2.67 away from zero, 2.66 to the even digit and 2.66 cut off.
TEST_P(DecimalRoundTest, RoundsTheExactValue) {
    const RoundCase& c = GetParam();
    EXPECT_EQ(dec(c.x).round(c.places), dec(c.halfAway));
    EXPECT_EQ(dec(c.x).roundHalfEven(c.places), dec(c.halfEven));
    EXPECT_EQ(dec(c.x).trunc(c.places), dec(c.truncated));
}

// JustBelowHalf fails if the value passes through a double on the way, because the nearest double
// is 409.5 itself. Carry has the rounding run through the nines, from 9.995 to 10. Asking for more
// decimals than there are changes nothing, as 12.3 at four places shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalRoundTest,
    ::testing::Values(RoundCase{"HalfAtZero", "409.5", 0, "410", "410", "409"},
                      RoundCase{"EvenHalfAtZero", "408.5", 0, "409", "408", "408"},
                      RoundCase{"NegativeHalfAtZero", "-2.5", 0, "-3", "-2", "-2"},
                      RoundCase{"HalfAtTwo", "2.675", 2, "2.68", "2.68", "2.67"},
                      RoundCase{"EvenHalfAtTwo", "2.665", 2, "2.67", "2.66", "2.66"},
                      RoundCase{"NegativeHalfAtTwo", "-2.665", 2, "-2.67", "-2.66", "-2.66"},
                      RoundCase{"HalfAtSix", "1.0000005", 6, "1.000001", "1", "1"},
                      RoundCase{"NegativeHalfAtSix", "-1.0000005", 6, "-1.000001", "-1", "-1"},
                      RoundCase{"JustBelowHalf", "409.4999999999999999999", 0, "409", "409", "409"},
                      RoundCase{"Carry", "9.995", 2, "10", "10", "9.99"},
                      RoundCase{"Hundreds", "1250", -2, "1300", "1200", "1200"},
                      RoundCase{"NegativeHundreds", "-1249.99", -2, "-1200", "-1200", "-1200"},
                      RoundCase{"FewerDecimalsThanAsked", "12.3", 4, "12.3", "12.3", "12.3"},
                      RoundCase{"TinyToZero", "0.0004", 2, "0", "0", "0"},
                      RoundCase{"FarBelowTheLastPlace", "0.00000000000000000000000000000000000006", 0, "0",
                                "0", "0"}),
    testsupport::CaseName());

// ceil() goes towards plus infinity and floor() towards minus infinity, not away from or towards
// zero: -1.5 becomes -1 and -2. A whole number stays as it is.
TEST(Decimal, CeilAndFloor) {
    EXPECT_EQ(dec("1.5").ceil(), dec("2"));
    EXPECT_EQ(dec("-1.5").ceil(), dec("-1"));
    EXPECT_EQ(dec("1.5").floor(), dec("1"));
    EXPECT_EQ(dec("-1.5").floor(), dec("-2"));
    EXPECT_EQ(dec("-3").ceil(), dec("-3"));
}

// ---- arithmetic

// Large opposite products whose exact total ends in a half: in binary doubles the sum lands
// just below the half and ROUND loses a rupee.
TEST(Decimal, NettedProductsSumExactly) {
    // The exact total is 175 * (2345.123456 - 2342.783456) = 175 * 2.34 = 409.5. The assertion
    // below guards the premise: if the binary result did not fall short, the rest would prove
    // nothing that doubles cannot do.
    const double binary = 175 * 2345.123456 - 175 * 2342.783456;
    ASSERT_LT(binary, 409.5);  // what binary arithmetic makes of it
    core::DecimalSum sum;
    sum.addProduct(Decimal(175), dec("2345.123456"));
    sum.addProduct(Decimal(-175), dec("2342.783456"));
    EXPECT_EQ(sum.value(), dec("409.5"));
    EXPECT_EQ(sum.value().round(0), Decimal(410));
}

struct ArithmeticCase {
    const char* name;
    const char* a;
    char op;
    const char* b;
    const char* expected;  // 38 significant digits, half away from zero
};

class DecimalArithmeticTest : public ::testing::TestWithParam<ArithmeticCase> {};

TEST_P(DecimalArithmeticTest, GivesTheDecimalResult) {
    const ArithmeticCase& c = GetParam();
    const Decimal a = dec(c.a);
    const Decimal b = dec(c.b);
    // Whatever is not +, - or * divides, so a mistyped sign in the table would be tested as a
    // division.
    const Decimal r = c.op == '+' ? a + b : c.op == '-' ? a - b : c.op == '*' ? a * b : a / b;
    EXPECT_EQ(r, dec(c.expected)) << r;
}

// FarApartScales would need 61 digits to be exact, so the small term is rounded away.
// SumKeepsTheTail needs 27 digits ahead of the point and 11 behind it, just the 38 there are, and
// loses nothing. TwoThirdsRoundUp ends in 7 because the first digit dropped is a 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalArithmeticTest,
    ::testing::Values(
        ArithmeticCase{"TenthsAdd", "0.1", '+', "0.2", "0.3"},
        ArithmeticCase{"ScalesAlign", "1.25", '-', "0.000001", "1.249999"},
        ArithmeticCase{"ProductOfDecimals", "1234.55", '*', "3.5", "4320.925"},
        ArithmeticCase{"WideProductRounds", "1234567890.1234567891", '*', "9876543210.9876543211",
                       "12193263113702179523.48574912122374638"},
        ArithmeticCase{"WideNegativeProduct", "-1234567890.1234567891", '*', "9876543210.9876543211",
                       "-12193263113702179523.48574912122374638"},
        ArithmeticCase{"FarApartScales", "1e30", '+', "1e-30", "1000000000000000000000000000000"},
        ArithmeticCase{"SumCarriesIntoADigit", "0.99999999999999999999999999999999999999", '+',
                       "0.00000000000000000000000000000000000001", "1"},
        ArithmeticCase{"SumKeepsTheTail", "123456789012345678901234567.5", '+', "0.00000000005",
                       "123456789012345678901234567.50000000005"},
        ArithmeticCase{"Third", "1", '/', "3", "0.33333333333333333333333333333333333333"},
        ArithmeticCase{"TwoThirdsRoundUp", "2", '/', "3", "0.66666666666666666666666666666666666667"},
        ArithmeticCase{"ExactQuotient", "10", '/', "4", "2.5"},
        ArithmeticCase{"NegativeQuotient", "-7", '/', "2", "-3.5"},
        ArithmeticCase{"Sevenths", "22", '/', "7", "3.1428571428571428571428571428571428571"},
        ArithmeticCase{"WideDivisor", "1", '/', "123456789012345678901234",
                       "0.0000000000000000000000081000000729000006633900432961207256021"},
        ArithmeticCase{"SmallDivisor", "-98765.4321", '/', "0.000123456789012345678901",
                       "-800000007.21000006561152059700638443223"}),
    testsupport::CaseName());

// A quotient is held without trailing zeros, whatever the divisor: a power of ten moves the point,
// any other divisor divides; both give the same digits and decimals.
struct QuotientCase {
    const char* name;
    const char* a;
    const char* b;
    const char* held;  // toString(): the digits and decimals as held
};

class DecimalQuotientTest : public ::testing::TestWithParam<QuotientCase> {};

TEST_P(DecimalQuotientTest, HoldsTheQuotientWithoutTrailingZeros) {
    const QuotientCase& c = GetParam();
    const Decimal q = dec(c.a) / dec(c.b);
    // The texts are compared because == takes 12.345 and 12.3450 for equal and would not notice a
    // trailing zero left in the quotient.
    EXPECT_EQ(q.toString(), c.held);
    // The same quotient through a divisor that is no power of ten.
    const Decimal viaOther = (dec(c.a) * Decimal(3)) / (dec(c.b) * Decimal(3));
    // Tripling both sides turns a divisor of 100 into 300 and leaves the quotient as it was. This
    // holds only while the tripled numbers fit in 38 digits; a new case with a longer dividend
    // would be rounded before the division.
    EXPECT_EQ(viaOther.toString(), q.toString());
}

// In ByTenAsDecimals the divisor 10.000 counts as ten although it is written with more digits, so
// 1 gives 0.1. In ByHundredth the point moves right and 3.5 becomes 350, whose zero is part of the
// number and stays. PastTheLastDecimalKept has the true quotient 1e-70, too small to be held,
// which becomes a plain 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalQuotientTest,
    ::testing::Values(QuotientCase{"ByHundred", "1234.5", "100", "12.345"},
                      QuotientCase{"ByHundredDropsZeros", "-1200.00", "100", "-12"},
                      QuotientCase{"ByNegativeThousand", "7.25", "-1000", "-0.00725"},
                      QuotientCase{"ByOne", "42.500", "1", "42.5"},
                      QuotientCase{"ByHundredth", "3.5", "0.01", "350"},
                      QuotientCase{"ByTenAsDecimals", "1", "10.000", "0.1"},
                      QuotientCase{"ByTenToTheEighteenth", "123456789012345678901234567890", "1e18",
                                   "123456789012.34567890123456789"},
                      QuotientCase{"PastTheLastDecimalKept", "1e-60", "1e10", "0"},
                      QuotientCase{"WideCoefficient", "-12345678901234567890123456789.012345678", "100",
                                   "-123456789012345678901234567.89012345678"},
                      QuotientCase{"ByYearOfDays", "-12.3456", "365",
                                   "-0.033823561643835616438356164383561643836"},
                      QuotientCase{"ZerosOfAWideQuotient", "123456789012345678901234567890000000", "7",
                                   "17636684144620811271604938270000000"}),
    testsupport::CaseName());

// Identities that hold exactly for decimals of up to 38 digits, over coefficients of every
// width and many scales (sums of 31 digits, products beyond 64 bits).
TEST(Decimal, ExactIdentitiesHold) {
    std::mt19937_64 random(1214);
    // Half the 64-bit range keeps a coefficient within 19 digits. With scales up to 12, lining up
    // a whole number with one of twelve decimals takes 19 + 12 = 31 digits.
    std::uniform_int_distribution<std::int64_t> coefficient(INT64_MIN / 2, INT64_MAX / 2);
    std::uniform_int_distribution<int> scale(0, 12);
    // fromParts(c, s) stands for c divided by 10^s, so fromParts(5, 3) is 0.005.
    const auto any = [&] { return Decimal::fromParts(coefficient(random), scale(random)); };
    for (int i = 0; i < 20000; ++i) {
        const Decimal a = any();
        const Decimal b = any();
        // Taking b away again gives a back only because the sum is never rounded. Wider ranges
        // that pushed sums beyond 38 digits would make this fail through rounding alone.
        ASSERT_EQ(a + b - b, a) << a << " " << b;
        ASSERT_EQ(a + b, b + a);
        ASSERT_EQ(a - a, Decimal());
        ASSERT_EQ((a + b).sign() == 0, a == -b);
        ASSERT_EQ(a<b, b> a);
        ASSERT_EQ(a < b, (a - b).sign() < 0) << a << " " << b;
        // The remainder keeps the sign of the coefficient, so this has at most six digits, may be
        // negative and may be zero, which the division below has to avoid. Six digits times the 31
        // of a sum give at most 37, so the product is exact and dividing it returns the same
        // number.
        const Decimal small = Decimal::fromParts(coefficient(random) % 1000000, scale(random) % 7);
        if (!small.isZero()) {
            const Decimal wide = a + b;  // up to 31 digits
            ASSERT_EQ((wide * small) / small, wide) << wide << " " << small;
            ASSERT_EQ(wide * small, small * wide);
        }
        const Decimal r = a.round(2);
        const Decimal t = a.trunc(2);
        // Here 0.005 is half of the last place kept. Rounding differs from cutting off only where
        // the part cut is at least that much, and it never moves the value by more. For 1.237, t
        // is 1.23 and r is 1.24, with 0.007 cut off and a move of 0.003.
        ASSERT_TRUE(r == t || (a - t).abs() >= Decimal::fromParts(5, 3)) << a;
        ASSERT_LE((a - r).abs(), Decimal::fromParts(5, 3)) << a;
    }
}

// Decimals can be rounded away but whole digits cannot, so a result that is too large throws. The
// sum here is 10^38, which takes 39 digits, and the product is 10^40, which takes 41.
TEST(Decimal, RefusesWhatItCannotHold) {
    EXPECT_THROW(dec("1") / dec("0"), std::domain_error);
    EXPECT_THROW(dec("99999999999999999999999999999999999999") + dec("1"), std::overflow_error);
    EXPECT_THROW(dec("1e20") * dec("1e20"), std::overflow_error);
}

// ---- NULL

TEST(Decimal, NullBehavesAsTheDatabasesNull) {
    const Decimal null = Decimal::null();
    const Decimal one(1);
    EXPECT_TRUE((null + one).isNull());
    EXPECT_TRUE((one - null).isNull());
    EXPECT_TRUE((null * one).isNull());
    EXPECT_TRUE((null / one).isNull());
    EXPECT_TRUE(null.round(2).isNull());
    // Every comparison with NULL is false, != included.
    EXPECT_FALSE(null == null);
    EXPECT_FALSE(null != one);
    EXPECT_FALSE(null < one);
    EXPECT_FALSE(null > one);
    EXPECT_FALSE(one >= null);
    // GROUP BY puts NULLs together.
    EXPECT_TRUE(null.sameAs(Decimal::null()));
    EXPECT_FALSE(null.sameAs(Decimal()));
    EXPECT_TRUE(core::greatest(one, null).isNull());
    EXPECT_EQ(core::nvl(null, one), one);

    // The total skips NULLs and stays NULL until a first real value arrives; a total that began at
    // zero could not tell no values from values that cancel out. A product with one NULL factor
    // counts as NULL and is skipped too.
    core::DecimalSum sum;
    EXPECT_TRUE(sum.value().isNull());  // SUM over no value
    sum.add(null);
    sum.addProduct(one, null);
    EXPECT_TRUE(sum.value().isNull());
    sum.add(dec("2.5"));
    sum.add(null);
    EXPECT_EQ(sum.value(), dec("2.5"));
}

// Equal values need equal hashes, or a hashed container would keep 1.50 and 1.5 as two keys, so
// the hash cannot depend on trailing zeros. The close pairs differ far beyond the digits of a
// double, which would call them equal. In the last pair, bringing both numbers to the same
// decimals would take many more than 38 digits, so the comparison must manage without that.
TEST(Decimal, EqualValuesCompareAndHashAlikeWhateverTheirDecimals) {
    EXPECT_EQ(dec("1.50"), dec("1.5"));
    EXPECT_EQ(dec("1.50").hash(), dec("1.5").hash());
    EXPECT_EQ(dec("-0.00").hash(), Decimal().hash());
    EXPECT_LT(dec("0.1"), dec("0.10000000000000000001"));
    EXPECT_GT(dec("-0.1"), dec("-0.10000000000000000001"));
    EXPECT_LT(dec("-5"), dec("0.0001"));
    EXPECT_GT(dec("1e30"), dec("0.00000000000000000000000000000000000000000001"));
}

TEST(Decimal, TurnsIntoTheNearestDouble) {
    EXPECT_EQ(dec("409.5").toDouble(), 409.5);
    EXPECT_EQ(dec("0.1").toDouble(), 0.1);
    // The 38 threes are not exactly a third, but they are much nearer to it than neighbouring
    // doubles are to each other, so the result is the same double as 1.0 / 3.
    EXPECT_EQ(dec("0.33333333333333333333333333333333333333").toDouble(), 1.0 / 3);
    EXPECT_EQ(dec("-12193263113702179523.48574912122374638").toDouble(),
              -12193263113702179523.48574912122374638);
    // NULL leaves as NaN, the counterpart of fromDouble(), which reads NaN as NULL.
    EXPECT_TRUE(std::isnan(Decimal::null().toDouble()));
}

}  // namespace
