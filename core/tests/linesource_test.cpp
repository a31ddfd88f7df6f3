/*
 * Feeds small byte strings to a line reader and checks the lines, fields and control bytes it
 * reports, then checks the converters that turn field text into numbers and dates or refuse it
 * with a message. linesOf() opens a source, steps it to its end and flattens what it gave into
 * short strings, so one table of expected strings serves devices and memory alike. format()
 * supplies the limits those tables are written against: four kept fields and, unless a test asks
 * for more, sixteen characters to a line. A problem list that cuts its lines comes last.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "core/base/fieldreader.h"
#include "core/base/linesource.h"
#include "testsupport/casename.h"
#include "testsupport/tricklingdevice.h"

using core::LineFormat;
using core::LineSource;

namespace {

using testsupport::PrintTo;

// Every line the source gives, as "number:fields:text" ("3:LONG" for a line too long, a "!"
// after the number for a line read without its end), then "unfinished" when a line waits.
QStringList linesOf(LineSource& source) {
    // The source has to be opened before the first next(). EXPECT rather than ASSERT, because an
    // ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(source.open());
    QStringList seen;
    while (source.next()) {
        const core::TextLine& line = source.line();
        const QString number =
            QString::number(line.number()) + (line.endMissing() ? QStringLiteral("!") : QString());
        // A line over the cap is compared by its number alone; its field count and text are left
        // out of the string.
        seen << (line.isTooLong()
                     ? number + QStringLiteral(":LONG")
                     : QStringLiteral("%1:%2:%3").arg(number).arg(line.fieldCount()).arg(line.wholeLine()));
    }
    // The loop also ends when next() gives up, so the error text is checked too: a source that
    // stopped on a failure must not pass for one that reached its end.
    EXPECT_TRUE(source.errorString().isEmpty());
    if (source.unfinishedLine()) seen << QStringLiteral("unfinished");
    return seen;
}

// The source lives only for this call and reads the device to its end, so a device serves one
// call.
QStringList linesOf(QIODevice& device, const LineFormat& format) {
    LineSource source(device, format);
    return linesOf(source);
}

// The default cap of 16 is what the case table counts on: "0123456789abcdef" has 16 characters and
// is a line, one more letter makes it LONG.
LineFormat format(LineFormat::LastLine last, qsizetype maxLength = 16) {
    LineFormat f;
    // This is the word a refusal uses for the file, as in "The test file . is a folder".
    f.kind = QStringLiteral("test file");
    // Four fields are kept for reading, but the count goes on past them: "1,2,3,4,5,6" still
    // reports 6.
    f.fields = 4;
    f.maxLength = maxLength;
    f.lastLine = last;
    return f;
}

struct SourceCase {
    const char* name;
    // A byte order mark and the text after it are written as two literals, because a hex escape
    // takes every hex digit that follows: "\xBF" run together with "A1" would be read as one long
    // escape.
    QByteArray bytes;
    QStringList waits;  // a file still being written
    QStringList reads;  // a complete file
};

class LineSourceTest : public ::testing::TestWithParam<SourceCase> {};

// Whole, a byte at a time and in odd steps (a CRLF split between two reads), or already in
// memory: the same lines.
TEST_P(LineSourceTest, GivesTheSameLinesHoweverTheBytesCome) {
    const SourceCase& c = GetParam();
    for (const LineFormat::LastLine last : {LineFormat::LastLine::Waits, LineFormat::LastLine::Read}) {
        // The view does not own its bytes. They belong to the test parameter, which outlives the
        // source.
        LineSource inMemory(QByteArrayView(c.bytes), format(last));
        EXPECT_EQ(linesOf(inMemory), last == LineFormat::LastLine::Waits ? c.waits : c.reads) << "in memory";
    }
    for (const QList<qint64>& steps :
         {QList<qint64>{}, QList<qint64>{1}, QList<qint64>{1, 2, 3}, QList<qint64>{7}}) {
        // Each mode gets a device of its own, since the first run has already read the other one
        // to its end.
        testsupport::TricklingDevice waiting(c.bytes, steps);
        EXPECT_EQ(linesOf(waiting, format(LineFormat::LastLine::Waits)), c.waits) << steps.size();
        testsupport::TricklingDevice complete(c.bytes, steps);
        EXPECT_EQ(linesOf(complete, format(LineFormat::LastLine::Read)), c.reads) << steps.size();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineSourceTest,
    ::testing::Values(
        SourceCase{"LfCrlfAndCrAlone",
                   "a,b\nc\r\nd,e,f\re\r",
                   {"1:2:a,b", "2:1:c", "3:3:d,e,f", "4:1:e"},
                   {"1:2:a,b", "2:1:c", "3:3:d,e,f", "4:1:e"}},
        SourceCase{
            "CrAloneThroughout", "1\r2\r3\r", {"1:1:1", "2:1:2", "3:1:3"}, {"1:1:1", "2:1:2", "3:1:3"}},
        SourceCase{"BlankLinesCount",
                   "\n\r\n\rx\n",
                   {"1:1:", "2:1:", "3:1:", "4:1:x"},
                   {"1:1:", "2:1:", "3:1:", "4:1:x"}},
        SourceCase{"LastLineWithoutItsEnd", "a\nb,c", {"1:1:a", "unfinished"}, {"1:1:a", "2!:2:b,c"}},
        SourceCase{"CapIsALineOfItsOwn",
                   "0123456789abcdef\n0123456789abcdefg\r\nz\n",
                   {"1:1:0123456789abcdef", "2:LONG", "3:1:z"},
                   {"1:1:0123456789abcdef", "2:LONG", "3:1:z"}},
        SourceCase{"LongLastLineWithoutItsEnd",
                   "a\n0123456789abcdefghij",
                   {"1:1:a", "unfinished"},
                   {"1:1:a", "2!:LONG"}},
        SourceCase{
            "FieldsPastTheKeptOnesAreCounted", "1,2,3,4,5,6\n", {"1:6:1,2,3,4,5,6"}, {"1:6:1,2,3,4,5,6"}},
        SourceCase{"EmptyFile", QByteArray(), {}, {}},
        // A UTF-8 byte order mark at the start is passed over; anywhere else, or cut short, it is
        // text like any other.
        SourceCase{"ByteOrderMarkAtTheStart",
                   "\xEF\xBB\xBF"
                   "A1,5\n\xEF\xBB\xBF"
                   "B2\n",
                   {"1:2:A1,5", "2:1:\u00EF\u00BB\u00BFB2"},
                   {"1:2:A1,5", "2:1:\u00EF\u00BB\u00BFB2"}},
        SourceCase{"ByteOrderMarkAlone", "\xEF\xBB\xBF", {}, {}},
        SourceCase{"ByteOrderMarkCutShort", "\xEF\xBB", {"unfinished"}, {"1!:1:\u00EF\u00BB"}}),
    testsupport::CaseName());

TEST(LineSource, SplitsFieldsAndFindsTheFirstControlByte) {
    const char raw[] = "a , b\t,c\x01,d\0e,f\n";
    // The length is given because the text has a zero byte after the d; a constructor that looks
    // for the terminator would stop there. Taking one off sizeof drops only the literal's own
    // closing zero.
    QByteArray bytes(raw, sizeof raw - 1);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    LineSource source(buffer, format(LineFormat::LastLine::Waits, 64));
    ASSERT_TRUE(source.open());
    ASSERT_TRUE(source.next());
    const core::TextLine& line = source.line();
    // The fifth field is counted although the format keeps four.
    EXPECT_EQ(line.fieldCount(), 5);
    EXPECT_EQ(line.raw(1), "a ");
    // Trimming takes the blank before the b but leaves the tab behind it, so " b\t" becomes "b\t".
    EXPECT_EQ(line.trimmed(2), "b\t") << "a tab is data";
    // Field numbers start at 1. Field 4 holds a zero byte as well, but the first control byte in
    // the line is the one reported.
    EXPECT_EQ(line.controlField(), 3);
    EXPECT_EQ(line.controlByte(), 0x01);
    EXPECT_EQ(line.raw(4), QByteArrayView("d\0e", 3));
    EXPECT_TRUE(line.raw(5).isEmpty()) << "past the kept fields";
    EXPECT_FALSE(line.isBlank());
}

// Every byte but the line ends and the separator, in a short line and at the start and the
// middle of a long one (read sixteen bytes at a time): only the control bytes and the five bytes
// Windows-1252 leaves unassigned are found, in their own field.
TEST(LineSource, FindsEveryControlByteAndNoOther) {
    const QByteArrayView unassigned("\x81\x8D\x8F\x90\x9D");
    // At twenty characters the pad is longer than one sixteen-byte step, so the fields around it
    // cross from one step into the next.
    const QByteArray pad("0123456789abcdefghij");
    for (int value = 0; value < 256; ++value) {
        const char byte = static_cast<char>(value);
        // These three would end the line or split a field, and the expected field numbers would no
        // longer hold.
        if (byte == '\n' || byte == '\r' || byte == ',') continue;
        // The comparison uses the int, not the char: where char is signed, bytes from 0x80 up are
        // negative and would all count as below 0x20. Of the 253 bytes tried, 35 are expected to
        // be found: 29 below 0x20, 0x7F and the five unassigned ones.
        const bool control = (value < 0x20 && byte != '\t') || value == 0x7F || unassigned.contains(byte);
        struct Placed {
            QByteArray line;
            int field;
        };
        // The first line is 3 bytes long, shorter than one step. The other two are 44 bytes, with
        // the tested byte at offset 1 and at offset 23, so in the first and in the second sixteen
        // bytes. All stay under the cap of 64.
        const Placed placed[] = {{"x," + QByteArray(1, byte), 2},
                                 {"a" + QByteArray(1, byte) + "," + pad + "," + pad, 1},
                                 {"a," + pad + "," + QByteArray(1, byte) + pad, 3}};
        for (const Placed& p : placed) {
            // The bytes need a name of their own: the source only views them, and a temporary
            // would be gone before next() reads it.
            const QByteArray bytes = p.line + "\n";
            LineSource source(QByteArrayView(bytes), format(LineFormat::LastLine::Waits, 64));
            ASSERT_TRUE(source.open());
            ASSERT_TRUE(source.next());
            // Field 0 means that nothing was found. For the zero byte this is the only check that
            // tells the two outcomes apart, as controlByte() is 0 either way.
            EXPECT_EQ(source.line().controlField(), control ? p.field : 0) << value << " in " << p.field;
            EXPECT_EQ(source.line().controlByte(), control ? value : 0) << value << " in " << p.field;
        }
    }
}

TEST(LineSource, TabIsAControlByteWhereTheFormatSaysSo) {
    QByteArray bytes("a|b\tc\n");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    LineFormat f = format(LineFormat::LastLine::Waits, 64);
    f.separator = '|';
    // With this off, the tab in "b\tc" is reported as a control byte of field 2; with the format's
    // default it passes as data, as the tests above expect.
    f.tabIsData = false;
    LineSource source(buffer, f);
    ASSERT_TRUE(source.open());
    ASSERT_TRUE(source.next());
    EXPECT_EQ(source.line().fieldCount(), 2);
    EXPECT_EQ(source.line().controlField(), 2);
    EXPECT_EQ(source.line().controlByte(), '\t');
}

TEST(LineSource, HoldsNoMoreThanAChunkAndALineOfAHugeLine) {
    // A single line of 12 MiB, three times the 4 MiB the limit below is built on, so holding the
    // whole line would fail the test.
    QByteArray bytes(12 << 20, 'z');
    bytes += "\nshort\n";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    LineFormat f = format(LineFormat::LastLine::Waits, 64 * 1024);
    LineSource source(buffer, f);
    ASSERT_TRUE(source.open());
    ASSERT_TRUE(source.next());
    EXPECT_TRUE(source.line().isTooLong());
    // The rest of the over-long line is skipped up to its end, and the following line comes out
    // whole.
    ASSERT_TRUE(source.next());
    EXPECT_EQ(source.line().wholeLine(), QStringLiteral("short"));
    // The limit works out at 4194304 + 2 * 65536 = 4325376 bytes.
    EXPECT_LT(source.peakBufferSize(), (4 << 20) + 2 * f.maxLength);
}

// A file of known size is read in pieces no larger than what is left of it: a line of a few
// bytes does not cost a whole chunk.
TEST(LineSource, HoldsNoMoreThanASmallFile) {
    QByteArray bytes("a,b\nc,d");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    LineSource source(buffer, format(LineFormat::LastLine::Read));
    ASSERT_TRUE(source.open());
    QStringList seen;
    while (source.next()) seen << source.line().wholeLine();
    EXPECT_EQ(seen, (QStringList{"a,b", "c,d"}));
    // The file has 7 bytes, so the buffer may never have grown past 8.
    EXPECT_LE(source.peakBufferSize(), bytes.size() + 1);
}

TEST(LineSource, RefusesAFolderWithoutWaiting) {
    LineFormat f = format(LineFormat::LastLine::Read);
    f.writer = QStringLiteral("the exchange");
    // The current folder exists wherever the test runs. The message is put together from the
    // format's kind, this path and the format's writer.
    LineSource source(QStringLiteral("."), f);
    EXPECT_FALSE(source.open());
    EXPECT_EQ(source.errorString(),
              QStringLiteral(
                  "The test file . is a folder, not a file the exchange writes: it cannot be imported."));
}

// ---------------------------------------------------------------------------------- fields

struct DecimalCase {
    const char* name;
    QByteArray text;
    core::NumberBound bound;
    // The value read, or the refusal's message.
    QString expected;
};

class ReadDecimalTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(ReadDecimalTest, ReadsWithinItsColumnOrRefusesByName) {
    const DecimalCase& c = GetParam();
    core::Decimal value;
    const auto error = core::readDecimal(c.text, QStringLiteral("PRICE"), c.bound, &value);
    // On success the value is compared through toString(), which drops trailing zeros: " 16500.50
    // " comes back as "16500.5".
    EXPECT_EQ(error ? error->message() : QString::fromStdString(value.toString()), c.expected);
}

// The first two numbers are all digits and the decimals among them: 14 and 2 leave 12 whole
// digits, so the largest value is 999999999999.99. The flags allow, in order, a minus sign, zero,
// and an empty field read as 0. With zero not allowed the range starts at the smallest step of the
// column, 0.01.
constexpr core::NumberBound kPrice{14, 2, false, false, false};     // NUMBER(14,2), above zero
constexpr core::NumberBound kSigned{5, 2, true, true, false};       // NUMBER(5,2), any sign
constexpr core::NumberBound kZeroOrMore{14, 2, false, true, true};  // zero or more, empty is 0
constexpr core::NumberBound kWide{38, 4, false, true, false};       // NUMBER(38,4)

// Decimals are counted without trailing zeros: "1.2500" has two and passes, "1.005" has three and
// is refused. The whole text must be a plain number, so exponents, NaN and blanks inside are
// refused. The wide case has 26 digits, more than a double can hold, and must come back digit for
// digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadDecimalTest,
    ::testing::Values(
        DecimalCase{"Plain", " 16500.50 ", kPrice, "16500.5"},
        DecimalCase{"TrailingZerosDoNotCountAsDecimals", "1.2500", kPrice, "1.25"},
        DecimalCase{"LargestOfTheColumn", "999999999999.99", kPrice, "999999999999.99"},
        DecimalCase{"OneDigitTooMany", "1000000000000", kPrice,
                    "PRICE \"1000000000000\" is out of range (0.01 to 999999999999.99)"},
        DecimalCase{"TooManyDecimals", "1.005", kPrice, "PRICE \"1.005\" has more than 2 decimals"},
        DecimalCase{"Negative", "-1080.60", kPrice,
                    "PRICE \"-1080.60\" is out of range (0.01 to 999999999999.99)"},
        DecimalCase{"Zero", "0.00", kPrice, "PRICE \"0.00\" is out of range (0.01 to 999999999999.99)"},
        DecimalCase{"NegativeWhereASignIsAllowed", "-999.99", kSigned, "-999.99"},
        DecimalCase{"SignedOutOfRange", "1000", kSigned,
                    "PRICE \"1000\" is out of range (-999.99 to 999.99)"},
        DecimalCase{"EmptyIsZeroWhereAllowed", "  ", kZeroOrMore, "0"},
        DecimalCase{"Empty", "", kPrice, "PRICE \"\" is not a number"},
        DecimalCase{"TrailingLetters", "12abc", kPrice, "PRICE \"12abc\" is not a number"},
        DecimalCase{"Exponent", "1e300", kPrice, "PRICE \"1e300\" is not a number"},
        DecimalCase{"NaN", "NaN", kPrice, "PRICE \"NaN\" is not a number"},
        DecimalCase{"Infinity", "inf", kPrice, "PRICE \"inf\" is not a number"},
        DecimalCase{"BlankInside", "1 000", kPrice, "PRICE \"1 000\" is not a number"},
        DecimalCase{"WideColumnKeepsEveryDigit", "1234567890123456789012.0001", kWide,
                    "1234567890123456789012.0001"}),
    testsupport::CaseName());

TEST(ReadWhole, ReadsWithinItsDigitsAndLowest) {
    qint64 value = 0;
    // Ten digits at most and 1 as the lowest value; leading zeros do not change the value.
    EXPECT_FALSE(core::readWhole("0050", QStringLiteral("QTY"), 10, 1, &value));
    EXPECT_EQ(value, 50);
    struct Refused {
        QByteArray text;
        qint64 lowest;
        const char* message;
    };
    // Ten digits set the upper bound at 9999999999, so the eleven digits of 10000000000 are too
    // many. The lower bound in each message is the one the caller passed.
    for (const Refused& r : {Refused{"10.5", 1, "QTY \"10.5\" is not a whole number"},
                             Refused{"0", 1, "QTY \"0\" is out of range (1 to 9999999999)"},
                             Refused{"-100", 0, "QTY \"-100\" is out of range (0 to 9999999999)"},
                             Refused{"10000000000", -9999999999,
                                     "QTY \"10000000000\" is out of range (-9999999999 to 9999999999)"},
                             Refused{"1e20", 1, "QTY \"1e20\" is not a whole number"}}) {
        const auto error = core::readWhole(r.text, QStringLiteral("QTY"), 10, r.lowest, &value);
        ASSERT_TRUE(error) << r.message;
        EXPECT_EQ(error->message(), QLatin1String(r.message));
    }
}

TEST(CheckDate, RefusesNoDateAndDatesOutsideTheWindow) {
    const QDate first(2022, 7, 21);
    const QDate last(2022, 7, 29);
    EXPECT_FALSE(
        core::checkDate(QDate(2022, 7, 28), "28 Jul 2022", QStringLiteral("TRADEDATE"), first, last));
    // The date arrives already parsed and the text is there for the message: an invalid QDate is
    // "not a date", while a valid one outside the window, such as 1 January of year 1, gets the
    // range.
    EXPECT_EQ(core::checkDate(QDate(), "31 Jun 2022", QStringLiteral("TRADEDATE"), first, last)->message(),
              QStringLiteral("TRADEDATE \"31 Jun 2022\" is not a date"));
    EXPECT_EQ(
        core::checkDate(QDate(1, 1, 1), "01 Jan 0001", QStringLiteral("TRADEDATE"), first, last)->message(),
        QStringLiteral("TRADEDATE \"01 Jan 0001\" is out of range (21-07-2022 to 29-07-2022)"));
}

// Every reader's expiries end ten years after the file's day; a reader may set a first one.
TEST(CheckExpiry, TakesNoExpiryPastTenYearsAfterTheDay) {
    const QDate day(2022, 7, 27);
    struct Case {
        const char* name;
        QDate expiry;
        // An invalid date here means no lower bound, and the message then says "up to" instead of
        // naming a range.
        QDate first;
        const char* message;  // empty: taken
    };
    const Case cases[] = {
        {"the last day", QDate(2032, 7, 27), {}, ""},
        {"a day later", QDate(2032, 7, 28), {}, "EXPIRYDATE \"x\" is out of range (up to 27-07-2032)"},
        {"the last year there is",
         QDate(9999, 12, 31),
         {},
         "EXPIRYDATE \"x\" is out of range (up to 27-07-2032)"},
        {"long gone, without a first day", QDate(1990, 1, 1), {}, ""},
        {"before the reader's first day", QDate(2022, 7, 26), day,
         "EXPIRYDATE \"x\" is out of range (27-07-2022 to 27-07-2032)"},
        {"no date", QDate(), {}, "EXPIRYDATE \"x\" is not a date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text goes in with blanks around it and comes out in the messages as "x".
        const auto error = core::checkExpiry(c.expiry, " x ", QStringLiteral("EXPIRYDATE"), day, c.first);
        EXPECT_EQ(error ? error->message() : QString(), QLatin1String(c.message));
    }
    EXPECT_EQ(core::lastExpiry(day), QDate(2032, 7, 27));
}

// A figure a database gave is refused in the words its text would be.
TEST(CheckDecimal, RefusesAValueAsItsTextWouldBe) {
    const core::NumberBound quantity{10, 0, true, true, true};
    EXPECT_FALSE(core::checkDecimal(core::Decimal(-9999999999LL), QStringLiteral("TRN_QTY"), quantity));
    // Decimal::parse() takes the exponent form that readDecimal() refuses; the message writes the
    // value out in plain digits.
    EXPECT_EQ(
        core::checkDecimal(*core::Decimal::parse("1e15"), QStringLiteral("TRN_QTY"), quantity)->message(),
        QStringLiteral("TRN_QTY \"1000000000000000\" is out of range (-9999999999 to 9999999999)"));
    EXPECT_EQ(core::checkDecimal(*core::Decimal::parse("2.50"), QStringLiteral("TRN_QTY"), quantity)->problem,
              core::FieldProblem::TooManyDecimals);
    EXPECT_FALSE(core::checkDecimal(core::Decimal::null(), QStringLiteral("TRN_QTY"), quantity))
        << "NULL is taken as an empty field";
}

TEST(ShownField, KeepsAtMostItsLengthOfAHugeField) {
    const QByteArray huge(10 << 20, 'x');
    // The field is refused, so no value is expected and the target may be null here.
    const auto error = core::readDecimal(huge, QStringLiteral("PRICE"), kPrice, nullptr);
    ASSERT_TRUE(error);
    // The three dots count towards the length instead of being added to it.
    EXPECT_EQ(error->value.size(), core::kShownField);
    EXPECT_TRUE(error->value.endsWith(QStringLiteral("...")));
    EXPECT_EQ(core::shownField(QByteArrayView("\x80\x20"), 10), QStringLiteral("\u20AC ")) << "Windows-1252";
}

TEST(ProblemList, ListsTwentyCutLinesThenHowManyMore) {
    core::ProblemList problems;
    for (int i = 1; i <= 25; ++i)
        problems.add(QStringLiteral("Line %1: ").arg(i) + QString(500, QLatin1Char('y')));
    EXPECT_EQ(problems.count(), 25);
    const QStringList lines = problems.lines();
    // Twenty problems and one closing line make 21 entries, while count() still gives all 25.
    ASSERT_EQ(lines.size(), core::ProblemList::kListed + 1);
    for (qsizetype i = 0; i < core::ProblemList::kListed; ++i)
        EXPECT_EQ(lines[i].size(), core::ProblemList::kShownLine);
    EXPECT_TRUE(lines[19].startsWith(QStringLiteral("Line 20: ")));
    EXPECT_EQ(lines.last(), QStringLiteral("... and 5 more."));

    // With nothing left out there is no closing line.
    core::ProblemList few;
    few.add(QStringLiteral("Line 1: bad"));
    EXPECT_EQ(few.lines(), QStringList{QStringLiteral("Line 1: bad")});
}

}  // namespace
