#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QStringList>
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
    return cp::readCnFile(buffer, cntest::kDay, core::Progress::none());
}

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
    bool otherDate = false;
};

class CnFileBadLineTest : public ::testing::TestWithParam<BadLineCase> {};

// Another contract than the default line's.
CnLine put() {
    CnLine line;
    line.type = QStringLiteral("OPTIDX");
    line.strike = QStringLiteral("16500.00");
    line.option = QStringLiteral("PE");
    return line;
}

// A line that cannot be imported refuses the whole file and names its line and field.
TEST_P(CnFileBadLineTest, RefusesTheFileNamingLineAndField) {
    const BadLineCase& c = GetParam();
    const cp::CnFileRead result = read(CnLine().text() + "\r\n" + c.secondLine + "\r\n" + put().text());
    EXPECT_EQ(result.error, QString::fromUtf8(c.message));
    EXPECT_EQ(result.otherDate, c.otherDate);
    EXPECT_TRUE(result.rows.empty());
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
    {"close_with_text_after", with(&CnLine::close, "12abc").text(),
     "Line 2, field 19 (closing price): \"12abc\" is not a number."},
    {"close_exponent", with(&CnLine::close, "1e300").text(),
     "Line 2, field 19 (closing price): \"1e300\" is not a number."},
    {"close_nan", with(&CnLine::close, "NaN").text(),
     "Line 2, field 19 (closing price): \"NaN\" is not a number."},
    {"close_negative", with(&CnLine::close, "-5.25").text(),
     "Line 2, field 19 (closing price): \"-5.25\" is out of range (0 to 999999999999.9999)."},
    {"close_thirteen_digits", with(&CnLine::close, "1234567890123").text(),
     "Line 2, field 19 (closing price): \"1234567890123\" is out of range (0 to 999999999999.9999)."},
    {"strike_negative", with(&CnLine::strike, "-100").text(),
     "Line 2, field 5 (strike price): \"-100\" is out of range (0 to 999999999999.9999)."},
    {"lot_seven_digits", with(&CnLine::lot, "1000000").text(),
     "Line 2, field 8 (market lot): \"1000000\" is out of range (0 to 999999)."},
    {"lot_negative", with(&CnLine::lot, "-50").text(),
     "Line 2, field 8 (market lot): \"-50\" is out of range (0 to 999999)."},
    {"lot_decimals", with(&CnLine::lot, "50.5").text(),
     "Line 2, field 8 (market lot): \"50.5\" has more than 0 decimals."},
    {"symbol_too_wide", with(&CnLine::symbol, "ABCDEFGHIJK").text(),
     "Line 2, field 3 (symbol): \"ABCDEFGHIJK\" is longer than 10 characters."},
    {"symbol_of_10_mb", with(&CnLine::symbol, std::string(10 << 20, 'A').c_str()).text(),
     "Line 2: longer than 4096 characters."},
    {"nul_in_symbol",
     QByteArray("27-Jul-2022,FUTSTK,TC\0S,28-Jul-2022,0,FF,0,150,1,2,3,4,5,6,7,8,9,10,11,12,13", 75),
     "Line 2, field 3 (symbol): holds the control byte 0x00; the file is text."},
    {"same_contract_again", with(&CnLine::close, "16700").text(),
     "Line 2: the contract FUTIDXNIFTY28JUL2022 (FX, strike 0) is priced on line 1 too."},
    {"other_trade_date", with(&CnLine::date, "27-Jul-2020").text(),
     "File Doesn't belong to given date\n"
     "Line 2, field 1 (trade date): \"27-Jul-2020\" is not the date 27-07-2022.",
     true},
    {"trade_date_no_date", with(&CnLine::date, "yesterday").text(),
     "File Doesn't belong to given date\nLine 2, field 1 (trade date): \"yesterday\" is not a date.", true},
};
INSTANTIATE_TEST_SUITE_P(Lines, CnFileBadLineTest, ::testing::ValuesIn(kBadLines), testsupport::CaseName());

// Every problem of the file is listed, at most 20 of them; a line of another date is reason
// enough, so the other problems wait until the date is right.
TEST(CnFileTest, ListsTheFirstTwentyProblems) {
    QByteArray oldFile;
    QByteArray badFigures;
    for (int i = 0; i < 25; ++i) {
        CnLine line = with(&CnLine::date, "27-Jul-2020");
        line.close = QStringLiteral("abc");
        oldFile += line.text() + "\n";
        badFigures += with(&CnLine::close, "abc").text() + "\n";
    }
    const cp::CnFileRead old = read(oldFile);
    EXPECT_TRUE(old.otherDate);
    QStringList lines = old.error.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 22);
    EXPECT_EQ(lines[0], QStringLiteral("File Doesn't belong to given date"));
    EXPECT_EQ(lines[20],
              QStringLiteral("Line 20, field 1 (trade date): \"27-Jul-2020\" is not the date 27-07-2022."));
    EXPECT_EQ(lines[21], QStringLiteral("... and 5 more."));

    const cp::CnFileRead figures = read(badFigures);
    EXPECT_FALSE(figures.otherDate);
    lines = figures.error.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 21);
    EXPECT_EQ(lines[19], QStringLiteral("Line 20, field 19 (closing price): \"abc\" is not a number."));
    EXPECT_EQ(lines[20], QStringLiteral("... and 5 more."));
}

// LF, CRLF and a CR alone end a line alike; the last line is read without its end too.
TEST(CnFileTest, EveryLineEndReadsTheSameRows) {
    for (const QByteArray& end : {QByteArray("\n"), QByteArray("\r\n"), QByteArray("\r")}) {
        SCOPED_TRACE(end.toHex().toStdString());
        const cp::CnFileRead result =
            read(CnLine().text() + end + put().text() + end + end + put().text().replace("PE", "CE"));
        ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        EXPECT_EQ(result.lines, 4);
        EXPECT_EQ(result.blankLines, 1);
        ASSERT_EQ(result.rows.size(), 3u);
        EXPECT_EQ(result.rows[2].optionType, QStringLiteral("CE"));
    }
}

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
