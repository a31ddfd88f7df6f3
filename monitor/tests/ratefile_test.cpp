/*
 * Checks the reading of a rate file from the bytes up: splitting a device into lines, turning a
 * line into a rate, reading a plain number, and counting a whole file's lines by kind. snapshot()
 * and future() build lines without a line end, so each test decides how a line ends. A Reader is
 * opened, next() is called until it gives false, and line() is asked for after a next() that gave
 * true; a RateParser takes that line. The parser is given the day of the prices, from which it
 * works out the latest expiry it accepts.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "monitor/rates/ratefile.h"
#include "testsupport/casename.h"
#include "testsupport/tricklingdevice.h"

namespace monitor::ratefile {
namespace {

using testsupport::PrintTo;

// A snapshot line of all 37 fields; the fields given by position, the time of logging
// "09:15:00" and the others "0" unless given.
QByteArray snapshot(std::initializer_list<std::pair<int, QByteArray>> fields) {
    // Field numbers count from 1 and the list from 0, so field n is f[n - 1]: the price, field 13,
    // goes to f[12]. A number outside 1 to kFieldCount would index past the list.
    QList<QByteArray> f(kFieldCount, QByteArray("0"));
    // Set before the loop so that a case giving field 1 replaces it. A case that leaves field 1
    // out has a good time, and the field it is about decides the result.
    f[TIMEOFLOGGING - 1] = "09:15:00";
    for (const auto& [n, value] : fields) f[n - 1] = value;
    return f.join(',');
}

QByteArray future(const QByteArray& time, const QByteArray& price) {
    return snapshot(
        {{1, time}, {2, "FUTIDX"}, {3, "NIFTY"}, {4, "28JUL2022"}, {5, "XX"}, {6, "XX"}, {13, price}});
}

// Every line a reader gives, as "number:first field" ("3:LONG" for a line too long).
QStringList linesOf(QIODevice& device, bool* unfinished) {
    Reader reader(device);
    EXPECT_TRUE(reader.open());
    QStringList seen;
    while (reader.next()) {
        const Line& line = reader.line();
        seen << QStringLiteral("%1:%2")
                    .arg(line.number())
                    .arg(line.isTooLong() ? QStringLiteral("LONG") : line.text(TIMEOFLOGGING));
    }
    // The loop ends as soon as next() gives false; the empty error text shows that it ran out of
    // lines and did not stop on an error.
    EXPECT_TRUE(reader.errorString().isEmpty());
    *unfinished = reader.unfinishedLine();
    return seen;
}

struct ReaderCase {
    const char* name;
    QByteArray bytes;
    QStringList lines;
    bool unfinished;
};

class RateReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(RateReaderTest, GivesCompleteLinesOnly) {
    const ReaderCase& c = GetParam();
    // The same bytes are read three times, with a different list of steps for the device, and must
    // give the same lines and the same flag. The number of steps is printed on failure: 0, 3 or 1
    // tells which list it was.
    for (const QList<qint64>& steps : {QList<qint64>{}, QList<qint64>{1, 2, 3}, QList<qint64>{7}}) {
        testsupport::TricklingDevice device(c.bytes, steps);
        bool unfinished = false;
        EXPECT_EQ(linesOf(device, &unfinished), c.lines) << steps.size();
        EXPECT_EQ(unfinished, c.unfinished);
    }
}

// One byte over the longest line the reader takes. The LongestLineIsRead case has exactly
// kMaxLineLength bytes before its CRLF and is read whole, so the line end does not count towards
// the limit.
const QByteArray kLong(kMaxLineLength + 1, 'x');

// A line counts once its end has come, be it LF, CRLF or a CR alone; bytes after the last end give
// no line and set the flag, even when all 37 fields are there. A line over the limit still takes
// its number, so the good line behind it is number 2. The longest line holds no comma, so its
// first field is the whole line.
INSTANTIATE_TEST_SUITE_P(
    Cases, RateReaderTest,
    ::testing::Values(ReaderCase{"LfAndCrlf",
                                 future("09:15:00", "1") + "\n" + future("09:15:01", "1") + "\r\n",
                                 {"1:09:15:00", "2:09:15:01"},
                                 false},
                      ReaderCase{"ShortLastLineIsStillBeingWritten",
                                 future("09:15:00", "1") + "\n10:00:00,FUTIDX,NI",
                                 {"1:09:15:00"},
                                 true},
                      ReaderCase{"WholeLastLineWithoutItsEndWaits",
                                 future("09:15:00", "1") + "\n" + future("10:00:00", "2"),
                                 {"1:09:15:00"},
                                 true},
                      ReaderCase{"CrAloneEndsALine",
                                 future("09:15:00", "1") + "\r" + future("10:00:00", "2") + "\r",
                                 {"1:09:15:00", "2:10:00:00"},
                                 false},
                      ReaderCase{"LongLineIsPassedWithoutBeingHeld",
                                 kLong + "\n" + future("09:15:00", "1") + "\n",
                                 {"1:LONG", "2:09:15:00"},
                                 false},
                      ReaderCase{"LongestLineIsRead",
                                 QByteArray(kMaxLineLength, 'y') + "\r\n",
                                 {"1:" + QString(kMaxLineLength, 'y')},
                                 false},
                      ReaderCase{"EmptyFile", QByteArray(), {}, false}),
    testsupport::CaseName());

TEST(RateReader, HoldsNoMoreThanAChunkAndALineOfAHugeLine) {
    // A single line of 8388608 bytes. The bound at the end is 3145728, so a reader that kept the
    // whole line in its buffer would fail it. The short line behind it shows that reading goes on
    // after the long one.
    QByteArray bytes(8 << 20, 'z');
    bytes += "\n" + future("09:15:00", "1") + "\n";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Reader reader(buffer);
    ASSERT_TRUE(reader.open());
    ASSERT_TRUE(reader.next());
    EXPECT_TRUE(reader.line().isTooLong());
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.line().text(TIMEOFLOGGING), QStringLiteral("09:15:00"));
    EXPECT_LT(reader.peakBufferSize(), 3 << 20);
}

struct ParseCase {
    const char* name;
    QByteArray line;
    // Expected: the problem's message, or the contract, type, strike, volume and price read.
    QString expected;
};

class RateParserTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RateParserTest, ReadsOrRefuses) {
    // The reader holds back a last line without an end, so without the added LF next() would give
    // false here.
    QByteArray bytes = GetParam().line + "\n";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Reader reader(buffer);
    ASSERT_TRUE(reader.open());
    ASSERT_TRUE(reader.next());
    RateParser parser(QDate(2022, 7, 28));
    RateLine rate;
    // The result is empty when the line is good, and rate is looked at in that case alone. A null
    // volume is then shown as "-", to keep an empty field 10 apart from a "0".
    const auto error = parser.read(reader.line(), &rate);
    const QString got =
        error ? error->message()
              : QStringLiteral("%1|%2|%3|%4|%5|%6")
                    .arg(rate.contractName, rate.optionType, QString::fromStdString(rate.strike.toString()),
                         rate.volume.isNull() ? QStringLiteral("-")
                                              : QString::fromStdString(rate.volume.toString()),
                         QString::fromStdString(rate.price.toString()), rate.expiry.toString(Qt::ISODate));
    EXPECT_EQ(got, GetParam().expected);
}

// The contract's name is instrument, symbol and expiry joined after trimming: " FUTIDX", "NIFTY "
// and "28JUL2022" give FUTIDXNIFTY28JUL2022. Option type XX or empty becomes FX with strike 0,
// while an option needs a number as its strike. The limits are met from just outside: 15 digits of
// volume against 14, five decimals against 4, 1000000000000 against 999999999999.9999. The length
// 7 in ControlByte carries the zero byte and what follows it into the field.
INSTANTIATE_TEST_SUITE_P(
    Cases, RateParserTest,
    ::testing::Values(
        ParseCase{"Future",
                  snapshot({{1, " 09:15:00 "},
                            {2, " FUTIDX"},
                            {3, "NIFTY "},
                            {4, "28JUL2022"},
                            {5, "XX"},
                            {6, "XX"},
                            {10, "50"},
                            {13, "17250.05"}}),
                  "FUTIDXNIFTY28JUL2022|FX|0|50|17250.05|2022-07-28"},
        ParseCase{
            "EmptyOptionTypeIsAFuture",
            snapshot({{2, "FUTSTK"}, {3, "ABC"}, {4, "25AUG2022"}, {5, ""}, {6, ""}, {10, ""}, {13, "7"}}),
            "FUTSTKABC25AUG2022|FX|0|-|7|2022-08-25"},
        ParseCase{
            "OptionKeepsItsStrikeExactly",
            snapshot(
                {{2, "OPTIDX"}, {3, "NIFTY"}, {4, "28JUL2022"}, {5, "17500.00"}, {6, "CE"}, {13, "0.05"}}),
            "OPTIDXNIFTY28JUL2022|CE|17500.00|0|0.05|2022-07-28"},
        ParseCase{"TooFewFields", "10:00:00,FUTIDX,NIFTY,28JUL2022,XX,XX,0,0,0,5,0,0",
                  "Line 1: 12 fields, fewer than 13"},
        ParseCase{"ExpiryNoDate",
                  snapshot({{2, "FUTIDX"}, {3, "NIFTY"}, {4, "31JUN2022"}, {6, "XX"}, {13, "1"}}),
                  "Line 1: EXPIRYDATE \"31JUN2022\" is not a date"},
        // No contract expires more than ten years after the day of the prices.
        ParseCase{
            "ExpiryBeyondTenYears",
            snapshot({{2, "OPTIDX"}, {3, "NIFTY"}, {4, "31DEC9999"}, {5, "16500"}, {6, "CE"}, {13, "1"}}),
            "Line 1: EXPIRYDATE \"31DEC9999\" is out of range (up to 28-07-2032)"},
        ParseCase{"ExpiryTenYearsAhead",
                  snapshot({{2, "FUTIDX"}, {3, "NIFTY"}, {4, "28JUL2032"}, {6, "XX"}, {13, "1"}}),
                  "FUTIDXNIFTY28JUL2032|FX|0|0|1|2032-07-28"},
        ParseCase{
            "VolumeNoNumber",
            snapshot({{2, "FUTIDX"}, {3, "NIFTY"}, {4, "28JUL2022"}, {6, "XX"}, {10, "1e5"}, {13, "1"}}),
            "Line 1: LASTTRADEDQTY \"1e5\" is not a number"},
        ParseCase{"VolumeTooWide",
                  snapshot({{2, "FUTIDX"},
                            {3, "NIFTY"},
                            {4, "28JUL2022"},
                            {6, "XX"},
                            {10, "123456789012345"},
                            {13, "1"}}),
                  "Line 1: LASTTRADEDQTY \"123456789012345\" is longer than 14"},
        ParseCase{"OptionStrikeNoNumber",
                  snapshot({{2, "OPTIDX"}, {3, "NIFTY"}, {4, "28JUL2022"}, {5, "XX"}, {6, "PE"}, {13, "1"}}),
                  "Line 1: STRIKEPRICE \"XX\" is not a number"},
        ParseCase{"TimeTooWide", snapshot({{1, "09:15:00.123"}, {2, "FUTIDX"}, {4, "28JUL2022"}, {13, "1"}}),
                  "Line 1: TIMEOFLOGGING \"09:15:00.123\" is longer than 10"},
        ParseCase{"TimeNoTime", snapshot({{1, "ZZ:ZZ:ZZ"}, {2, "FUTIDX"}, {4, "28JUL2022"}, {13, "1.00"}}),
                  "Line 1: TIMEOFLOGGING \"ZZ:ZZ:ZZ\" is not a time"},
        ParseCase{"TimeBeyondTheDay", snapshot({{1, "24:00:00"}, {2, "FUTIDX"}, {4, "28JUL2022"}, {13, "1"}}),
                  "Line 1: TIMEOFLOGGING \"24:00:00\" is not a time"},
        ParseCase{"NegativePrice",
                  snapshot({{2, "FUTIDX"}, {3, "NIFTY"}, {4, "28JUL2022"}, {13, "-16500.5"}}),
                  "Line 1: LASTTRADEDPRICE \"-16500.5\" is out of range (0 to 999999999999.9999)"},
        ParseCase{"PriceBeyondItsDigits",
                  snapshot({{2, "FUTIDX"}, {3, "NIFTY"}, {4, "28JUL2022"}, {13, "1000000000000"}}),
                  "Line 1: LASTTRADEDPRICE \"1000000000000\" is out of range (0 to 999999999999.9999)"},
        ParseCase{"PriceWithTooManyDecimals",
                  snapshot({{2, "FUTIDX"}, {3, "NIFTY"}, {4, "28JUL2022"}, {13, "1.00005"}}),
                  "Line 1: LASTTRADEDPRICE \"1.00005\" has more than 4 decimals"},
        ParseCase{"ControlByte", snapshot({{2, QByteArray("FUT\0IDX", 7)}, {4, "28JUL2022"}, {13, "1"}}),
                  "Line 1: holds a control character (0x00)"}),
    testsupport::CaseName());

TEST(RateScan, CountsEveryKindOfLineOnce) {
    const QByteArray file = "TimeOfLogging,Instrument\n" + future("09:15:00", "1") + "\n\n" +
                            future("09:15:01", "0") + "\n" + future("09:15:02", "abc") + "\nshort,line\n" +
                            future("09:15:03", "2") + "\n";
    const ScanResult r = scan(file, QDate(2022, 7, 28));
    EXPECT_EQ(r.lines, 7);
    EXPECT_EQ(r.headers, 1);
    EXPECT_EQ(r.blank, 1);
    EXPECT_EQ(r.priced, 2);
    ASSERT_EQ(r.rejected.size(), 1);
    EXPECT_EQ(r.rejected[0].line, 6);
    EXPECT_FALSE(r.unfinished);
}

// A plain number has the value and scale Decimal::parse gives its text, short or long (the
// digits past 18 take another path), and anything else is no number.
TEST(RatePlainNumber, GivesTheValueAndScaleOfTheText) {
    // The spellings cover signs, no digit before or after the point, leading zeros and spaces
    // around. 999999999999999999 has 18 digits and 1234567890123456789 has 19, one on each side of
    // the change of path; the longest has 38.
    const char* numbers[] = {"5",
                             "-0.25",
                             ".5",
                             "17500.",
                             "17500.00",
                             "+3.10",
                             "  42  ",
                             "0",
                             "-0.00",
                             "000.050",
                             "-000123",
                             "999999999999999999",
                             "99999999999999999.9",
                             "0.000000000000000001",
                             "1234567890123456789",
                             "-12345678901234567.891",
                             "12345678901234567890123456789012345678"};
    for (const char* text : numbers) {
        const std::optional<core::Decimal> got = plainNumber(text);
        const std::optional<core::Decimal> parsed = core::Decimal::parse(text);
        ASSERT_TRUE(got.has_value()) << text;
        ASSERT_TRUE(parsed.has_value()) << text;
        // Coefficient and scale are compared apart because one value can be spelled with several
        // scales: 17500.00 has two decimals, "17500." has none.
        EXPECT_TRUE(got->coefficient() == parsed->coefficient()) << text;
        EXPECT_EQ(got->scale(), parsed->scale()) << text;
    }
    // Among these are an exponent, a comma, a tab before the digit although spaces are accepted
    // above, and 39 digits, one more than the longest number above.
    const char* refused[] = {"",
                             "  ",
                             "-",
                             ".",
                             "1.2.3",
                             "1e5",
                             "1,5",
                             "NaN",
                             "--1",
                             "\t5",
                             "123456789012345678901234567890123456789"};
    for (const char* text : refused) EXPECT_FALSE(plainNumber(text).has_value()) << text;
}

}  // namespace
}  // namespace monitor::ratefile
