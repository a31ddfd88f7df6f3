#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <string>

#include "core/base/progress.h"
#include "imports/market/closingpricestore.h"
#include "imports/market/cnpricefile.h"
#include "imports/market/tests/cnpricetestdata.h"
#include "testsupport/casename.h"

namespace cp = market::closingprice;
using cntest::CnLine;

namespace {

cp::CnFileRead read(const QByteArray& data) {
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return cp::readCnFile(buffer, core::Progress::none());
}

struct LeadingCase {
    const char* name;
    const char* text;
    const char* expected;  // the decimal's text
};

class LeadingDecimalTest : public ::testing::TestWithParam<LeadingCase> {};

TEST_P(LeadingDecimalTest, ReadsTheNumberTheTextStartsWith) {
    const LeadingCase& c = GetParam();
    EXPECT_EQ(cp::leadingDecimal(QByteArrayView(c.text)).toString(), std::string(c.expected));
}

const LeadingCase kLeading[] = {
    {"plain", "16641.25", "16641.25"},
    {"trailing_zeros_kept", "120.50", "120.50"},
    {"blanks_anywhere", "  1 2.5 ", "12.5"},
    {"text_after", "12.50abc", "12.50"},
    {"comma_ends", "5,2", "5"},
    {"negative", "-.5", "-0.5"},
    {"exponent", "1.5E3", "1500"},
    {"exponent_d", "25D-1", "2.5"},
    {"broken_exponent", "7E", "7"},
    {"no_number", "abc", "0"},
    {"empty", "", "0"},
    {"sign_only", "-", "0"},
    // A binary double would give 0.30000000000000004 for such sums; the text goes in exactly.
    {"exact", "0.1000000000000000055511151231257827", "0.1000000000000000055511151231257827"},
};
INSTANTIATE_TEST_SUITE_P(Texts, LeadingDecimalTest, ::testing::ValuesIn(kLeading), testsupport::CaseName());

TEST(CnFileTest, LineBecomesAPriceRowWithTheSharedContractName) {
    CnLine future;
    future.type = QStringLiteral(" FUTIDX ");
    future.symbol = QStringLiteral(" NIFTY");
    CnLine put;
    put.type = QStringLiteral("OPTIDX");
    put.strike = QStringLiteral(" 16500.00 ");
    put.option = QStringLiteral("PE");
    put.close = QStringLiteral("101.05");
    put.lot = QStringLiteral("");
    const cp::CnFileRead result = read(future.text() + "\r\n" + put.text());  // the last line without its end
    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(result.lines, 2);
    ASSERT_EQ(result.rows.size(), 2u);

    const cp::PriceRow& f = result.rows[0];
    EXPECT_EQ(f.contractName, QStringLiteral("FUTIDXNIFTY28JUL2022"));
    EXPECT_EQ(f.optionType, QStringLiteral("FX"));
    EXPECT_EQ(f.expiry, QDate(2022, 7, 28));
    EXPECT_EQ(f.strike.toString(), "0");
    EXPECT_EQ(f.close.toString(), "16641.25");
    EXPECT_EQ(f.lot.toString(), "50");

    const cp::PriceRow& p = result.rows[1];
    EXPECT_EQ(p.contractName, QStringLiteral("OPTIDXNIFTY28JUL2022"));
    EXPECT_EQ(p.optionType, QStringLiteral("PE"));
    EXPECT_EQ(p.strike.toString(), "16500.00");
    EXPECT_EQ(p.close.toString(), "101.05");
    EXPECT_TRUE(p.lot.isNull()) << "an empty lot is NULL";
}

TEST(CnFileTest, LinesWithoutAPriceAreCountedButGiveNoRow) {
    CnLine zero;
    zero.close = QStringLiteral("0.00");
    CnLine none;
    none.close = QStringLiteral("-");
    // A line without a price is not looked at further: its expiry may be anything.
    CnLine broken = zero;
    broken.expiry = QStringLiteral("n/a");
    const cp::CnFileRead result =
        read(zero.text() + "\n" + none.text() + "\n\n" + broken.text() + "\n" + CnLine().text() + "\n");
    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(result.lines, 5);
    EXPECT_EQ(result.blankLines, 1);
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0].close.toString(), "16641.25");
}

struct BadLineCase {
    const char* name;
    QByteArray secondLine;
    const char* message;
};

class CnFileBadLineTest : public ::testing::TestWithParam<BadLineCase> {};

// A line that cannot be imported refuses the whole file and names its line and field.
TEST_P(CnFileBadLineTest, RefusesTheFileNamingLineAndField) {
    const BadLineCase& c = GetParam();
    const cp::CnFileRead result = read(CnLine().text() + "\r\n" + c.secondLine + "\r\n" + CnLine().text());
    EXPECT_EQ(result.error, QString::fromUtf8(c.message));
}

CnLine with(QString CnLine::*field, const char* value) {
    CnLine line;
    line.*field = QString::fromUtf8(value);
    return line;
}

const BadLineCase kBadLines[] = {
    {"too_few_fields", "27-Jul-2022,FUTIDX,NIFTY,28-Jul-2022,0,FF,0,50,1,2,3,4,5,6,7",
     "Line 2, field 19 (closing price): missing, the line has 15 fields."},
    {"expiry_no_date", with(&CnLine::expiry, "31-Feb-2022").text(),
     "Line 2, field 4 (expiry date): \"31-Feb-2022\" is not a date."},
    {"expiry_empty", with(&CnLine::expiry, " ").text(), "Line 2, field 4 (expiry date): \"\" is not a date."},
    {"strike_no_number", with(&CnLine::strike, "16;500").text(),
     "Line 2, field 5 (strike price): \"16;500\" is not a number."},
    {"lot_no_number", with(&CnLine::lot, "5O").text(),
     "Line 2, field 8 (market lot): \"5O\" is not a number."},
};
INSTANTIATE_TEST_SUITE_P(Lines, CnFileBadLineTest, ::testing::ValuesIn(kBadLines), testsupport::CaseName());

TEST(CnFileTest, BlankFileIsEmpty) {
    EXPECT_TRUE(read("").isEmpty());
    EXPECT_TRUE(read("  \r\n\r\n").isEmpty());
    EXPECT_FALSE(read(CnLine().text()).isEmpty());
}

struct NearMonthCase {
    const char* name;
    QList<QDate> expiries;
    std::optional<QDate> onOrAfter;
    QList<QDate> expected;
};

class NearMonthTest : public ::testing::TestWithParam<NearMonthCase> {};

TEST_P(NearMonthTest, TakesEveryExpiryOfTheEarliestExpirysMonth) {
    const NearMonthCase& c = GetParam();
    EXPECT_EQ(cp::nearMonthExpiries(c.expiries, c.onOrAfter), c.expected);
}

const QDate kJul28(2022, 7, 28);
const QDate kJul21(2022, 7, 21);
const QDate kAug25(2022, 8, 25);
const QDate kJul27Next(2023, 7, 27);
const QDate kJun30(2022, 6, 30);

const NearMonthCase kNearMonth[] = {
    {"weekly_and_monthly", {kAug25, kJul28, kJul21}, std::nullopt, {kJul21, kJul28}},
    {"same_month_next_year", {kJul27Next, kAug25, kJul28}, std::nullopt, {kJul28, kJul27Next}},
    {"earlier_expiry_counts_without_bound", {kJun30, kJul28}, std::nullopt, {kJun30}},
    {"earlier_expiry_passed_over_with_bound", {kJun30, kJul28, kAug25}, cntest::kDay, {kJul28}},
    {"nothing_on_or_after", {kJun30}, cntest::kDay, {}},
    {"no_expiry", {}, std::nullopt, {}},
};
INSTANTIATE_TEST_SUITE_P(Expiries, NearMonthTest, ::testing::ValuesIn(kNearMonth), testsupport::CaseName());

}  // namespace
