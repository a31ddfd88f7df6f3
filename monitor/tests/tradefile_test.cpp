/*
 * Tests the path from the bytes of a trade file to trades: Reader cuts a file or device into
 * lines, Line gives the fields of the current one, TradeParser turns it into a Trade or a
 * LineError, and scan runs the whole path over bytes in memory. A Reader is opened first, then
 * next() is called until it returns false, and unfinishedLine() is asked after that. Most parser
 * cases start from the valid trade of tradeLine() and change a field or two, so a failure points
 * at that change. Dates are judged against kDay, 28 July 2022.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>

#include <sys/stat.h>

#include "monitor/tests/tradeday.h"
#include "monitor/trades/tradefile.h"
#include "testsupport/casename.h"
#include "testsupport/decimals.h"
#include "testsupport/tradeline.h"
#include "testsupport/tricklingdevice.h"

namespace monitor::tradefile {
namespace {

using testsupport::dec;
using testsupport::PrintTo;
using testsupport::TradeLine;

using monitortest::kDay;

// The lines of these tests carry a CTCL id.
TradeLine tradeLine() {
    // Returns a new builder by value, so a change chained on in one table row cannot reach
    // another. The id must stay equal to kCtcl below, which the expected values use.
    return TradeLine().ctcl("111111111111011");
}

using testsupport::TricklingDevice;

// A file of `length` bytes of 'x', then the tail, made as it is read: nothing of it is held.
class GeneratedDevice final : public QIODevice {
public:
    GeneratedDevice(qint64 length, QByteArray tail) : length_(length), tail_(std::move(tail)) {
        // The device opens itself because a Reader given a device is handed one that is already
        // open, as with the QBuffers below.
        open(QIODevice::ReadOnly);
    }
    // A sequential device offers no size and no seeking, so the length of the line cannot be
    // learned before it is read.
    bool isSequential() const override { return true; }

protected:
    // One position runs over both parts. With a length of 3 and the tail "\r\n", positions 0 to 2
    // give 'x', 3 gives tail_[0] and 4 gives tail_[1]. A call after that copies nothing and
    // returns 0, which marks the end here.
    qint64 readData(char* data, qint64 maxSize) override {
        qint64 n = 0;
        for (; n < maxSize && pos_ < length_ + tail_.size(); ++n, ++pos_)
            data[n] = pos_ < length_ ? 'x' : tail_[pos_ - length_];
        return n;
    }
    // Writing is refused with the error value that QIODevice defines for it.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 length_;
    QByteArray tail_;
    // Counts the bytes handed out so far over the filler and the tail together, and keeps its
    // value between reads.
    qint64 pos_ = 0;
};

// Every line a reader gives: its number and its first field decoded ("2:b"); a line too long as
// "2:too long".
QStringList readLines(Reader& reader, bool* unfinished = nullptr) {
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot stand in a
    // function that returns one.
    EXPECT_TRUE(reader.open()) << qPrintable(reader.errorString());
    QStringList read;
    while (reader.next())
        read << QStringLiteral("%1:%2")
                    .arg(reader.line().number())
                    .arg(reader.line().isTooLong() ? QStringLiteral("too long") : reader.line().text(1));
    // The loop ends whenever next() returns false. The empty error text shows that it ended with
    // the data and not with a failed read.
    EXPECT_EQ(reader.errorString(), QString());
    // Asked only after the loop, since the bytes behind the last line end are reached last.
    if (unfinished != nullptr) *unfinished = reader.unfinishedLine();
    return read;
}

class TradeFileTest : public ::testing::Test {
protected:
    QString write(const QByteArray& content) {
        // The name is the same on each call, so a second write in one test replaces the first
        // file. Truncate keeps a shorter content from being followed by the rest of a longer one.
        const QString path = dir_.filePath(QStringLiteral("trade.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The bytes may still sit in QFile's buffer here. The file is closed when the function
        // returns, so they are on disk before a Reader opens the path.
        file.write(content);
        return path;
    }
    // Removes the folder and the files in it when the test's fixture is destroyed.
    QTemporaryDir dir_;
};

struct LineEndCase {
    const char* name;
    QByteArray content;
    // The expected lines in the form readLines gives them. An empty line appears as "3:", because
    // it is counted like any other.
    QStringList lines;
    bool unfinished;
};

// Joins the temporary folder of TradeFileTest with gtest's parameter interface, so a case can be
// written to a real file.
class TradeFileLineEndTest : public TradeFileTest, public ::testing::WithParamInterface<LineEndCase> {};

// A line ends with LF, CRLF or CR alone; bytes after the last line end are a line the terminal
// has not finished: not read, only told. The same whether the file is read at once or a few
// bytes at a time (a CRLF cut between two reads is one line end).
TEST_P(TradeFileLineEndTest, OnlyCompleteLinesAreRead) {
    const LineEndCase& c = GetParam();
    Reader fromFile(write(c.content));
    bool unfinished = false;
    EXPECT_EQ(readLines(fromFile, &unfinished), c.lines);
    EXPECT_EQ(unfinished, c.unfinished);

    // The same content a second time, in small pieces, so that a line end or a field can fall
    // across two reads.
    TricklingDevice trickle(c.content);
    Reader fromTrickle(trickle);
    EXPECT_EQ(readLines(fromTrickle, &unfinished), c.lines) << "read a few bytes at a time";
    EXPECT_EQ(unfinished, c.unfinished);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TradeFileLineEndTest,
    ::testing::Values(LineEndCase{"CrLf", "a\r\nb\r\n\r\nc\r\n", {"1:a", "2:b", "3:", "4:c"}, false},
                      LineEndCase{"Lf", "a\nb\n\nc\n", {"1:a", "2:b", "3:", "4:c"}, false},
                      LineEndCase{"CrAlone", "a\rb\r\rc\r", {"1:a", "2:b", "3:", "4:c"}, false},
                      LineEndCase{"Mixed", "a\r\nb\n\rc\r", {"1:a", "2:b", "3:", "4:c"}, false},
                      LineEndCase{"LastLineUnfinished", "a\r\nb\r\nc,11,FUT", {"1:a", "2:b"}, true},
                      LineEndCase{"CrBeforeItsLfIsWritten", "a\r\nb\r", {"1:a", "2:b"}, false},
                      LineEndCase{"OnlyAnUnfinishedLine", "5000001,11,FUTI", {}, true},
                      LineEndCase{"Empty", "", {}, false}),
    testsupport::CaseName());

// Lines of any bytes, split as plainly as can be: each line's text, fields and first control
// character agree with what the reader finds, however the bytes fall into its blocks.
TEST_F(TradeFileTest, ReaderAgreesWithAPlainSplit) {
    // A fixed seed gives the same contents on each run, so a failing round can be repeated.
    QRandomGenerator random(28072022);
    const QByteArray alphabet = QByteArray("0123456789ABCXYZ:- .,,,,\t\x01\x00\x7f\x80\x9d\xe9\xff", 29);
    for (int round = 0; round < 300; ++round) {
        QByteArray content;
        const int lines = random.bounded(8);
        for (int i = 0; i < lines; ++i) {
            // The length may be 0, so empty lines occur too. An empty line ended by LF after a
            // line ended by CR makes a CRLF, which both the split below and the reader must take
            // as one line end.
            const int length = random.bounded(300);
            for (int k = 0; k < length; ++k)
                content += alphabet[static_cast<qsizetype>(random.bounded(alphabet.size()))];
            content += QList<QByteArray>{"\r\n", "\n", "\r"}[random.bounded(3)];
        }
        if (random.bounded(2) == 0) content += "5000001,11";  // not finished yet

        // An independent split of the same bytes, written as fields|control field|text so that one
        // comparison covers what the reader reports of a line. The trailing piece without a line
        // end is never added.
        QStringList expected;
        qsizetype start = 0;
        for (qsizetype i = 0; i < content.size(); ++i) {
            if (content[i] != '\n' && content[i] != '\r') continue;
            const QByteArray line = content.mid(start, i - start);
            // Holds the number of the field with the first control character, counted from 1, or 0
            // for none. In "12,A\x01" one comma stands before the control byte, so the result is
            // 2. The loop stops at the first hit, and a tab does not count as one.
            int control = 0;
            for (qsizetype k = 0; k < line.size() && control == 0; ++k) {
                const auto c = static_cast<unsigned char>(line[k]);
                // 0x9D is one of the bytes Windows-1252 leaves unassigned.
                if ((c < 0x20 && c != '\t') || c == 0x7F || c == 0x9D)
                    control = static_cast<int>(line.left(k).count(',')) + 1;
            }
            expected << QStringLiteral("%1|%2|%3").arg(line.count(',') + 1).arg(control).arg(decode(line));
            // Steps over the LF of a CRLF. Without this it would be taken for the end of an extra
            // empty line.
            if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
            start = i + 1;
        }

        // QBuffer works on the array it is pointed to and keeps no copy, so content has to stay
        // unchanged while the reader is in use.
        QBuffer device(&content);
        device.open(QIODevice::ReadOnly);
        Reader reader(device);
        ASSERT_TRUE(reader.open());
        QStringList read;
        while (reader.next())
            read << QStringLiteral("%1|%2|%3")
                        .arg(reader.line().fieldCount())
                        .arg(reader.line().controlField())
                        .arg(reader.line().wholeLine());
        // Stops at the first round that differs, because later rounds would only repeat the
        // failure.
        ASSERT_EQ(read, expected) << "round " << round;
        // After the split, start lies just behind the last line end. Bytes from there on are the
        // unfinished line; if start equals the size there is none.
        EXPECT_EQ(reader.unfinishedLine(), start < content.size());
    }
}

TEST_F(TradeFileTest, LongFileIsReadAcrossItsBuffer) {
    // More than one read buffer, with a line cut by the buffer's end.
    QByteArray content;
    const QByteArray line = tradeLine().text() + "\r\n";
    while (content.size() < (9 << 20)) content += line;
    // A short last line shows that the reader reaches the end and does not stop at a buffer
    // boundary.
    content += "last\r\n";
    Reader reader(write(content));
    ASSERT_TRUE(reader.open());
    qint64 trades = 0;
    QString lastField;
    while (reader.next()) {
        // The field count keeps the one-field last line out. The trade number is checked as well,
        // so a line joined wrongly across two buffers is not counted.
        if (reader.line().fieldCount() == kFieldCount &&
            reader.line().text(TRADENO) == QLatin1String("5000001"))
            ++trades;
        lastField = reader.line().text(1);
    }
    // Whole-number division gives the count of trade lines: the 6 bytes of "last\r\n" are shorter
    // than one trade line and fall away as the remainder.
    EXPECT_EQ(trades, content.size() / line.size());
    EXPECT_EQ(lastField, QStringLiteral("last"));
    EXPECT_FALSE(reader.unfinishedLine());
}

// A line longer than the cap is one bad line; the reader goes on with the next line. A line of
// exactly the cap is read.
TEST_F(TradeFileTest, LineOverTheCapIsReadPast) {
    const QByteArray atCap(kMaxLineLength, 'y');
    const QByteArray overCap(kMaxLineLength + 1, 'z');
    // The end of a skipped line has to be found for each kind of line end, so the test runs once
    // for each of them.
    for (const char* end : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(QByteArray(end).toPercentEncoding().constData());
        const QByteArray content = "a" + QByteArray(end) + overCap + end + "b" + end + atCap + end;
        Reader reader(write(content));
        EXPECT_EQ(readLines(reader), QStringList({"1:a", "2:too long", "3:b",
                                                  QStringLiteral("4:") + QString::fromLatin1(atCap)}));
    }
}

// A huge line is read past without being held: the reader holds one read chunk and at most one
// line of the cap, however long the line.
TEST_F(TradeFileTest, HugeLineIsNotHeld) {
    // 48 MiB, far above the limit checked below, so a reader that kept the line would fail the
    // test.
    const qint64 huge = qint64(48) << 20;
    GeneratedDevice device(huge, "\r\n" + tradeLine().text() + "\r\n");
    Reader reader(device);
    // Starts as true so that the check for false proves it was set by the reading.
    bool unfinished = true;
    EXPECT_EQ(readLines(reader, &unfinished), QStringList({"1:too long", "2:5000001"}));
    EXPECT_FALSE(unfinished);
    // The limit is 4 MiB plus twice the line cap. It is taken from the peak over the whole read,
    // so a buffer that grew and shrank again would still show.
    EXPECT_LT(reader.peakBufferSize(), (4 << 20) + 2 * kMaxLineLength);

    // The same length with no line end at all. Since more could still be written to it, the reader
    // must report it as unfinished and give no "too long" line.
    GeneratedDevice unterminated(huge, QByteArray());
    Reader tail(unterminated);
    EXPECT_EQ(readLines(tail, &unfinished), QStringList()) << "not finished yet: not a bad line either";
    EXPECT_TRUE(unfinished);
    EXPECT_LT(tail.peakBufferSize(), (4 << 20) + 2 * kMaxLineLength);
}

TEST_F(TradeFileTest, MissingFileCannotBeOpened) {
    Reader reader(dir_.filePath(QStringLiteral("absent.txt")));
    EXPECT_FALSE(reader.open());
    // The error must name the file, so that the user can see which path failed.
    EXPECT_TRUE(reader.errorString().contains(QStringLiteral("absent.txt")));
}

// A pipe named as the trade file would hold the import until something writes into it; a folder
// or a device is no trade file either. Refused at once, with what the path is.
TEST_F(TradeFileTest, OnlyARegularFileIsOpened) {
    const QString fifo = dir_.filePath(QStringLiteral("trade.fifo"));
    // Asserted, because without the pipe the case would only meet a missing file. The mode gives
    // the owner read and write access, so a refusal is not a matter of rights.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        const char* what;
    } cases[] = {
        {fifo, "is a pipe"}, {dir_.path(), "is a folder"}, {QStringLiteral("/dev/zero"), "is a device"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.path));
        Reader reader(c.path);
        EXPECT_FALSE(reader.open());
        EXPECT_TRUE(reader.errorString().contains(QString::fromLatin1(c.what)))
            << qPrintable(reader.errorString());
        // The path has to be in the text next to the reason.
        EXPECT_TRUE(reader.errorString().contains(c.path));
    }
}

TEST(TradeLine, SplitsAtEveryCommaAndKeepsQuotesAsData) {
    // Five commas make six fields: " 12 ", a quote with A, B with a quote, " x\t ", an empty one,
    // and three bytes above 0x7F followed by an apostrophe. The comma between the quotes splits
    // like the others.
    QByteArray content(" 12 ,\"A,B\", x\t ,,\xe9\x80\x92'\n");
    QBuffer device(&content);
    device.open(QIODevice::ReadOnly);
    Reader reader(device);
    ASSERT_TRUE(reader.open());
    ASSERT_TRUE(reader.next());
    const Line& line = reader.line();
    EXPECT_EQ(line.fieldCount(), 6);
    // raw() gives the bytes as they stand in the file, blanks included; text() of the same field
    // is trimmed and decoded.
    EXPECT_EQ(line.raw(1), " 12 ");
    EXPECT_EQ(line.text(1), QStringLiteral("12"));
    EXPECT_EQ(line.text(2), QStringLiteral("\"A"));
    EXPECT_EQ(line.text(3), QStringLiteral("B\""));
    EXPECT_EQ(line.text(4), QStringLiteral("x\t")) << "only blanks are trimmed";
    EXPECT_EQ(line.text(5), QString());
    EXPECT_EQ(line.text(6), QString::fromUtf8("\xc3\xa9\xe2\x82\xac\xe2\x80\x99'")) << "Windows-1252";
    // A field number past the end gives an empty view, so a caller can ask for an optional last
    // field without checking the count first.
    EXPECT_EQ(line.raw(7), QByteArrayView()) << "beyond the last field";
    EXPECT_EQ(line.controlField(), 0) << "a tab is data";
    EXPECT_FALSE(line.isBlank());
}

TEST(TradeDecode, WindowsCodePage) {
    // The expected characters are written as UTF-8. Bytes from 0x80 to 0x9F are where Windows-1252
    // differs from Latin-1: 0x80 becomes the euro sign, while 0xA0 and 0xFF keep their value as
    // code points.
    EXPECT_EQ(decode("\x80\x8a\x96\x9f\xa0\xff"),
              QString::fromUtf8("\xe2\x82\xac\xc5\xa0\xe2\x80\x93\xc5\xb8\xc2\xa0\xc3\xbf"));
    EXPECT_EQ(decode("\x81"), QString(QChar(0x81))) << "an open code keeps its value";
}

// ---------------------------------------------------------------------------- trades

Trade readOne(const QByteArray& text, std::optional<LineError>* error = nullptr) {
    // A copy with a line end added: the reader gives complete lines only, and QBuffer needs an
    // array it can point to.
    QByteArray content = text + "\r\n";
    QBuffer device(&content);
    device.open(QIODevice::ReadOnly);
    Reader reader(device);
    EXPECT_TRUE(reader.open());
    EXPECT_TRUE(reader.next());
    // The parser is made for kDay, so the date limits in the expected messages follow from that
    // day.
    TradeParser parser(kDay);
    Trade trade;
    const std::optional<LineError> problem = parser.read(reader.line(), &trade);
    // A caller that passes error wants to look at the problem itself and should not use the
    // returned trade. Without it the line is expected to be valid, and a problem fails the test
    // with its message.
    if (error != nullptr)
        *error = problem;
    else
        EXPECT_FALSE(problem) << qPrintable(problem->message());
    return trade;
}

TEST(TradeRead, FieldsOfALine) {
    TradeLine line = tradeLine();
    line.tradeNo(" 0005000001 ");
    line.symbol(" NIFTY ");
    line.userId(" 20011 ");
    line.client(" CL001 ");
    // "28 Jul 2022 " takes 12 characters, so the time starts at the 13th. The two blanks behind it
    // must not end up in the result.
    line.tradeTime("28 Jul 2022 09:15:02  ");
    const Trade t = readOne(line.text());
    EXPECT_EQ(t.tradeNo, QStringLiteral("0005000001")) << "trimmed, leading zeros kept";
    EXPECT_EQ(t.status, QStringLiteral("11"));
    EXPECT_EQ(t.instrumentType, QStringLiteral("FUTIDX"));
    EXPECT_EQ(t.symbol, QStringLiteral("NIFTY"));
    EXPECT_EQ(t.expiry, QDate(2022, 7, 28));
    EXPECT_EQ(t.userId, QStringLiteral("20011"));
    EXPECT_EQ(t.quantity, 50);
    EXPECT_TRUE(testsupport::sameFigure(t.tradePrice, dec("16500.25")));
    EXPECT_TRUE(testsupport::sameFigure(t.strikePrice, dec("0")));
    EXPECT_EQ(t.clientCode, QStringLiteral("CL001"));
    // Kept as text: as a number it would lose its leading zero.
    EXPECT_EQ(t.tmid, QStringLiteral("08756"));
    EXPECT_EQ(t.tradeDate, QDate(2022, 7, 28));
    EXPECT_EQ(t.tradeTime, QStringLiteral("09:15:02")) << "TRADETIME from its 13th character";
    EXPECT_EQ(t.orderNo, QStringLiteral("1100000000000001"));
    EXPECT_EQ(t.ctclId, QStringLiteral("111111111111011"));
    // Made of the instrument type, the symbol and the expiry. The symbol goes in trimmed, although
    // the line has blanks around it.
    EXPECT_EQ(t.contractName, QStringLiteral("FUTIDXNIFTY28JUL2022"));
}

struct ValueCase {
    const char* name;
    TradeLine line;
    // Signed: positive for a buy and negative for a sale, whereas the file holds a plain quantity
    // and a separate indicator.
    qint64 quantity;
    const char* optionType;
    const char* strike;
    const char* price;
    const char* ctcl;
    const char* contract;
};

class TradeValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(TradeValueTest, ReadsAsTheImportWritesIt) {
    const ValueCase& c = GetParam();
    // No error pointer is passed, so a case that is rejected fails inside readOne.
    const Trade t = readOne(c.line.text());
    EXPECT_EQ(t.quantity, c.quantity);
    EXPECT_EQ(t.optionType, QString::fromLatin1(c.optionType));
    EXPECT_TRUE(testsupport::sameFigure(t.strikePrice, dec(c.strike)));
    EXPECT_TRUE(testsupport::sameFigure(t.tradePrice, dec(c.price)));
    EXPECT_EQ(t.ctclId, QString::fromLatin1(c.ctcl));
    EXPECT_EQ(t.contractName, QString::fromLatin1(c.contract));
}

const char* const kCtcl = "111111111111011";
const char* const kFuture = "FUTIDXNIFTY28JUL2022";

// An indicator of "2", "3" or nothing turns 50 into -50. The largest quantity times 100 is
// 999999999900, just inside the limit for a trade's value, so it is paired with that price.
// "120.0500" passes because its last two zeros do not count as decimals. The dates of 21 and 29
// July are the first and last trade days accepted for kDay, and 28JUL2032 is the last expiry. The
// option's contract name carries neither strike nor option type.
INSTANTIATE_TEST_SUITE_P(
    Cases, TradeValueTest,
    ::testing::Values(
        ValueCase{"Buy", tradeLine(), 50, "XX", "0", "16500.25", kCtcl, kFuture},
        ValueCase{"Sell", tradeLine().buySell("2"), -50, "XX", "0", "16500.25", kCtcl, kFuture},
        ValueCase{"OtherIndicatorSells", tradeLine().buySell("3"), -50, "XX", "0", "16500.25", kCtcl,
                  kFuture},
        ValueCase{"EmptyIndicatorSells", tradeLine().buySell(""), -50, "XX", "0", "16500.25", kCtcl, kFuture},
        ValueCase{"WholeQuantityWithDecimals", tradeLine().qty("75.00"), 75, "XX", "0", "16500.25", kCtcl,
                  kFuture},
        // The largest of each, at a price or quantity that keeps the trade's value in range.
        ValueCase{"LargestQuantity", tradeLine().qty("9999999999").price("100"), 9999999999, "XX", "0", "100",
                  kCtcl, kFuture},
        ValueCase{"EmptyOptionTypeIsFX", tradeLine().optionType(""), 50, "FX", "0", "16500.25", kCtcl,
                  kFuture},
        ValueCase{"Option", tradeLine().instrument("OPTIDX").strike(" 16500.50 ").optionType("CE"), 50, "CE",
                  "16500.5", "16500.25", kCtcl, "OPTIDXNIFTY28JUL2022"},
        ValueCase{"EmptyStrikeIsZero", tradeLine().strike("  "), 50, "XX", "0", "16500.25", kCtcl, kFuture},
        ValueCase{"LargestPriceIsExact", tradeLine().qty("1").price("999999999999.99"), 1, "XX", "0",
                  "999999999999.99", kCtcl, kFuture},
        ValueCase{"SmallestPrice", tradeLine().price("+.01"), 50, "XX", "0", "0.01", kCtcl, kFuture},
        ValueCase{"TrailingZerosAreNoDecimals", tradeLine().price("120.0500"), 50, "XX", "0", "120.05", kCtcl,
                  kFuture},
        ValueCase{"CtclZeroIsNone", tradeLine().ctcl("0"), 50, "XX", "0", "16500.25", "", kFuture},
        ValueCase{"CtclEmpty", tradeLine().ctcl(" "), 50, "XX", "0", "16500.25", "", kFuture},
        ValueCase{"ExpiryWithBlanks", tradeLine().expiry("28 Jul 2022"), 50, "XX", "0", "16500.25", kCtcl,
                  kFuture},
        ValueCase{"ExpiryWithDashes", tradeLine().expiry("28-Jul-2022"), 50, "XX", "0", "16500.25", kCtcl,
                  kFuture},
        ValueCase{"ExpiryCompact", tradeLine().expiry("28JUL2022"), 50, "XX", "0", "16500.25", kCtcl,
                  kFuture},
        ValueCase{"TradeOfTheDayAfter", tradeLine().tradeDate("29 Jul 2022 00:10:00"), 50, "XX", "0",
                  "16500.25", kCtcl, kFuture},
        ValueCase{"TradeOfAWeekBefore", tradeLine().tradeDate("21 Jul 2022 09:15:00"), 50, "XX", "0",
                  "16500.25", kCtcl, kFuture},
        ValueCase{"LongDatedExpiry", tradeLine().expiry("28JUL2032"), 50, "XX", "0", "16500.25", kCtcl,
                  "FUTIDXNIFTY28JUL2032"}),
    testsupport::CaseName());

TEST(TradeRead, CtclIdAndTheFieldsBeforeItMayBeMissing) {
    QByteArray text = tradeLine().text();
    for (const int fields : {26, 25, 24}) {
        SCOPED_TRACE(fields);
        // Cuts one field more on each pass, so the 27 fields become 26, 25 and then 24, the fewest
        // a trade may have.
        text.truncate(text.lastIndexOf(','));
        const Trade t = readOne(text);
        EXPECT_EQ(t.ctclId, QString());
        // The order number lies within the first 24 fields and must survive the cuts.
        EXPECT_EQ(t.orderNo, QStringLiteral("1100000000000001"));
    }
}

struct ProblemCase {
    const char* name;
    // A byte array and not a plain string, because one case holds a NUL. That value is given its
    // length of 9 (four digits, the NUL, four digits), as the literal would otherwise end at the
    // NUL. Other literals are split after a hex escape so that the digits behind it are not read
    // as part of it.
    QByteArray line;
    LineProblem problem;
    QByteArray message;
};

class TradeProblemTest : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(TradeProblemTest, LineIsNotATrade) {
    const ProblemCase& c = GetParam();
    std::optional<LineError> error;
    readOne(c.line, &error);
    // Asserted first, since the checks below look inside the optional.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->problem, c.problem);
    // readOne feeds a single line, so its number is 1 in each case.
    EXPECT_EQ(error->line, 1);
    EXPECT_EQ(error->message(), QString::fromUtf8(c.message));
}

// The line with a field cut before its last four fields (23 fields), and with one comma too
// many inside it (28 fields).
QByteArray withFields(int fields) {
    QByteArray text = tradeLine().text();
    // The extra comma behind the symbol shifts the later fields by one. Any count above
    // kFieldCount gives the same 28 fields, whatever number was asked for.
    if (fields > kFieldCount) return text.replace(",NIFTY,", ",NIFTY,,");
    while (text.count(',') + 1 > fields) text.truncate(text.lastIndexOf(','));
    return text;
}

// This is 2^53 + 1, the first whole number a double cannot hold: it would be rounded to ...992.
// The messages must show the last digit as written, which proves the value was not passed through
// a double.
const QByteArray kQuantityDigits = "9007199254740993";

// The form is checked before the range: "NaN", "inf" and "1e300" are not numbers here, while 1
// followed by 300 zeros is a number out of range. A long value is shown as 117 characters and
// three dots. The largest quantity at 100.01 comes to 1000099999899.99 and exceeds the limit that
// it meets at 100. For dates, 20 and 30 July lie one day outside the accepted span, and 29JUL2032
// one day past ten years. A column the import does not use is named by its number.
INSTANTIATE_TEST_SUITE_P(
    Cases, TradeProblemTest,
    ::testing::Values(
        ProblemCase{"EmptyTradeNumber", tradeLine().tradeNo(" ").text(), LineProblem::NotANumber,
                    "Line 1: TRADENO \"\" is not a number"},
        ProblemCase{"QuoteInTradeNumber", tradeLine().tradeNo("50'01").text(), LineProblem::NotANumber,
                    "Line 1: TRADENO \"50'01\" is not a number"},
        ProblemCase{"TradeNumberWithLetters", tradeLine().tradeNo("12abc").text(), LineProblem::NotANumber,
                    "Line 1: TRADENO \"12abc\" is not a number"},
        ProblemCase{"OrderNumber", tradeLine().orderNo("11A").text(), LineProblem::NotANumber,
                    "Line 1: ORDERNO \"11A\" is not a number"},
        ProblemCase{"EmptyPrice", tradeLine().price("").text(), LineProblem::NotANumber,
                    "Line 1: TRADEPRICE \"\" is not a number"},
        ProblemCase{"PriceText", tradeLine().price("N/A").text(), LineProblem::NotANumber,
                    "Line 1: TRADEPRICE \"N/A\" is not a number"},
        ProblemCase{"PriceNaN", tradeLine().price("NaN").text(), LineProblem::NotANumber,
                    "Line 1: TRADEPRICE \"NaN\" is not a number"},
        ProblemCase{"PriceInfinite", tradeLine().price("inf").text(), LineProblem::NotANumber,
                    "Line 1: TRADEPRICE \"inf\" is not a number"},
        ProblemCase{"PriceWithExponent", tradeLine().price("1e300").text(), LineProblem::NotANumber,
                    "Line 1: TRADEPRICE \"1e300\" is not a number"},
        ProblemCase{"PriceWithBlankInside", tradeLine().price("16 500").text(), LineProblem::NotANumber,
                    "Line 1: TRADEPRICE \"16 500\" is not a number"},
        // A value is shown by its first 117 characters at most.
        ProblemCase{"PriceTooLarge", tradeLine().price("1" + QByteArray(300, '0')).text(),
                    LineProblem::OutOfRange,
                    "Line 1: TRADEPRICE \"1" + QByteArray(116, '0') +
                        "...\" is out of range (0.01 to 999999999999.99)"},
        ProblemCase{"PriceOneAboveTheLargest", tradeLine().price("1000000000000").text(),
                    LineProblem::OutOfRange,
                    "Line 1: TRADEPRICE \"1000000000000\" is out of range (0.01 to 999999999999.99)"},
        ProblemCase{"PriceZero", tradeLine().price("0.00").text(), LineProblem::OutOfRange,
                    "Line 1: TRADEPRICE \"0.00\" is out of range (0.01 to 999999999999.99)"},
        ProblemCase{"PriceNegative", tradeLine().price("-16500").text(), LineProblem::OutOfRange,
                    "Line 1: TRADEPRICE \"-16500\" is out of range (0.01 to 999999999999.99)"},
        ProblemCase{"PriceNotExactInADouble", tradeLine().price(kQuantityDigits).text(),
                    LineProblem::OutOfRange,
                    "Line 1: TRADEPRICE \"9007199254740993\" is out of range (0.01 to 999999999999.99)"},
        ProblemCase{"PriceWithThreeDecimals", tradeLine().price("16500.255").text(),
                    LineProblem::TooManyDecimals,
                    "Line 1: TRADEPRICE \"16500.255\" has more than 2 decimals"},
        ProblemCase{"StrikeText", tradeLine().strike("abc").text(), LineProblem::NotANumber,
                    "Line 1: STRIKEPRICE \"abc\" is not a number"},
        ProblemCase{"StrikeNegative", tradeLine().strike("-100").text(), LineProblem::OutOfRange,
                    "Line 1: STRIKEPRICE \"-100\" is out of range (0 to 999999999999.99)"},
        ProblemCase{"StrikeTooLarge", tradeLine().strike("6" + QByteArray(301, '0')).text(),
                    LineProblem::OutOfRange,
                    "Line 1: STRIKEPRICE \"6" + QByteArray(116, '0') +
                        "...\" is out of range (0 to 999999999999.99)"},
        ProblemCase{"FractionalQuantity", tradeLine().qty("7.5").text(), LineProblem::NotAWholeNumber,
                    "Line 1: QTY \"7.5\" is not a whole number"},
        ProblemCase{"EmptyQuantity", tradeLine().qty("").text(), LineProblem::NotAWholeNumber,
                    "Line 1: QTY \"\" is not a whole number"},
        ProblemCase{"QuantityWithLetters", tradeLine().qty("12abc").text(), LineProblem::NotAWholeNumber,
                    "Line 1: QTY \"12abc\" is not a whole number"},
        ProblemCase{"NegativeQuantitySold", tradeLine().qty("-50").buySell("2").text(),
                    LineProblem::OutOfRange, "Line 1: QTY \"-50\" is out of range (1 to 9999999999)"},
        ProblemCase{"ZeroQuantity", tradeLine().qty("0").text(), LineProblem::OutOfRange,
                    "Line 1: QTY \"0\" is out of range (1 to 9999999999)"},
        ProblemCase{"QuantityBeyondADouble", tradeLine().qty(kQuantityDigits).text(), LineProblem::OutOfRange,
                    "Line 1: QTY \"9007199254740993\" is out of range (1 to 9999999999)"},
        ProblemCase{"QuantityOneAboveTheLargest", tradeLine().qty("10000000000").text(),
                    LineProblem::OutOfRange, "Line 1: QTY \"10000000000\" is out of range (1 to 9999999999)"},
        // Each is in range, but their product would not fit a client's margin figures.
        ProblemCase{
            "TradeValueTooLarge", tradeLine().qty("9999999999").price("100.01").text(),
            LineProblem::OutOfRange,
            "Line 1: QTY x TRADEPRICE \"9999999999 x 100.01\" is out of range (up to 999999999999.99)"},
        ProblemCase{"TradeDate", tradeLine().tradeDate("28/13/2022 09:15:01").text(), LineProblem::NotADate,
                    "Line 1: TRADEDATE \"28/13/2022\" is not a date"},
        ProblemCase{"TradeDateOfYearOne", tradeLine().tradeDate("01 Jan 0001 09:15:01").text(),
                    LineProblem::OutOfRange,
                    "Line 1: TRADEDATE \"01 Jan 0001\" is out of range (21-07-2022 to 29-07-2022)"},
        ProblemCase{"TradeDateEightDaysBefore", tradeLine().tradeDate("20 Jul 2022 09:15:01").text(),
                    LineProblem::OutOfRange,
                    "Line 1: TRADEDATE \"20 Jul 2022\" is out of range (21-07-2022 to 29-07-2022)"},
        ProblemCase{"TradeDateTwoDaysAfter", tradeLine().tradeDate("30 Jul 2022 09:15:01").text(),
                    LineProblem::OutOfRange,
                    "Line 1: TRADEDATE \"30 Jul 2022\" is out of range (21-07-2022 to 29-07-2022)"},
        ProblemCase{"Expiry", tradeLine().expiry("31FEB2022").text(), LineProblem::NotADate,
                    "Line 1: EXPIRYDATE \"31FEB2022\" is not a date"},
        ProblemCase{"ExpiryIn1900", tradeLine().expiry("28JUL1900").text(), LineProblem::OutOfRange,
                    "Line 1: EXPIRYDATE \"28JUL1900\" is out of range (01-01-2021 to 28-07-2032)"},
        ProblemCase{"ExpiryElevenYearsAhead", tradeLine().expiry("29JUL2032").text(), LineProblem::OutOfRange,
                    "Line 1: EXPIRYDATE \"29JUL2032\" is out of range (01-01-2021 to 28-07-2032)"},
        ProblemCase{"NulInAField",
                    tradeLine()
                        .orderNo(QByteArray("1200\0"
                                            "0000",
                                            9))
                        .text(),
                    LineProblem::ControlCharacter, "Line 1: ORDERNO holds a control character (0x00)"},
        ProblemCase{"ControlInAnUnusedField", tradeLine().text().replace(",,,,", ",\x1b,,,"),
                    LineProblem::ControlCharacter, "Line 1: field 8 holds a control character (0x1b)"},
        ProblemCase{"Delete",
                    tradeLine()
                        .client("CL\x7f"
                                "01")
                        .text(),
                    LineProblem::ControlCharacter, "Line 1: CLIENTCODE holds a control character (0x7f)"},
        ProblemCase{"ByteTheCodePageLeavesUnassigned",
                    tradeLine()
                        .client("CL\x8d"
                                "01")
                        .text(),
                    LineProblem::ControlCharacter, "Line 1: CLIENTCODE holds a control character (0x8d)"},
        ProblemCase{"FewerThan24Fields", withFields(23), LineProblem::TooFewFields,
                    "Line 1: fewer than 24 fields"},
        ProblemCase{"CommaTooManyInTheMiddle", withFields(28), LineProblem::TooManyFields,
                    "Line 1: 28 fields, more than 27"}),
    testsupport::CaseName());

// ---------------------------------------------------------------------------- the whole file

// The reading path over bytes in memory, as a fuzz target calls it.
TEST(TradeScan, EveryCompleteLineIsATradeABlankOrRejected) {
    // Five pieces: a trade ended by CR, a line of two blanks, a trade with a negative quantity,
    // trade 2, and trade 3 without a line end. The first four are complete lines: two trades, one
    // blank and one rejected.
    const QByteArray content = tradeLine().text() + "\r" + "  \r\n" + tradeLine().qty("-5").text() + "\n" +
                               tradeLine().tradeNo("2").text() + "\r\n" + tradeLine().tradeNo("3").text();
    const ScanResult result = scan(content, kDay);
    EXPECT_EQ(result.lines, 4);
    EXPECT_EQ(result.blank, 1);
    EXPECT_EQ(result.trades, 2);
    ASSERT_EQ(result.rejected.size(), 1);
    // The blank line is counted in the numbering, so the rejected line is number 3, as an editor
    // would show it.
    EXPECT_EQ(result.rejected[0].message(),
              QStringLiteral("Line 3: QTY \"-5\" is out of range (1 to 9999999999)"));
    EXPECT_TRUE(result.unfinished) << "trade 3 has no line end yet";
}

// Whatever the bytes, every complete line is counted once, and nothing a line holds is echoed
// whole.
TEST(TradeScan, AnyBytesAreAccepted) {
    // Seeded with a fixed number so that a failing input comes back on the next run.
    QRandomGenerator random(20220728);
    const QByteArray good = tradeLine().text() + "\r\n";
    for (int round = 0; round < 200; ++round) {
        QByteArray content;
        const int pieces = 1 + random.bounded(20);
        for (int i = 0; i < pieces; ++i) {
            // About one piece in three is a valid trade line, so that good lines stand between the
            // noise. After noise without a line end it is joined to that noise and need not be a
            // trade any more.
            if (random.bounded(3) == 0) {
                content += good;
                continue;
            }
            // Up to 399 bytes, left unset here because the loop below gives each of them a random
            // value, NUL included.
            QByteArray noise(random.bounded(400), Qt::Uninitialized);
            for (char& c : noise) c = static_cast<char>(random.bounded(256));
            // Commas and line ends often enough to make lines of every shape.
            for (int k = 0; k < noise.size(); k += 1 + random.bounded(12))
                noise[k] = ",\r\n,"[random.bounded(4)];
            content += noise;
        }
        const ScanResult result = scan(content, kDay);
        // The numbers of trades and bad lines are not known in advance, only that they add up: a
        // complete line falls into exactly one of the three groups. An unfinished tail is in none
        // of them and not in lines either.
        EXPECT_EQ(result.lines, result.blank + result.trades + result.rejected.size());
        // Noise can make very long fields, so a message must carry no more of a value than
        // kShownValue allows.
        for (const LineError& error : result.rejected) EXPECT_LE(error.value.size(), LineError::kShownValue);
    }
}

}  // namespace
}  // namespace monitor::tradefile
