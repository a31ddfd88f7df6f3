/*
 * Checks the conversions between text and dates in core::functions and core::dates: normalising
 * typed dates, reading dates from files, and writing expiries and contract names, along with the
 * small MaxOf helper. Most cases are tables of input and expected output, and the file-date table
 * feeds two tests, one for the plain parser and one for the memo in front of it. CheckDateString
 * also writes the global gCheckedDate, so its fixture sets that to a known marker first.
 */
#include <gtest/gtest.h>

#include "testsupport/casename.h"
#include "testsupport/restore.h"

#include "core/dates.h"
#include "core/db/dberror.h"
#include "core/functions.h"

namespace {

struct NormaliseCase {
    const char* name;
    const char* typed;
    // The expected rewriting, which is given even for text that turns out not to be a date.
    const char* normalised;
    bool isDate;
};

class DateNormalisationTest : public ::testing::TestWithParam<NormaliseCase> {
protected:
    // The marker makes a refused text visible: if CheckDateString turns the text down, the global
    // must still read "unchanged".
    testsupport::Restore<QString> checkedDate{functions::gCheckedDate, QStringLiteral("unchanged")};
};

TEST_P(DateNormalisationTest, RewritesAndChecks) {
    const NormaliseCase& c = GetParam();
    const QString typed = QString::fromLatin1(c.typed);
    EXPECT_EQ(functions::NormaliseDateText(typed), QString::fromLatin1(c.normalised));

    // Works on a copy, since CheckDateString rewrites its argument and the typed text is still
    // needed below.
    QString s = typed;
    const bool accepted = functions::CheckDateString(s);
    EXPECT_EQ(s, QString::fromLatin1(c.normalised)) << "the argument is normalised in place";
    // Empty text is accepted although it names no day, and gCheckedDate then becomes empty too.
    const bool expectAccepted = c.isDate || typed.isEmpty();
    EXPECT_EQ(accepted, expectAccepted);
    EXPECT_EQ(functions::gCheckedDate, expectAccepted ? s : QStringLiteral("unchanged"));
}

// Rewriting goes by position and does not consult the calendar. 1-1-2022 is cut after two and four
// characters into "1-", "1-" and "2022", which joined by dashes gives 1--1--2022; 0101 has nothing
// left for the year and ends in a dash. A two-digit year gets 20 in front, so 310222 becomes
// 31-02-2022 and is refused only by the check.
INSTANTIATE_TEST_SUITE_P(Cases, DateNormalisationTest,
                         ::testing::Values(NormaliseCase{"SixDigits", "010122", "01-01-2022", true},
                                           NormaliseCase{"EightDigits", "01012022", "01-01-2022", true},
                                           NormaliseCase{"AlreadyDashed", "01-01-2022", "01-01-2022", true},
                                           NormaliseCase{"SingleDigitParts", "1-1-2022", "1--1--2022", false},
                                           NormaliseCase{"NoSuchDay", "310222", "31-02-2022", false},
                                           NormaliseCase{"LeapDay", "29022024", "29-02-2024", true},
                                           NormaliseCase{"NoSuchMonth", "30132022", "30-13-2022", false},
                                           NormaliseCase{"Short", "0101", "01-01-", false},
                                           NormaliseCase{"Empty", "", "", true}),
                         testsupport::CaseName());

// Seconds count from 1 January 1980 in days of 86400, so 86399 is still the first day. 1343485800
// is 15549 whole days and 14:30 hours, which gives 28 July 2022. Negative values round down: -1 is
// the last second of 1979, where plain integer division would give 1 January 1980.
TEST(SecondsToExpiry, DropsTheTimeOfDay) {
    EXPECT_EQ(functions::SecondsToExpiry(0), QStringLiteral("01JAN1980"));
    EXPECT_EQ(functions::SecondsToExpiry(86399), QStringLiteral("01JAN1980"));
    EXPECT_EQ(functions::SecondsToExpiry(86400), QStringLiteral("02JAN1980"));
    EXPECT_EQ(functions::SecondsToExpiry(1343485800), QStringLiteral("28JUL2022"));
    EXPECT_EQ(functions::SecondsToExpiry(-1), QStringLiteral("31DEC1979"));
}

TEST(MaxOf, EqualPairGivesTheSecond) {
    EXPECT_EQ(functions::MaxOf(2.0, 3.0), 3.0);
    EXPECT_EQ(functions::MaxOf(3.0, 2.0), 3.0);
    // -0.0 == 0.0: the second of the pair comes back.
    EXPECT_TRUE(std::signbit(functions::MaxOf(0.0, -0.0)));
    // The same pair the other way round rules out a MaxOf that simply prefers the negative zero.
    EXPECT_FALSE(std::signbit(functions::MaxOf(-0.0, 0.0)));
}

// Single-digit days and months are read here, though CheckDateString refuses them. An impossible
// day, empty text or anything after the date throws.
TEST(ToOraDate, ReadsDayMonthYear) {
    EXPECT_EQ(functions::ToOraDate(QStringLiteral("27-07-2022")), QDateTime(QDate(2022, 7, 27), QTime(0, 0)));
    EXPECT_EQ(functions::ToOraDate(QStringLiteral("1-1-2022")).date(), QDate(2022, 1, 1));
    EXPECT_THROW(functions::ToOraDate(QStringLiteral("31-02-2022")), db::DbError);
    EXPECT_THROW(functions::ToOraDate(QString()), db::DbError);
    EXPECT_THROW(functions::ToOraDate(QStringLiteral("27-07-2022' or '1")), db::DbError);
}

struct FileDateCase {
    const char* name;
    const char* text;
    // An invalid date means that the text must not parse; the time is then not looked at.
    QDate date;
    QTime time;
};

class FileDateTest : public ::testing::TestWithParam<FileDateCase> {};

TEST_P(FileDateTest, Parses) {
    const FileDateCase& c = GetParam();
    const auto parsed = dates::parseFileDateTime(QString::fromLatin1(c.text));
    if (!c.date.isValid()) {
        EXPECT_FALSE(parsed.has_value());
        return;
    }
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->date(), c.date);
    EXPECT_EQ(parsed->time(), c.time);
}

// The memo gives what the long reading gives, asked twice, by bytes or by text, and still after
// more texts than it keeps. It keeps no view of the caller's bytes: the same buffer asked again
// after it was written over gives the new text's day.
TEST_P(FileDateTest, MemoGivesTheSameDay) {
    const FileDateCase& c = GetParam();
    const std::optional<QDate> expected =
        c.date.isValid() ? std::optional<QDate>(c.date) : std::optional<QDate>();
    dates::FileDateMemo memo;
    // The first question is read in full and the repeats may come from the memo. The 5000 other
    // texts then crowd it, so the second pass asks for a text that may have been pushed out. Each
    // number lives in a temporary array that is gone after its call.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(memo.date(QByteArrayView(c.text)), expected);
        EXPECT_EQ(memo.date(QByteArrayView(c.text)), expected);
        EXPECT_EQ(memo.date(QString::fromLatin1(c.text)), expected);
        for (int i = 0; i < 5000; ++i) (void)memo.date(QByteArrayView(QByteArray::number(i)));
    }
    QByteArray buffer(c.text);
    EXPECT_EQ(memo.date(QByteArrayView(buffer)), expected);
    // "28-07-2022" is as long as "27-07-2022", so only the bytes tell them apart, while the empty
    // text and 31 February must give no day even though the buffer held a valid one before.
    for (const char* other : {"28-07-2022", "", "31-Feb-2022", "27JUL2022"}) {
        buffer = other;
        EXPECT_EQ(memo.date(QByteArrayView(buffer)), dates::parseFileDate(QString::fromLatin1(other)))
            << other;
        EXPECT_EQ(memo.date(QByteArrayView(c.text)), expected) << other;
    }
}

// Day comes before month except in the ISO form, month names may be in either case, and a
// two-digit year means 20xx: 270722 is 27 July 2022. Only WithTime has a time to keep, which the
// memo test ignores because it compares days.
INSTANTIATE_TEST_SUITE_P(
    Forms, FileDateTest,
    ::testing::Values(FileDateCase{"Dashed", "27-07-2022", QDate(2022, 7, 27), QTime(0, 0)},
                      FileDateCase{"Slashed", "27/07/2022", QDate(2022, 7, 27), QTime(0, 0)},
                      FileDateCase{"SixDigits", "270722", QDate(2022, 7, 27), QTime(0, 0)},
                      FileDateCase{"MonthName", "27-Jul-2022", QDate(2022, 7, 27), QTime(0, 0)},
                      FileDateCase{"UpperCompact", "27JUL2022", QDate(2022, 7, 27), QTime(0, 0)},
                      FileDateCase{"ShortYear", "27-JUL-22", QDate(2022, 7, 27), QTime(0, 0)},
                      FileDateCase{"WithTime", "27 Jul 2022 14:30:05", QDate(2022, 7, 27), QTime(14, 30, 5)},
                      FileDateCase{"Iso", "2022-07-27", QDate(2022, 7, 27), QTime(0, 0)},
                      FileDateCase{"NoSuchDay", "31-Feb-2022", QDate(), QTime()},
                      FileDateCase{"NoSuchMonth", "27-Jux-2022", QDate(), QTime()},
                      FileDateCase{"Garbage", "tomorrow", QDate(), QTime()},
                      FileDateCase{"Empty", "", QDate(), QTime()}),
    testsupport::CaseName());

// Day, month abbreviation and four-digit year, zero-padded, for days of every month and years of
// fewer digits; nothing for an invalid day.
TEST(ExpiryText, WritesDayMonthAndYear) {
    const struct {
        QDate day;
        const char* text;
    } cases[] = {{QDate(2024, 1, 5), "05JAN2024"},   {QDate(2024, 2, 29), "29FEB2024"},
                 {QDate(2025, 3, 31), "31MAR2025"},  {QDate(2025, 4, 10), "10APR2025"},
                 {QDate(2025, 5, 1), "01MAY2025"},   {QDate(2025, 6, 26), "26JUN2025"},
                 {QDate(2025, 7, 31), "31JUL2025"},  {QDate(2025, 8, 28), "28AUG2025"},
                 {QDate(2025, 9, 30), "30SEP2025"},  {QDate(2025, 10, 9), "09OCT2025"},
                 {QDate(2025, 11, 27), "27NOV2025"}, {QDate(2099, 12, 31), "31DEC2099"},
                 {QDate(987, 6, 15), "15JUN0987"},   {QDate(), ""}};
    for (const auto& c : cases) EXPECT_EQ(dates::expiryText(c.day), QLatin1String(c.text)) << c.text;
}

// Type and symbol are trimmed and put in upper case before joining: "optstk " and " m&m" with 5
// February 2026 give OPTSTKM&M05FEB2026, and the ampersand stays.
TEST(ContractName, JoinsTypeSymbolAndExpiry) {
    EXPECT_EQ(dates::contractName(QStringLiteral("FUTIDX"), QStringLiteral("NIFTY"), QDate(2022, 7, 28)),
              QStringLiteral("FUTIDXNIFTY28JUL2022"));
    EXPECT_EQ(dates::contractName(QStringLiteral("optstk "), QStringLiteral(" m&m"), QDate(2026, 2, 5)),
              QStringLiteral("OPTSTKM&M05FEB2026"));
}

}  // namespace
