/*
 * Feeds small texts in the three exposure margin layouts through readExposureFile and checks the
 * records or the error that come back. No database takes part: readText wraps each text in a
 * memory buffer, so these tests pin down parsing alone. The percentage is the sixth field in the
 * new layout, the fifth in the old and the seventh in the series layout. Good files are checked
 * for values kept exactly as written, bad ones for an error that begins with the line and field at
 * fault.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>

#include "core/base/progress.h"
#include "imports/market/exposuremarginfile.h"
#include "imports/market/tests/exposuretestdata.h"
#include "testsupport/qstringprinter.h"

namespace {

using ExposureRead = market::exposure::FileRead;
using market::exposure::Format;
using market::exposure::readExposureFile;

// The buffer reads from the local copy, which therefore has to outlive the call. The result is
// returned by value and is checked after both are gone.
ExposureRead readText(const QByteArray& text, Format format) {
    QByteArray data = text;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return readExposureFile(buffer, format, core::Progress::none());
}

using exposuretest::kHeading;

// Lines as the exchange writes them are read field by field, texts kept as they stand.
TEST(ExposureMarginFile, ReadsEachLayoutsFields) {
    {
        // New layout: CRLF endings, a blank line, blanks around the percentage, a last line
        // without its newline, a symbol with '&' and a category with a trailing blank.
        const ExposureRead read = readText(kHeading +
                                               "1,M&M,OTH,3.5,0,3.5\r\n\r\n2,M&M,OTM ,5.25,0, 5.25 \r\n"
                                               "3,ABCAPITAL,OTH,3.5,15,18.50",
                                           Format::New);
        // The two ASSERTs guard the indexing below: a refused or short result ends the test
        // instead of reading past the records.
        ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
        ASSERT_EQ(read.records.size(), 3u);
        EXPECT_EQ(read.records[0].symbol, QStringLiteral("M&M"));
        EXPECT_EQ(read.records[0].category, QStringLiteral("OTH"));
        EXPECT_EQ(read.records[1].category, QStringLiteral("OTM "));
        EXPECT_EQ(read.records[1].percent.toString(), "5.25");
        EXPECT_EQ(read.records[1].line, 4) << "lines counted as the file holds them, the heading first";
        EXPECT_EQ(read.records[2].first, QStringLiteral("3"));
        EXPECT_EQ(read.records[2].percent.toString(), "18.50") << "the percentage exactly as written";
    }
    {
        // In the old layout the symbol is the second field and the percentage the fifth; the two
        // between them are free text here.
        const ExposureRead read = readText("heading\nX, INFY ,a,b,0.075\n", Format::Old);
        ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
        ASSERT_EQ(read.records.size(), 1u);
        EXPECT_EQ(read.records[0].symbol, QStringLiteral(" INFY ")) << "no trimming of texts";
        EXPECT_EQ(read.records[0].percent.toString(), "0.075");
    }
    {
        // The series percentage is the seventh field; an eighth one is accepted and has no effect.
        const ExposureRead read =
            readText("heading\nOPTIDX,NIFTY,26-Feb-2026,17000.50,PE,x,7.25,ignored\n", Format::Series);
        ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
        ASSERT_EQ(read.records.size(), 1u);
        EXPECT_EQ(read.records[0].instrumentType, QStringLiteral("OPTIDX"));
        EXPECT_EQ(read.records[0].expiry, QDate(2026, 2, 26));
        EXPECT_EQ(read.records[0].strike.toString(), "17000.50");
        EXPECT_EQ(read.records[0].callPut, QStringLiteral("PE"));
        EXPECT_EQ(read.records[0].percent.toString(), "7.25");
    }
}

// The reader reports no error for a file without records and counts the heading as its one line.
// Whether such a file may be imported is settled by the import, which answers differently for each
// layout.
TEST(ExposureMarginFile, HeadingOnlyGivesNoRecord) {
    for (const Format format : {Format::Old, Format::New, Format::Series}) {
        const ExposureRead read = readText("Sr No.,Symbol,only a heading,,,\n", format);
        EXPECT_TRUE(read.error.isEmpty());
        EXPECT_TRUE(read.records.empty());
        EXPECT_EQ(read.lines, 1);
    }
}

// A line that cannot be stored refuses the whole file, naming its line and field.
TEST(ExposureMarginFile, RefusesABadLineNamingLineAndField) {
    // The expected texts are only the beginnings of the errors. The bad strike "1OO" is written
    // with two letters O, and 31-Feb-2026 has the form of a date but names no day.
    const struct Case {
        const char* name;
        Format format;
        QByteArray line;  // the file's third line; the second is good
        const char* error;
    } cases[] = {
        {"short new line", Format::New, "2,ABB,OTM,5.25,0",
         "Line 3, field 6 (percentage): missing, the line has 5"},
        {"short old line", Format::Old, "2,ABB,x,y", "Line 3, field 5 (percentage): missing, the line has 4"},
        {"short series line", Format::Series, "OPTSTK,ABB,26-Feb-2026,100,CE,1",
         "Line 3, field 7 (percentage): missing"},
        {"percentage not a number", Format::New, "2,ABB,OTM,5.25,0,5.25%",
         "Line 3, field 6 (percentage): \"5.25%\" is not a number."},
        {"percentage empty", Format::New, "2,ABB,OTM,5.25,0,",
         "Line 3, field 6 (percentage): \"\" is not a number."},
        {"percentage text", Format::Old, "2,ABB,x,y,abc",
         "Line 3, field 5 (percentage): \"abc\" is not a number."},
        {"empty symbol", Format::New, "2,,OTH,5.25,0,5.25", "Line 3, field 2 (symbol): empty."},
        {"bad expiry", Format::Series, "OPTSTK,ABB,31-Feb-2026,100,CE,1,5",
         "Line 3, field 3 (expiry date): \"31-Feb-2026\" is not a date."},
        {"bad strike", Format::Series, "OPTSTK,ABB,26-Feb-2026,1OO,CE,1,5",
         "Line 3, field 4 (strike price): \"1OO\" is not a number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One good line serves both the new and the old layout: read as the old one,
        // "1,ABB,OTH,3.5,0,3.5" has the number 0 in field 5.
        const QByteArray good =
            c.format == Format::Series ? "OPTSTK,ABB,26-Feb-2026,100,CE,1,5\n" : "1,ABB,OTH,3.5,0,3.5\n";
        const ExposureRead read = readText(kHeading + good + c.line + "\n4,ABB,OTH,3.5,0,3.5\n", c.format);
        EXPECT_TRUE(read.error.startsWith(QString::fromUtf8(c.error))) << read.error.toStdString();
    }
}

}  // namespace
