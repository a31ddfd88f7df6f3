/*
 * Checks the two readers of the contract file, the token list and the security master, on bytes
 * held in memory and without a database. Small helpers run a reader, collect what it hands to its
 * callback and pass back its FileRead with the error and the counts. Two tests compare the values
 * read from good files. A parameterized test then sets one bad line between two good ones and
 * checks the problem text, what was handed over before it and the line count.
 */
#include "imports/market/contractfile.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include "core/base/progress.h"
#include "imports/market/tests/contractlines.h"
#include "testsupport/casename.h"
#include "testsupport/qstringprinter.h"

namespace {

using contracttest::ContractLine;
using market::contracts::FileRead;
using market::contracts::MasterRow;
using market::contracts::TokenRecord;

// Takes the bytes by value because QBuffer works on a QByteArray it does not own, which must live
// until reading ends. Records arrive one at a time through the callback, so those handed over
// before an error are still returned; the refusal test counts on that. Pass read to see the error,
// as a failed read is otherwise silent here.
std::vector<TokenRecord> tokens(QByteArray bytes, FileRead* read = nullptr) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    std::vector<TokenRecord> records;
    const FileRead r = market::contracts::readTokens(buffer, core::Progress::none(),
                                                     [&](const TokenRecord& t) { records.push_back(t); });
    if (read) *read = r;
    return records;
}

// The same for the security master, whose rows hold one value per column in place of named
// members.
std::vector<MasterRow> master(QByteArray bytes, FileRead* read = nullptr) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    std::vector<MasterRow> rows;
    const FileRead r = market::contracts::readSecurityMaster(
        buffer, core::Progress::none(), [&](const MasterRow& row) { rows.push_back(row); });
    if (read) *read = r;
    return rows;
}

// The value of a security master column by name.
QString column(const MasterRow& row, const char* name) {
    // Names and values run in parallel: the value of column i is row.values[i].
    const auto& names = market::contracts::masterColumns();
    for (int i = 0; i < market::contracts::kMasterColumns; ++i) {
        if (qstrcmp(names[i], name) != 0) continue;
        const market::contracts::MasterValue& v = row.values[i];
        // Turns each kind into text so that one table of strings can cover all columns. Numbers
        // lose their trailing zeros: "-3.50" reads "-3.5".
        switch (v.kind) {
            case market::contracts::MasterValue::Kind::Number:
                return QString::fromStdString(v.number.toShortString());
            case market::contracts::MasterValue::Kind::Text:
                return v.text;
            case market::contracts::MasterValue::Kind::Date:
                return v.date.toString(Qt::ISODate);
        }
    }
    // An unknown name gives a text that matches no expected value, so a misspelt column fails its
    // comparison with a readable reason.
    return QStringLiteral("no such column");
}

// An option's strike in paise, its option type as written; a future of 7 fields gets 0 and "FX";
// a heading and a lower-case "opt" are counted and passed over. The expiry's
// seconds round half to even: ...599.5 is ...600, the 28th.
TEST(ContractFile, TokenListTakesOptionsAndFuturesAsTheFileWritesThem) {
    ContractLine option;
    option.optionType = "ce";
    option.symbol = "acc";
    // Rounds up to 1343433600, which is 15549 whole days and, counted from 1 January 1980, falls
    // on 28 July 2022. Cutting off the half second would give the 27th.
    option.expiry = "1343433599.5";
    ContractLine future = contracttest::future();
    // Fields 0 to 6, ending with the expiry: the shortest line a future may have in the token
    // list.
    future.fields = 7;
    ContractLine lower;
    lower.instrument = "optstk";
    FileRead read;
    const std::vector<TokenRecord> records = tokens(
        "Token|Asset|Instrument Type\n" + contracttest::file({option}) + contracttest::file({future, lower}),
        &read);
    EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    // Lines counts all four, the heading and the lower-case one included; records counts just the
    // two handed over.
    EXPECT_EQ(read.lines, 4);
    EXPECT_EQ(read.records, 2);
    ASSERT_EQ(records.size(), 2u);
    const TokenRecord& o = records[0];
    EXPECT_EQ(o.line, 2);
    EXPECT_TRUE(o.option);
    EXPECT_EQ(o.token, 35001);
    EXPECT_EQ(o.instrumentType, QStringLiteral("OPTSTK"));
    // The symbol is upper-cased from "acc" while the option type below stays "ce" as written.
    EXPECT_EQ(o.symbol, QStringLiteral("ACC"));
    EXPECT_EQ(o.expiry, QDate(2022, 7, 28));
    // Paise divided by 100: 250 paise are 2.5 rupees.
    EXPECT_EQ(o.strike.toShortString(), "2.5");
    EXPECT_EQ(o.optionType, QStringLiteral("ce"));
    EXPECT_EQ(o.contractName, QStringLiteral("OPTSTKACC28JUL2022"));
    const TokenRecord& f = records[1];
    EXPECT_FALSE(f.option);
    EXPECT_EQ(f.token, 35002);
    EXPECT_EQ(f.strike.toShortString(), "0");
    EXPECT_EQ(f.optionType, QStringLiteral("FX"));
    EXPECT_EQ(f.contractName, QStringLiteral("FUTIDXNIFTY28JUL2022"));
}

// The security master upper-cases texts, the option type too; its other figures are leading
// numbers written as decimal text also into character columns (a name of letters is "0");
// a future gets strike 0 and "FX" whatever its fields 7 and 8 hold.
TEST(ContractFile, SecurityMasterReadsLeadingNumbersIntoEveryColumn) {
    ContractLine option;
    option.optionType = "ce";
    // Each change shows up in a column below: "ALPHA" has no leading number and gives 0, " 12abc"
    // gives 12, "12.5" gives 13 in MARGPER. That half rounds up, unlike the expiry's, where half
    // to even would have made it 12.
    option.with(53, "ALPHA").with(58, " 12abc").with(9, "7").with(29, "12.5").with(36, "-3.50");
    FileRead read;
    const std::vector<MasterRow> rows = master(contracttest::file({option, contracttest::future()}), &read);
    EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    ASSERT_EQ(rows.size(), 2u);
    const MasterRow& o = rows[0];
    const QList<QPair<const char*, QString>> expected = {
        {"TOKEN", "35001"}, {"ASSTOKEN", "22"},        {"INSTRUMENT", "OPTSTK"}, {"SYMBF", "ACC"},
        {"SERIES", "EQ"},   {"EXPDATE", "2022-07-28"}, {"STRIKE", "2.5"},        {"CALLPUT", "CE"},
        {"CATEGORY", "7"},  {"MARGPER", "13"},         {"LISTDATE", "-3.5"},     {"NAME", "0"},
        {"REMARKS", "12"},  {"DELFLAG", "0"}};
    for (const auto& [name, value] : expected) EXPECT_EQ(column(o, name), value) << name;
    EXPECT_EQ(column(rows[1], "STRIKE"), QStringLiteral("0"));
    EXPECT_EQ(column(rows[1], "CALLPUT"), QStringLiteral("FX"));
}

// One bad line and the start of the message it must cause. The flag picks the reader, since some
// limits, such as the 69 fields, hold for the security master alone.
struct RefusedCase {
    const char* name;
    bool securityMaster;
    ContractLine line;
    const char* problem;  // the start of the problem's text
};

// Works on its own copy, so the shared lines below stay whole. A length of 0 gives an empty line.
ContractLine cut(ContractLine line, int fields) {
    line.fields = fields;
    return line;
}
// Also takes a copy, because with() changes the line it is called on.
ContractLine setting(ContractLine line, int field, const QByteArray& value) {
    return line.with(field, value);
}

class ContractFileRefuses : public ::testing::TestWithParam<RefusedCase> {};

// A line that cannot be stored refuses the file, named by its line and field; nothing is handed
// over after it.
TEST_P(ContractFileRefuses, NamingTheLineAndField) {
    const RefusedCase& c = GetParam();
    const QByteArray bytes = contracttest::file({ContractLine(), c.line, ContractLine()});
    FileRead read;
    // The call fills read before the checks below look at it. One record is the good line in front
    // of the bad one; the good line after it must not arrive.
    const std::size_t handed = c.securityMaster ? master(bytes, &read).size() : tokens(bytes, &read).size();
    EXPECT_TRUE(read.error.startsWith(QLatin1String(c.problem))) << read.error.toStdString();
    EXPECT_EQ(handed, 1u);
    EXPECT_EQ(read.lines, 3);
}

const ContractLine kOption;
const ContractLine kFuture = contracttest::future();

// The lengths follow from the last field needed: a future ends with its expiry, field 6, so 7
// fields; an option goes on to its strike and type, so 9; the security master reads up to field
// 68, so 69. 2147483647.5 still starts within 32 bits but rounds half to even to 2147483648, one
// past the largest signed value. The control byte is reported ahead of the missing kind, although
// that line is too short as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContractFileRefuses,
    ::testing::Values(
        RefusedCase{"FutureShort", false, cut(kFuture, 6),
                    "Line 2: a future needs 7 fields, the line has 6."},
        RefusedCase{"OptionShort", false, cut(kOption, 8),
                    "Line 2: an option needs 9 fields, the line has 8."},
        RefusedCase{"MasterShort", true, cut(kFuture, 68),
                    "Line 2: a future needs 69 fields, the line has 68."},
        RefusedCase{"EmptyLine", false, cut(kOption, 0), "Line 2: the line is empty."},
        RefusedCase{"EmptyLineOfTheMaster", true, cut(kFuture, 0), "Line 2: the line is empty."},
        RefusedCase{"LineWithoutItsKind", false, cut(kOption, 2),
                    "Line 2: the line has 2 fields; its field 2 tells its kind."},
        RefusedCase{"ShortLineWithAControlByte", false, cut(setting(kOption, 1, "A\x01"), 2),
                    "Line 2, field 1: holds the control byte 0x01"},
        RefusedCase{"TokenNoNumber", false, setting(kOption, 0, "A1"), "Line 2, field 0: TOKEN \"A1\""},
        RefusedCase{"ExpiryNoNumber", true, setting(kOption, 6, "28JUL2022"), "Line 2, field 6: EXPIRY"},
        RefusedCase{"StrikeNoNumber", false, setting(kOption, 7, "2.5x"), "Line 2, field 7: STRIKE \"2.5x\""},
        RefusedCase{"ExpiryPast32Bits", false, setting(kFuture, 6, "2147483648"), "Line 2, field 6: EXPIRY"},
        RefusedCase{"ExpiryRoundsPast32Bits", false, setting(kFuture, 6, "2147483647.5"),
                    "Line 2, field 6: EXPIRY"},
        RefusedCase{"OptionWithoutSymbol", false, setting(kOption, 3, ""),
                    "Line 2, field 3: SYMBOL is empty."},
        RefusedCase{"FutureWithBlankSymbol", false, setting(kFuture, 3, "  "),
                    "Line 2, field 3: SYMBOL is empty."},
        RefusedCase{"SymbolOfTabAndNoBreakSpace", false, setting(kFuture, 3, "\t\xa0"),
                    "Line 2, field 3: SYMBOL is empty."},
        RefusedCase{"SymbolWiderThanSymbf", true, setting(kOption, 3, "ABCDEFGHIJK"),
                    "Line 2, field 3: SYMBF"},
        RefusedCase{"TwoDigitCategory", true, setting(kOption, 9, "12"), "Line 2, field 9: CATEGORY \"12\""},
        RefusedCase{"OptionTypeTooWide", false, setting(kOption, 8, "CALLPT"),
                    "Line 2, field 8: OPTIONTYPE"}),
    testsupport::CaseName());

}  // namespace
