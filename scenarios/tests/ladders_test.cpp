/*
 * Tests the helpers behind the price ladder boxes: filling the boxes from a first value and a
 * step, the defaults and the multiplier of a segment, and the strict reading of a decimal text.
 * Each test walks a table of cases and names the running one with SCOPED_TRACE. Expected ladders
 * come from a running sum made here, and a few fixed results are checked beside it, so an error
 * common to both sums would still show.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "scenarios/ladders.h"
#include "testsupport/decimals.h"
#include "testsupport/qstringprinter.h"

namespace {

using scenarios::fillLadder;
using testsupport::dec;

// first, first + step, ... for 18 boxes, as plain texts.
QStringList ladder(const char* first, const char* step) {
    QStringList texts;
    // The sum stays in Decimal from box to box, so steps of 0.1 reach exactly 0.3 in the fourth
    // box; binary doubles would pick up a tail.
    core::Decimal at = dec(first);
    for (int k = 0; k < scenarios::kLadderSize; ++k, at += dec(step))
        texts << QString::fromStdString(at.toShortString());
    return texts;
}

TEST(PriceLadder, FillsEachBoxFromTheOneAboveItAndTheStep) {
    struct Case {
        const char* name;
        QString first;
        QString step;
        QStringList expected;
    };
    // The first box keeps its typed text but counts as 0, so "abc" with step 50 is followed by 50,
    // 100 and so on.
    QStringList fromLetters = ladder("0", "50");
    fromLetters[0] = QStringLiteral("abc");
    // Reading stops at the comma, so " 5,200" counts as 5, and "10 apples" as 10: the boxes go on
    // with 15, 25, 35.
    QStringList typedFirst = ladder("5", "10");
    typedFirst[0] = QStringLiteral(" 5,200");
    const Case cases[] = {
        {"opening", QStringLiteral("5200"), QStringLiteral("50"), ladder("5200", "50")},
        {"currency defaults", QStringLiteral("43"), QStringLiteral(".25"), ladder("43", ".25")},
        {"derivatives defaults", QStringLiteral("5000"), QStringLiteral("100"), ladder("5000", "100")},
        {"second ladder", QStringLiteral("60"), QStringLiteral(".25"), ladder("60", ".25")},
        {"step emptied: every box equals the first", QStringLiteral("5200"), QString(), ladder("5200", "0")},
        {"first box without a number counts 0", QStringLiteral("abc"), QStringLiteral("50"), fromLetters},
        {"negative step runs down", QStringLiteral("5200"), QStringLiteral("-50"), ladder("5200", "-50")},
        {"a tenth adds without a binary tail", QStringLiteral("0"), QStringLiteral("0.1"),
         ladder("0", "0.1")},
        {"leading numbers only", QStringLiteral(" 5,200"), QStringLiteral("10 apples"), typedFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fillLadder(c.first, c.step), c.expected);
    }
    // The last of the 18 boxes lies 17 steps above the first: 5200 + 17 x 50 = 6050 and 43 + 17 x
    // 0.25 = 47.25.
    EXPECT_EQ(fillLadder(QStringLiteral("5200"), QStringLiteral("50")).last(), QStringLiteral("6050"));
    EXPECT_EQ(fillLadder(QStringLiteral("43"), QStringLiteral(".25")).last(), QStringLiteral("47.25"));
    EXPECT_EQ(fillLadder(QStringLiteral("0"), QStringLiteral("0.1"))[3], QStringLiteral("0.3"));
}

TEST(PriceLadder, SegmentDefaultsAreCaseExact) {
    struct Case {
        const char* segment;
        const char* step;  // nullptr: no defaults
        const char* first;
    };
    const Case cases[] = {
        {"CUR", ".25", "43"},   {"USESX", ".25", "43"},     {"MCXSX", ".25", "43"},
        {"NSESX", ".25", "43"}, {"FO", "100", "5000"},      {"FUT", "100", "5000"},
        {"OPT", "100", "5000"}, {"cur", nullptr, nullptr},  {"fo", nullptr, nullptr},
        {"", nullptr, nullptr}, {"CURR", nullptr, nullptr}, {" FO", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        const auto defaults = scenarios::segmentDefaults(QString::fromLatin1(c.segment));
        ASSERT_EQ(defaults.has_value(), c.step != nullptr);
        if (!defaults) continue;
        EXPECT_EQ(defaults->step, QString::fromLatin1(c.step));
        EXPECT_EQ(defaults->first, QString::fromLatin1(c.first));
    }
}

TEST(PriceLadder, MultiplierIsAThousandForSegmentsEndingInSxFromTheFourthCharacter) {
    // "SX" alone is too short to have a fourth character, and "USESXX" has "SXX" from there on, so
    // both stay at 1.
    const std::pair<const char*, int> cases[] = {
        {"USESX", 1000}, {"NSESX", 1000}, {"MCXSX", 1000}, {"ABCSX", 1000}, {"FO", 1}, {"CUR", 1},
        {"", 1},         {"SX", 1},       {"USESXX", 1},   {"usesx", 1},    {"US", 1}};
    for (const auto& [segment, multiplier] : cases) {
        SCOPED_TRACE(segment);
        EXPECT_TRUE(testsupport::sameFigure(scenarios::segmentMultiplier(QString::fromLatin1(segment)),
                                            core::Decimal(multiplier)));
    }
}

TEST(PriceLadder, PlainDecimalTakesSignDigitsAndOnePointOnly) {
    // A missing whole part is accepted, but a lone point or sign has no digit and gives no value.
    // Spaces are refused, while the ladder reads " 5,200" as 5.
    const std::pair<const char*, const char*> cases[] = {
        {"1.00", "1.00"}, {"-50", "-50"},  {"+.5", "0.5"},     {"5200", "5200"}, {"0.5", "0.5"},
        {"", nullptr},    {".", nullptr},  {"-", nullptr},     {"1e3", nullptr}, {"1,5", nullptr},
        {" 5", nullptr},  {"5 ", nullptr}, {"1.2.3", nullptr}, {"abc", nullptr}, {"5;drop", nullptr},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto value = scenarios::plainDecimal(QString::fromLatin1(text));
        ASSERT_EQ(value.has_value(), expected != nullptr);
        if (value) {
            EXPECT_TRUE(testsupport::sameFigure(*value, dec(expected)));
        }
    }
}

}  // namespace
