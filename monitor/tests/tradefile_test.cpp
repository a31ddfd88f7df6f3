#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "monitor/tradefile.h"
#include "testsupport/casename.h"
#include "testsupport/tradeline.h"

namespace {

using namespace monitor::tradefile;

using testsupport::TradeLine;

// The lines of these tests carry a CTCL id.
TradeLine tradeLine() {
    return TradeLine().ctcl("111111111111011");
}

class TradeFileTest : public ::testing::Test {
protected:
    QString write(const QByteArray& content) {
        const QString path = dir_.filePath(QStringLiteral("trade.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    // Every line of the file: its number and its first field, decoded.
    QStringList lines(const QByteArray& content) {
        Reader reader(write(content));
        EXPECT_TRUE(reader.open());
        QStringList read;
        while (reader.next())
            read << QStringLiteral("%1:%2").arg(reader.line().number()).arg(reader.line().text(1));
        EXPECT_EQ(reader.errorString(), QString());
        return read;
    }
    QTemporaryDir dir_;
};

TEST_F(TradeFileTest, LineEndsCrLfOrLfAndTheLastLineNeedsNone) {
    const QStringList expected = {QStringLiteral("1:a"), QStringLiteral("2:b"), QStringLiteral("3:"),
                                  QStringLiteral("4:c")};
    EXPECT_EQ(lines("a\r\nb\r\n\r\nc\r\n"), expected);
    EXPECT_EQ(lines("a\nb\n\nc\n"), expected);
    EXPECT_EQ(lines("a\r\nb\n\r\nc"), expected) << "mixed endings, last line without a line break";
    EXPECT_EQ(lines(""), QStringList());
}

TEST_F(TradeFileTest, LongFileIsReadAcrossItsBuffer) {
    // More than one read buffer, with a line cut by the buffer's end.
    QByteArray content;
    const QByteArray line = tradeLine().text() + "\r\n";
    while (content.size() < (9 << 20)) content += line;
    content += "last";
    Reader reader(write(content));
    ASSERT_TRUE(reader.open());
    qint64 trades = 0;
    QString lastField;
    while (reader.next()) {
        if (reader.line().fieldCount() == kFieldCount &&
            reader.line().text(TRADENO) == QLatin1String("5000001"))
            ++trades;
        lastField = reader.line().text(1);
    }
    EXPECT_EQ(trades, content.size() / line.size());
    EXPECT_EQ(lastField, QStringLiteral("last"));
}

TEST_F(TradeFileTest, MissingFileCannotBeOpened) {
    Reader reader(dir_.filePath(QStringLiteral("absent.txt")));
    EXPECT_FALSE(reader.open());
    EXPECT_TRUE(reader.errorString().contains(QStringLiteral("absent.txt")));
}

TEST(TradeLine, SplitsAtEveryCommaAndKeepsQuotesAsData) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("t.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(" 12 ,\"A,B\", x\t ,,\xe9\x80\x92'\n");
    file.close();
    Reader reader(file.fileName());
    ASSERT_TRUE(reader.open());
    ASSERT_TRUE(reader.next());
    const Line& line = reader.line();
    EXPECT_EQ(line.fieldCount(), 6);
    EXPECT_EQ(line.raw(1), " 12 ");
    EXPECT_EQ(line.text(1), QStringLiteral("12"));
    EXPECT_EQ(line.text(2), QStringLiteral("\"A"));
    EXPECT_EQ(line.text(3), QStringLiteral("B\""));
    EXPECT_EQ(line.text(4), QStringLiteral("x\t")) << "only blanks are trimmed";
    EXPECT_EQ(line.text(5), QString());
    EXPECT_EQ(line.text(6), QString::fromUtf8("\xc3\xa9\xe2\x82\xac\xe2\x80\x99'")) << "Windows-1252";
    EXPECT_EQ(line.raw(7), QByteArrayView()) << "beyond the last field";
}

TEST(TradeDecode, WindowsCodePage) {
    EXPECT_EQ(decode("\x80\x8a\x96\x9f\xa0\xff"),
              QString::fromUtf8("\xe2\x82\xac\xc5\xa0\xe2\x80\x93\xc5\xb8\xc2\xa0\xc3\xbf"));
    EXPECT_EQ(decode("\x81"), QString(QChar(0x81))) << "an open code keeps its value";
}

// ---------------------------------------------------------------------------- trades

Trade readOne(const QByteArray& text, std::optional<LineError>* error = nullptr) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("t.txt")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    Reader reader(file.fileName());
    EXPECT_TRUE(reader.open());
    EXPECT_TRUE(reader.next());
    TradeParser parser;
    Trade trade;
    const std::optional<LineError> problem = parser.read(reader.line(), &trade);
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
    line.tradeTime("28 Jul 2022 09:15:02  ");
    const Trade t = readOne(line.text());
    EXPECT_EQ(t.tradeNo, QStringLiteral("0005000001")) << "trimmed, leading zeros kept";
    EXPECT_EQ(t.status, QStringLiteral("11"));
    EXPECT_EQ(t.instrumentType, QStringLiteral("FUTIDX"));
    EXPECT_EQ(t.symbol, QStringLiteral("NIFTY"));
    EXPECT_EQ(t.expiry, QDate(2022, 7, 28));
    EXPECT_EQ(t.userId, QStringLiteral("20011"));
    EXPECT_EQ(t.quantity, 50);
    EXPECT_EQ(t.tradePrice, 16500.25);
    EXPECT_EQ(t.clientCode, QStringLiteral("CL001"));
    EXPECT_EQ(t.tmid, QStringLiteral("08756"));
    EXPECT_EQ(t.tradeDate, QDate(2022, 7, 28));
    EXPECT_EQ(t.tradeTime, QStringLiteral("09:15:02")) << "TRADETIME from its 13th character";
    EXPECT_EQ(t.orderNo, QStringLiteral("1100000000000001"));
    EXPECT_EQ(t.ctclId, QStringLiteral("111111111111011"));
    EXPECT_EQ(t.contractName, QStringLiteral("FUTIDXNIFTY28JUL2022"));
}

struct ValueCase {
    const char* name;
    TradeLine line;
    qint64 quantity;
    const char* optionType;
    double strike;
    const char* ctcl;
    const char* contract;
};

class TradeValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(TradeValueTest, ReadsAsTheImportWritesIt) {
    const ValueCase& c = GetParam();
    const Trade t = readOne(c.line.text());
    EXPECT_EQ(t.quantity, c.quantity);
    EXPECT_EQ(t.optionType, QString::fromLatin1(c.optionType));
    EXPECT_EQ(t.strikePrice, c.strike);
    EXPECT_EQ(t.ctclId, QString::fromLatin1(c.ctcl));
    EXPECT_EQ(t.contractName, QString::fromLatin1(c.contract));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TradeValueTest,
    ::testing::Values(
        ValueCase{"Buy", tradeLine(), 50, "XX", 0, "111111111111011", "FUTIDXNIFTY28JUL2022"},
        ValueCase{"Sell", tradeLine().buySell("2"), -50, "XX", 0, "111111111111011", "FUTIDXNIFTY28JUL2022"},
        ValueCase{"OtherIndicatorSells", tradeLine().buySell("3"), -50, "XX", 0, "111111111111011",
                  "FUTIDXNIFTY28JUL2022"},
        ValueCase{"EmptyIndicatorSells", tradeLine().buySell(""), -50, "XX", 0, "111111111111011",
                  "FUTIDXNIFTY28JUL2022"},
        ValueCase{"WholeQuantityWithDecimals", tradeLine().qty("75.00"), 75, "XX", 0, "111111111111011",
                  "FUTIDXNIFTY28JUL2022"},
        ValueCase{"EmptyOptionTypeIsFX", tradeLine().optionType(""), 50, "FX", 0, "111111111111011",
                  "FUTIDXNIFTY28JUL2022"},
        ValueCase{"Option", tradeLine().instrument("OPTIDX").strike(" 16500.50 ").optionType("CE"), 50, "CE",
                  16500.5, "111111111111011", "OPTIDXNIFTY28JUL2022"},
        ValueCase{"StrikeNotANumberIsZero", tradeLine().strike("ABC"), 50, "XX", 0, "111111111111011",
                  "FUTIDXNIFTY28JUL2022"},
        ValueCase{"CtclZeroIsNone", tradeLine().ctcl("0"), 50, "XX", 0, "", "FUTIDXNIFTY28JUL2022"},
        ValueCase{"CtclEmpty", tradeLine().ctcl(" "), 50, "XX", 0, "", "FUTIDXNIFTY28JUL2022"},
        ValueCase{"ExpiryWithBlanks", tradeLine().expiry("28 Jul 2022"), 50, "XX", 0, "111111111111011",
                  "FUTIDXNIFTY28JUL2022"},
        ValueCase{"ExpiryWithDashes", tradeLine().expiry("28-Jul-2022"), 50, "XX", 0, "111111111111011",
                  "FUTIDXNIFTY28JUL2022"},
        ValueCase{"ExpiryCompact", tradeLine().expiry("28JUL2022"), 50, "XX", 0, "111111111111011",
                  "FUTIDXNIFTY28JUL2022"}),
    testsupport::CaseName());

TEST(TradeRead, CtclIdMayBeMissing) {
    QByteArray text = tradeLine().text();
    text.truncate(text.lastIndexOf(','));  // 26 fields
    const Trade t = readOne(text);
    EXPECT_EQ(t.ctclId, QString());
    EXPECT_EQ(t.tradePrice, 16500.25);
}

struct ProblemCase {
    const char* name;
    TradeLine line;
    LineProblem problem;
    const char* message;
};

class TradeProblemTest : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(TradeProblemTest, LineIsNotATrade) {
    const ProblemCase& c = GetParam();
    std::optional<LineError> error;
    readOne(c.line.text(), &error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->problem, c.problem);
    EXPECT_EQ(error->line, 1);
    EXPECT_EQ(error->message(), QString::fromUtf8(c.message));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TradeProblemTest,
    ::testing::Values(ProblemCase{"EmptyTradeNumber", tradeLine().tradeNo(" "), LineProblem::NotANumber,
                                  "Line 1: TRADENO \"\" is not a number"},
                      ProblemCase{"QuoteInTradeNumber", tradeLine().tradeNo("50'01"), LineProblem::NotANumber,
                                  "Line 1: TRADENO \"50'01\" is not a number"},
                      ProblemCase{"OrderNumber", tradeLine().orderNo("11A"), LineProblem::NotANumber,
                                  "Line 1: ORDERNO \"11A\" is not a number"},
                      ProblemCase{"EmptyPrice", tradeLine().price(""), LineProblem::NotANumber,
                                  "Line 1: TRADEPRICE \"\" is not a number"},
                      ProblemCase{"PriceText", tradeLine().price("N/A"), LineProblem::NotANumber,
                                  "Line 1: TRADEPRICE \"N/A\" is not a number"},
                      ProblemCase{"FractionalQuantity", tradeLine().qty("7.5"), LineProblem::NotAWholeNumber,
                                  "Line 1: QTY \"7.5\" is not a whole number"},
                      ProblemCase{"EmptyQuantity", tradeLine().qty(""), LineProblem::NotAWholeNumber,
                                  "Line 1: QTY \"\" is not a whole number"},
                      ProblemCase{"TradeDate", tradeLine().tradeDate("28/13/2022 09:15:01"),
                                  LineProblem::NotADate, "Line 1: TRADEDATE \"28/13/2022\" is not a date"},
                      ProblemCase{"Expiry", tradeLine().expiry("31FEB2022"), LineProblem::NotADate,
                                  "Line 1: EXPIRYDATE \"31FEB2022\" is not a date"}),
    testsupport::CaseName());

TEST(TradeRead, FewerThan24FieldsIsNoTrade) {
    std::optional<LineError> error;
    QByteArray text = tradeLine().text();
    for (int i = 0; i < 4; ++i) text.truncate(text.lastIndexOf(','));  // 23 fields
    readOne(text, &error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->problem, LineProblem::TooFewFields);
}

}  // namespace
