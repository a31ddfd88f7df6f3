/*
 * Checks two text helpers: matching a company name against a wildcard pattern, and reading an
 * amount typed as text. The pattern cases are a table run through one parameterised test, while
 * the amounts go through both the double and the exact decimal reading, which must accept and
 * refuse the same texts.
 */
#include <gtest/gtest.h>

#include "core/companypattern.h"
#include "core/numbers.h"
#include "testsupport/casename.h"

namespace {

struct LikeCase {
    const char* name;
    const char* company;
    const char* pattern;
    bool matches;
};

class CompanyLikeTest : public ::testing::TestWithParam<LikeCase> {};

TEST_P(CompanyLikeTest, Matches) {
    const LikeCase& c = GetParam();
    EXPECT_EQ(functions::CompanyLike(QString::fromLatin1(c.company), QString::fromLatin1(c.pattern)),
              c.matches);
}

// "*" stands for any run of characters, even none, so "KORVANTA" matches "KORVANTA*"; "?" takes
// one character and "#" one digit. The pattern must cover the name from its start.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompanyLikeTest,
    ::testing::Values(LikeCase{"Prefix", "KORVANTA SECURITIES", "KORVANTA*", true},
                      LikeCase{"Exact", "KORVANTA", "KORVANTA*", true},
                      LikeCase{"CaseSensitive", "Korvanta Securities", "KORVANTA*", false},
                      LikeCase{"NotAtStart", "THE KORVANTA", "KORVANTA*", false},
                      LikeCase{"DotIsLiteral", "V.D.E.K SHARES", "V.D.E.K*", true},
                      LikeCase{"DotIsNotAnyCharacter", "VXDXEXK SHARES", "V.D.E.K*", false},
                      LikeCase{"Empty", "", "MARSELO*", false}, LikeCase{"Question", "AB", "A?", true},
                      LikeCase{"Digit", "A1", "A#", true}, LikeCase{"NotDigit", "AB", "A#", false}),
    testsupport::CaseName());

TEST(ParseAmount, AcceptsPlainNumbersOnly) {
    EXPECT_EQ(functions::ParseAmount(QStringLiteral(" 1500000.50 ")), 1500000.5);
    EXPECT_EQ(functions::ParseAmount(QStringLiteral("-2")), -2.0);
    EXPECT_EQ(functions::ParseAmount(QStringLiteral(".5")), 0.5);
    // The exact reading takes the same texts and keeps every digit.
    EXPECT_EQ(functions::ParseAmountDecimal(QStringLiteral(" 1500000.50 ")),
              *core::Decimal::parse("1500000.5"));
    // Nineteen decimals are more than a double can hold, so a detour through double would fail
    // here.
    EXPECT_EQ(functions::ParseAmountDecimal(QStringLiteral("0.1234567890123456789")),
              *core::Decimal::parse("0.1234567890123456789"));
    for (const char* bad : {"", "abc", "1,000", "1e5", "12abc", "1.2.3", "'1'"}) {
        EXPECT_FALSE(functions::ParseAmount(QString::fromLatin1(bad)).has_value()) << bad;
        EXPECT_FALSE(functions::ParseAmountDecimal(QString::fromLatin1(bad)).has_value()) << bad;
    }
}

}  // namespace
