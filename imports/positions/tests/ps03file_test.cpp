/*
 * Checks the reader of the exchange position file without a window or a database. Test lines are
 * built as text from ps03test::Line, put in a memory buffer and read either one at a time through
 * forEachLine or as a whole through readFile. Both report a fault as a text and success as an
 * empty string, so the tests compare complete error messages. The cases cover the values derived
 * from good lines, the refusal of faulty ones, and the handling of blank lines and line ends.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "core/base/progress.h"
#include "imports/positions/ps03file.h"
#include "imports/positions/tests/ps03testdata.h"
#include "testsupport/qstringprinter.h"

namespace ps03 = positions::ps03;
using ps03test::Line;

namespace {

// The date the file is imported for.
const QDate kWindowDate(2022, 7, 27);

// The short form drops trailing zeros, so a difference of 199.90 is compared as "199.9".
std::string text(const core::Decimal& value) {
    return value.toShortString();
}

// The line read as line `lineNo` of a file (blank lines before it): the error, empty when read.
QString readLine(const QString& text, qint64 lineNo, ps03::PositionLine& out) {
    QByteArray data = QByteArray(lineNo - 1, '\n') + text.toLatin1();
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) return QStringLiteral("no buffer");
    // The callback copies the line out and returns true to go on. When the line is refused the
    // callback has not run for it, and `out` keeps its default values.
    return ps03::forEachLine(buffer, kWindowDate, [&](const ps03::PositionLine& line) {
        out = line;
        return true;
    });
}

// Taken by value because QBuffer works on a pointer to a modifiable array, which has to live as
// long as the buffer.
ps03::FileRead readFile(QByteArray data) {
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return ps03::readFile(buffer, kWindowDate, core::Progress::none());
}

// What a good line becomes: the contract name, the option type, the settlement price stored and
// the texts that keep their blanks.
TEST(Ps03FileTest, GoodLinesGiveTheirContractAndSettlementPrice) {
    // The settlement column is the derived figure, not the file's text. A future keeps its price,
    // 16641.25. An option gets its distance from the strike: the call gives 17250.05 - 17000 =
    // 250.05 and the put 17000 - 16800.10 = 199.90.
    struct Case {
        const char* name;
        Line line;
        const char* contract;
        const char* optionType;
        const char* settlement;
        const char* type;  // as stored
        const char* symbol;
    };
    Line future;
    Line blanks;
    // Blanks are dropped for the contract name and the expiry date, while the stored type and
    // symbol keep them.
    blanks.type = QStringLiteral(" FUTSTK ");
    blanks.symbol = QStringLiteral(" INFY ");
    blanks.expiry = QStringLiteral(" 28-JUL-2022");
    Line call;
    call.type = QStringLiteral("OPTIDX");
    call.strike = QStringLiteral("17000");
    call.option = QStringLiteral(" CE ");
    call.settlement = QStringLiteral("17250.05");
    Line put = call;
    put.option = QStringLiteral("PE");
    put.settlement = QStringLiteral("16800.10");
    Line lowerCase;  // the month keeps its case in the name; "opt" is not an option
    lowerCase.type = QStringLiteral("optidx");
    lowerCase.strike = QStringLiteral("17000");
    lowerCase.expiry = QStringLiteral("28-Jul-2022");
    // With the type in lower case the strike of 17000 is left out of the sum: the price stays 250
    // and the option type is FX, as for a future.
    lowerCase.settlement = QStringLiteral("250");
    Line longer;
    longer.extra = QStringList{QStringLiteral("x"), QStringLiteral("y")};
    const Case cases[] = {
        {"future", future, "FUTIDXNIFTY28JUL2022", "FX", "16641.25", "FUTIDX", "NIFTY"},
        {"blanks", blanks, "FUTSTKINFY28JUL2022", "FX", "16641.25", " FUTSTK ", " INFY "},
        {"call", call, "OPTIDXNIFTY28JUL2022", "CE", "250.05", "OPTIDX", "NIFTY"},
        {"put", put, "OPTIDXNIFTY28JUL2022", "PE", "199.9", "OPTIDX", "NIFTY"},
        {"lower_case", lowerCase, "optidxNIFTY28Jul2022", "FX", "250", "optidx", "NIFTY"},
        {"extra_fields", longer, "FUTIDXNIFTY28JUL2022", "FX", "16641.25", "FUTIDX", "NIFTY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ps03::PositionLine line;
        ASSERT_EQ(readLine(c.line.text(), 1, line), QString());
        EXPECT_EQ(line.contractName, QString::fromLatin1(c.contract));
        EXPECT_EQ(line.optionType, QString::fromLatin1(c.optionType));
        EXPECT_EQ(text(line.figure(ps03::field::kSettlement)), c.settlement);
        // The file's own price is kept beside the derived one. Both sides pass through Decimal, so
        // "16800.10" and 16800.1 compare as equal.
        EXPECT_EQ(text(line.fileSettlement), text(*core::Decimal::parse(c.line.settlement.toStdString())));
        EXPECT_EQ(line.instrumentType(), QString::fromLatin1(c.type));
        EXPECT_EQ(line.symbol(), QString::fromLatin1(c.symbol));
        EXPECT_EQ(line.positionDate, QDate(2022, 7, 27));
        EXPECT_EQ(line.expiry, QDate(2022, 7, 28));
        // Net quantity is long less short: 100 - 50.
        EXPECT_EQ(text(line.netQuantity()), "50");
    }
}

// A faulty line is refused with its line and field named.
TEST(Ps03FileTest, FaultyLinesNameTheirLineAndField) {
    struct Case {
        const char* name;
        QString line;
        const char* error;
    };
    Line letters;
    letters.strike = QStringLiteral("17000A");
    Line quantity;
    // An empty quantity is refused and not read as zero.
    quantity.longQty = QString();
    Line settlement;
    settlement.settlement = QStringLiteral("n/a");
    Line calevel;
    calevel.calevel = QStringLiteral("x");
    Line date;
    date.date = QStringLiteral("32-JUL-2022");
    Line expiry;
    expiry.expiry = QStringLiteral("JUL-2022");
    Line client;
    // 17 characters where the field takes 15.
    client.client = QStringLiteral("C0123456789012345");
    Line option;
    // The line is still a future, so the width of the option field is checked even where its text
    // does not decide the option type.
    option.option = QStringLiteral("CEPEXX");
    // A default line has exactly 37 fields, the fewest accepted, so dropping the last one gives
    // 36.
    QStringList shortFields = Line().text().split(QLatin1Char(','));
    shortFields.removeLast();
    const Case cases[] = {
        {"36_fields", shortFields.join(QLatin1Char(',')),
         "Line 3: 36 fields where a position line has at least 37."},
        {"strike_letters", letters.text(), "Line 3, field 12 (STRIKE_PRICE): \"17000A\" is not a number."},
        {"empty_quantity", quantity.text(), "Line 3, field 29 (POSTEXAS_LONGQTY): \"\" is not a number."},
        {"settlement", settlement.text(), "Line 3, field 33 (SETTPRICE): \"n/a\" is not a number."},
        {"calevel", calevel.text(), "Line 3, field 14 (CALEVEL): \"x\" is not a number."},
        {"position_date", date.text(), "Line 3, field 1 (PDATE): \"32-JUL-2022\" is not a date."},
        {"expiry", expiry.text(), "Line 3, field 11 (EXPIRY_DATE): \"JUL-2022\" is not a date."},
        {"client_too_long", client.text(),
         "Line 3, field 8 (CLIENTCD): \"C0123456789012345\" is longer than 15 characters."},
        {"option_too_long", option.text(),
         "Line 3, field 13 (OPTIONTYPE): \"CEPEXX\" is longer than 5 characters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ps03::PositionLine line;
        // Field numbers in the messages count from 1: the strike, at index 11 of the split line,
        // is field 12.
        EXPECT_EQ(readLine(c.line, 3, line), QString::fromUtf8(c.error));
    }
}

// A file: CRLF or LF, a last line without its line end, blank lines passed over; the first
// faulty line stops the read.
TEST(Ps03FileTest, FileIsReadWholeOrRefusedAtItsFirstFault) {
    Line second;
    second.client = QStringLiteral("C002");
    Line third;
    third.client = QStringLiteral("C003");
    const QByteArray data =
        Line().text().toLatin1() + "\r\n\r\n" + second.text().toLatin1() + "\n" + third.text().toLatin1();
    const ps03::FileRead read = readFile(data);
    EXPECT_EQ(read.error, QString());
    ASSERT_EQ(read.lines.size(), 3u);
    EXPECT_EQ(read.lines[1].client(), QStringLiteral("C002"));

    Line bad;
    bad.shortQty = QStringLiteral("5O");
    const QByteArray faulty =
        Line().text().toLatin1() + "\r\n" + bad.text().toLatin1() + "\r\n" + bad.text().toLatin1();
    EXPECT_EQ(readFile(faulty).error,
              QStringLiteral("Line 2, field 31 (POSTEXAS_SHORTQTY): \"5O\" is not a number."));
}

// LF, CRLF and CR alone end a line; the last line counts with or without its end.
TEST(Ps03FileTest, EveryLineEndGivesTheSameLines) {
    Line second;
    second.client = QStringLiteral("C002");
    const QByteArray first = Line().text().toLatin1();
    const QByteArray last = second.text().toLatin1();
    struct Case {
        const char* name;
        QByteArray data;
    };
    const Case cases[] = {
        {"lf", first + "\n" + last + "\n"},      {"crlf", first + "\r\n" + last + "\r\n"},
        {"cr", first + "\r" + last + "\r"},      {"no_last_end", first + "\r\n" + last},
        {"cr_no_last_end", first + "\r" + last},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ps03::FileRead read = readFile(c.data);
        EXPECT_EQ(read.error, QString());
        ASSERT_EQ(read.lines.size(), 2u);
        EXPECT_EQ(read.lines[0].client(), QStringLiteral("C001"));
        EXPECT_EQ(read.lines[1].client(), QStringLiteral("C002"));
        // CRLF must count as one line end. Taken as two, it would make this line number 3.
        EXPECT_EQ(read.lines[1].lineNo, 2);
        // A test line ends with the field "0" directly before its line end, so a carriage return
        // left behind would end up in that last field.
        EXPECT_EQ(text(read.lines[1].figure(ps03::field::kLast)), "0");
    }
}

}  // namespace
