/*
 * Feeds small in-memory files to the readers of the position limit list and the ban list, and
 * checks the records or the error that come back. Both readers skip a heading line and are all or
 * nothing: one bad line gives an error and no entries, even when a good line came before it. The
 * refusal cases of both share one parameter struct.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "core/base/progress.h"
#include "imports/market/banlistfile.h"
#include "imports/market/mplfile.h"
#include "testsupport/casename.h"
#include "testsupport/qstringprinter.h"

namespace {

// Takes the bytes by value because QBuffer works on the array it is pointed at, which has to be
// modifiable and outlive the read.
market::limits::MplRead readMpl(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return market::limits::readMplFile(buffer, core::Progress::none());
}

market::banlist::BanListRead readBans(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return market::banlist::readBanList(buffer);
}

// The heading is skipped whatever it holds, blank lines too; a symbol is taken without the
// blanks around it, its amount exactly.
TEST(MplFile, ReadsASymbolAndItsAmountALine) {
    const market::limits::MplRead read = readMpl("Symbol,MWPL\r\nACC,123456789012.5,x\r\n\r\nabc ,7\r\n");
    EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(read.records[0].symbol, QStringLiteral("ACC"));
    EXPECT_EQ(read.records[0].amount.toShortString(), "123456789012.5");
    EXPECT_EQ(read.records[1].line, 4);
    EXPECT_EQ(read.records[1].symbol, QStringLiteral("abc"));
}

// A file without a limit line is no limit file: refused, its first line shown.
TEST(MplFile, RefusesAFileWithoutALimit) {
    const market::limits::MplRead heading = readMpl("Symbol,MWPL\n\n");
    EXPECT_TRUE(heading.records.empty());
    EXPECT_EQ(heading.error, QStringLiteral("The file holds no position limit after its first line "
                                            "\"Symbol,MWPL\"; it is not the position limit file."));
    // An empty file gets a message of its own, as there is no first line to quote.
    EXPECT_EQ(readMpl("").error, QStringLiteral("The file is empty; it holds no position limit."));
}

struct RefusedLimitCase {
    const char* name;
    const char* line;
    const char* problem;  // the start of the problem's text
};

class MplFileRefuses : public ::testing::TestWithParam<RefusedLimitCase> {};

TEST_P(MplFileRefuses, NamingTheLineAndField) {
    const market::limits::MplRead read =
        readMpl(QByteArray("Symbol,MWPL\nGOOD,5\n") + GetParam().line + "\n");
    EXPECT_TRUE(read.error.startsWith(QLatin1String(GetParam().problem))) << read.error.toStdString();
    EXPECT_TRUE(read.records.empty());
}

// Fields count from 0, so the amount is field 1. Thirteen digits before the point are too many,
// while the twelve of 123456789012.5 are read above. The long symbol has 21 letters against a
// limit of 20, and the byte 0xA0, a no-break space, counts as a blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, MplFileRefuses,
    ::testing::Values(
        RefusedLimitCase{"NoAmount", "ACC", "Line 3: no amount (field 1)."},
        RefusedLimitCase{"EmptyAmount", "ACC,", "Line 3, field 1: AMT \"\" is not a number"},
        RefusedLimitCase{"ZeroAmount", "ACC,0", "Line 3, field 1: AMT \"0\""},
        RefusedLimitCase{"NegativeAmount", "ACC,-5", "Line 3, field 1: AMT \"-5\""},
        RefusedLimitCase{"AmountTooWide", "ACC,1234567890123", "Line 3, field 1: AMT \"1234567890123\""},
        RefusedLimitCase{"SymbolOver20", "ABCDEFGHIJKLMNOPQRSTU,5", "Line 3, field 0: SYMBOL"},
        RefusedLimitCase{"EmptySymbol", " ,5", "Line 3, field 0: the symbol is empty."},
        RefusedLimitCase{"OnlyANoBreakSpace", "\xa0,5", "Line 3, field 0: the symbol is empty."},
        RefusedLimitCase{"SymbolTwice", "GOOD,6",
                         "Line 3, field 0: the symbol GOOD is listed again (first on line 2)."}),
    testsupport::CaseName());

TEST(BanListFile, ReadsTheTrimmedSymbolsAfterTheHeading) {
    // The symbol is the second field; the number before it and anything after it are ignored, as
    // is the blank line.
    const market::banlist::BanListRead read =
        readBans("Securities in Ban For Trade Date 16-DEC-2026:\n1, abc ,x\n\n2,XYZ\n");
    EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    EXPECT_EQ(read.symbols, (QStringList{"ABC", "XYZ"}));
    // Unlike the limit file, a heading with nothing below it is valid here: it means no symbol is
    // banned, so there is no error.
    const market::banlist::BanListRead none =
        readBans("Securities in Ban For Trade Date 16-DEC-2026: NIL\r\n");
    EXPECT_TRUE(none.error.isEmpty());
    EXPECT_TRUE(none.symbols.isEmpty());
}

class BanListFileRefuses : public ::testing::TestWithParam<RefusedLimitCase> {};

TEST_P(BanListFileRefuses, NamingTheLine) {
    const market::banlist::BanListRead read =
        readBans(QByteArray("heading\n1,GOOD\n") + GetParam().line + "\n");
    EXPECT_TRUE(read.error.startsWith(QLatin1String(GetParam().problem))) << read.error.toStdString();
    EXPECT_TRUE(read.symbols.isEmpty());
}

// A field holding only a space and a tab counts as empty, just like a missing one. ABCDEFGHIJK has
// 11 letters, one more than a symbol may have.
INSTANTIATE_TEST_SUITE_P(
    Cases, BanListFileRefuses,
    ::testing::Values(RefusedLimitCase{"NoField1", "2", "Line 3, field 1: no symbol."},
                      RefusedLimitCase{"EmptyField1", "2, \t,x", "Line 3, field 1: no symbol."},
                      RefusedLimitCase{"Over10", "2,ABCDEFGHIJK", "Line 3, field 1: SYMBOL"}),
    testsupport::CaseName());

}  // namespace
