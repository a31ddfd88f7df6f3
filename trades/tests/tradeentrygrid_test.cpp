// The trade editor's grid rules without a screen: presets of new lines, the spare line, EX/AS,
// the net price, the totals, the listing's shape and locks, deletion marks and the save check.
#include <gtest/gtest.h>

#include "testsupport/casename.h"
#include "trades/tradeentrygrid.h"

namespace {

using namespace trades;
using testsupport::PrintTo;

// The fixture drives the grid rules without a window. Text goes into the model directly and a test
// then calls the entry method a user's action would lead to, such as cellLeft, removeRow or
// checkForSave, and reads the outcome back from the model or from the returned value. Rows count
// from 0 here, while the messages count lines from 1.
class TradeEntryGridTest : public ::testing::Test {
protected:
    void SetUp() override { entry.reset(TradeEntryGrid::kRowsAfterReset); }
    // Only writes the cell. The rules for leaving a cell run when a test calls cellLeft itself, so
    // a line can be set up without presets getting in the way.
    void type(int row, int column, const QString& text) { model.setText(row, column, text); }
    QString at(int row, int column) const { return model.text(row, column); }
    // A complete line of client A1 with no brokerage.
    void typeLine(int row, const QString& contract, const QString& qty, const QString& price) {
        type(row, kClient, QStringLiteral("A1"));
        type(row, kContract, contract);
        type(row, kQty, qty);
        type(row, kTradePrice, price);
        // A typed 0 counts as given; a blank cell here would make the save check answer "Brokerage
        // is Missing".
        type(row, kBrokerage, QStringLiteral("0"));
    }
    // Fills four cells and leaves the rest blank. The row id tells the trades of a listing apart,
    // and the option type decides what is locked and offered once the trade is listed.
    static TradeCells listedTrade(const QString& rowId, const QString& optionType) {
        TradeCells cells;
        cells[kClient] = QStringLiteral("A1");
        cells[kContract] = QStringLiteral("OPTIDXNIFTY28JUL2022");
        cells[kOptionType] = optionType;
        cells[kRowId] = rowId;
        return cells;
    }
    // Must stay above entry: members are built in the order declared, and entry is constructed
    // with this model.
    ui::GridModel model;
    TradeEntryGrid entry{model};
};

// Leaving the client cell of a blank line does three things at once: it fills option type, trade
// type and status, sets the locks and choices from the instrument type, and returns the contract
// column. For FUTSTK the only option type is FX, and both it and the strike price are locked.
TEST_F(TradeEntryGridTest, AClientOnANewLinePresetsItForTheInstrumentType) {
    struct Case {
        QString type;
        QString option;
        QStringList choices;
        bool optionLocked;
        bool strikeLocked;
    };
    const QList<Case> cases = {{"OPTIDX", "CE", {"CE", "PE"}, false, false},
                               {"OPTSTK", "CA", {"CA", "PA"}, false, false},
                               {"FUTSTK", "FX", {"FX"}, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        // All cases use row 2, so the line has to be blank again each time; otherwise the presets
        // of the preceding type would still stand in it.
        entry.reset(TradeEntryGrid::kRowsAfterReset);
        entry.setInstrumentType(c.type);
        type(2, kClient, QStringLiteral("A1"));
        EXPECT_EQ(entry.cellLeft(2, kClient), std::optional<int>(kContract));
        EXPECT_EQ(at(2, kOptionType), c.option);
        EXPECT_EQ(entry.optionChoices(2), c.choices);
        EXPECT_EQ(entry.isLocked(2, kOptionType), c.optionLocked);
        EXPECT_EQ(entry.isLocked(2, kStrikePrice), c.strikeLocked);
        EXPECT_EQ(at(2, kTradeType), "OPEN");
        EXPECT_EQ(at(2, kStatus), "11");
    }
    // A line that already has a contract keeps its cells.
    type(3, kClient, QStringLiteral("A1"));
    // The contract is in place before the client cell is left, so the line no longer counts as
    // new: no column is returned and the status stays blank instead of becoming 11.
    type(3, kContract, QStringLiteral("FUTSTKABC28JUL2022"));
    EXPECT_EQ(entry.cellLeft(3, kClient), std::nullopt);
    EXPECT_EQ(at(3, kStatus), "");
}

// After the reset there are 10 lines, so row 8 is the next to last. Leaving its client cell
// appends row 10, which already carries the status 11.
TEST_F(TradeEntryGridTest, AClientInTheNextToLastLineAddsASpareLine) {
    entry.setInstrumentType(QStringLiteral("FUTIDX"));
    type(8, kClient, QStringLiteral("A1"));
    entry.cellLeft(8, kClient);
    ASSERT_EQ(model.rowCount(), 11);
    EXPECT_EQ(at(10, kStatus), "11");
    // With 11 lines, row 10 is the last and not the next to last, so leaving its client cell adds
    // nothing.
    type(10, kClient, QStringLiteral("A1"));
    entry.cellLeft(10, kClient);
    EXPECT_EQ(model.rowCount(), 11);
}

TEST_F(TradeEntryGridTest, LeavingQtyWithExAsSetsTheStatusBySign) {
    entry.setExerciseAssignment(true);
    // A negative quantity gives EX. Zero falls on the AS side together with the positive ones, and
    // a blank quantity leaves the status as it was.
    const QList<std::pair<QString, QString>> cases = {{"-50", "EX"}, {"50", "AS"}, {"0", "AS"}, {"", "11"}};
    for (const auto& [qty, status] : cases) {
        SCOPED_TRACE(qty.toStdString());
        // Put back before each case, because the row is reused: without it the blank quantity
        // would find the AS of the case before and not 11.
        type(0, kStatus, QStringLiteral("11"));
        type(0, kQty, qty);
        entry.cellLeft(0, kQty);
        EXPECT_EQ(at(0, kStatus), status);
    }
    entry.setExerciseAssignment(false);
    type(0, kQty, QStringLiteral("-50"));
    entry.cellLeft(0, kTradePrice);
    EXPECT_EQ(at(0, kStatus), "11");
}

// Leaving the trade price copies it into the net price only if that cell is blank. Row 0 gets
// 101.5 in both cells; row 1 keeps its own 100.
TEST_F(TradeEntryGridTest, TheNetPriceFollowsTheTradePriceUntilGiven) {
    type(0, kTradePrice, QStringLiteral("101.5"));
    entry.cellLeft(0, kTradePrice);
    EXPECT_EQ(at(0, kNetPrice), "101.5");
    type(1, kTradePrice, QStringLiteral("101.5"));
    type(1, kNetPrice, QStringLiteral("100"));
    entry.cellLeft(1, kTradePrice);
    EXPECT_EQ(at(1, kNetPrice), "100");
}

// The sign decides which total a quantity joins: 100 + 25 + 0.1 + 0.2 makes 125.3 bought, and -40
// alone is the sale. Blank lines such as row 1 add nothing, and a grid without quantities gives
// "0" for both.
TEST_F(TradeEntryGridTest, TotalsSumBoughtAndSoldQuantitiesExactly) {
    EXPECT_EQ(entry.totals().buy, "0");
    EXPECT_EQ(entry.totals().sale, "0");
    type(0, kQty, QStringLiteral("100"));
    type(2, kQty, QStringLiteral("25"));
    type(3, kQty, QStringLiteral("-40"));
    type(4, kQty, QStringLiteral("0.1"));
    type(5, kQty, QStringLiteral("0.2"));
    EXPECT_EQ(entry.totals().buy, "125.3");
    EXPECT_EQ(entry.totals().sale, "-40");
    // While -40 is typed (it was -30 before) the sale shows without sign.
    type(3, kQty, QStringLiteral("-30"));
    // The text passed in stands in for the stored cell of that row and is not added to it: with
    // -30 stored and -40 typed the sale is 40, neither 30 nor 70.
    EXPECT_EQ(entry.runningTotals(3, QStringLiteral("-40")).sale, "40");
    type(3, kQty, QStringLiteral("-40"));
    // -40 and -0.5 make -40.5, which is given as -41, whereas the buy total above kept its
    // fraction.
    type(6, kQty, QStringLiteral("-0.5"));
    EXPECT_EQ(entry.totals().sale, "-41");  // rounded half away from zero
}

TEST_F(TradeEntryGridTest, AListingLeavesOneBlankLineAfterItsTradesAndLocksThem) {
    // The grid has one line more than there are trades but never fewer than 10: 9 trades fit in 10
    // lines, 10 trades need 11. Each fill replaces the listing before it, or the counts would grow
    // from case to case.
    for (const auto& [trades, rows] : QList<std::pair<int, int>>{{0, 10}, {9, 10}, {10, 11}, {25, 26}}) {
        QList<TradeCells> listed;
        for (int i = 0; i < trades; ++i) listed << listedTrade(QString::number(i + 1), "CE");
        entry.fill(listed, TradeTable::Trades);
        EXPECT_EQ(model.rowCount(), rows) << trades << " trades";
    }
    // The option type of the listed trade itself sets its lock. An FX trade is locked with FX as
    // its one choice; a PE trade stays open and offers all four option types.
    entry.fill({listedTrade("7", "FX"), listedTrade("8", "PE")}, TradeTable::Custodian);
    EXPECT_TRUE(entry.isLocked(0, kOptionType));
    EXPECT_EQ(entry.optionChoices(0), QStringList{"FX"});
    EXPECT_FALSE(entry.isLocked(1, kOptionType));
    EXPECT_EQ(entry.optionChoices(1), (QStringList{"CA", "PA", "CE", "PE"}));
    // Numbers and times of a listed trade cannot be edited. Row 2 is the blank line after the two
    // trades, where the same columns are open for a new one.
    for (const int column : {kTradeNo, kTradeTime, kOrderNo, kOrderTime}) {
        EXPECT_TRUE(entry.isLocked(1, column));
        EXPECT_FALSE(entry.isLocked(2, column));
    }
    EXPECT_EQ(entry.listedTrades().size(), 2);
    // The table handed to fill is kept with each listed trade, so it can be told later where the
    // trade came from.
    EXPECT_EQ(entry.listedTrade(1)->table, TradeTable::Custodian);
}

// With no trades to show, fill presets the first line as leaving a client cell would. It takes the
// instrument type in force at that moment, which is why the type is set before each fill.
TEST_F(TradeEntryGridTest, AnEmptyListingPresetsLineOne) {
    entry.setInstrumentType(QStringLiteral("OPTIDX"));
    entry.fill({}, TradeTable::Trades);
    EXPECT_EQ(at(0, kOptionType), "CE");
    EXPECT_FALSE(entry.isLocked(0, kStrikePrice));
    entry.setInstrumentType(QStringLiteral("FUTSTK"));
    entry.fill({}, TradeTable::Trades);
    EXPECT_EQ(at(0, kOptionType), "FX");
    EXPECT_TRUE(entry.isLocked(0, kStrikePrice));
}

// clientPicked writes the client into the cell in all three cases but presets only the blank line.
// Row 0 holds a listed trade and keeps PE, row 1 has a typed contract and keeps its blank option
// type, row 2 gets CA and 11.
TEST_F(TradeEntryGridTest, F3PresetsOnlyALineWithoutContractOrTrade) {
    entry.setInstrumentType(QStringLiteral("OPTSTK"));
    entry.fill({listedTrade("7", "PE")}, TradeTable::Trades);
    entry.clientPicked(0, QStringLiteral("B2"));
    EXPECT_EQ(at(0, kClient), "B2");
    EXPECT_EQ(at(0, kOptionType), "PE");
    type(1, kContract, QStringLiteral("OPTSTKABC28JUL2022"));
    entry.clientPicked(1, QStringLiteral("B2"));
    EXPECT_EQ(at(1, kOptionType), "");
    entry.clientPicked(2, QStringLiteral("B2"));
    EXPECT_EQ(at(2, kOptionType), "CA");
    EXPECT_EQ(at(2, kStatus), "11");
}

TEST_F(TradeEntryGridTest, DeletingMarksListedTradesAndDropsNewLines) {
    entry.fill({listedTrade("7", "CE"), listedTrade("8", "CE")}, TradeTable::Trades);
    type(2, kClient, QStringLiteral("NEW"));
    // The new line goes first, from the bottom, so the listed trades above keep their rows.
    // Removing row 0 then moves trade 8 up into it, and both the cells and listedTrade(0) must
    // follow. Only trade 7 is marked; the new line has no row id to mark.
    entry.removeRow(2);
    entry.removeRow(0);
    ASSERT_EQ(entry.marked().size(), 1);
    EXPECT_EQ(entry.marked()[0].rowId, "7");
    EXPECT_EQ(at(0, kRowId), "8");
    EXPECT_EQ(entry.listedTrade(0)->rowId, "8");
    // A reset also forgets the deletion marks, so they cannot carry over into the next listing.
    entry.reset(TradeEntryGrid::kRowsAfterReset);
    EXPECT_TRUE(entry.marked().isEmpty());
}

TEST_F(TradeEntryGridTest, TheSaveCheckNamesTheFirstFaultyLineWhereverTheCursorIs) {
    struct Case {
        const char* name;
        int column;
        QString text;
        QString message;
    };
    // Each case spoils one cell of an otherwise complete line. 31FEB2022 has the shape of a date
    // but names no day, FUT28JUL2022 has three characters before its date instead of six, and the
    // client of 16 letters is one over the limit.
    const QList<Case> cases = {
        {"contract", kContract, "", "Blank Contract in Line:3"},
        {"qty", kQty, "", "Blank Qty in Line:3"},
        {"price", kTradePrice, "", "Trade Price is blank in Line:3"},
        {"brokerage", kBrokerage, "", "Brokerage is Missing in Line:3"},
        {"no expiry", kContract, "FUTIDXNIFTY",
         "Line 3, column Contract: the contract must end in its expiry date "
         "(ddMONyyyy) after at least six characters."},
        {"short", kContract, "FUT28JUL2022",
         "Line 3, column Contract: the contract must end in its expiry date "
         "(ddMONyyyy) after at least six characters."},
        {"no such day", kContract, "FUTIDXNIFTY31FEB2022",
         "Line 3, column Contract: the contract must end in its "
         "expiry date (ddMONyyyy) after at least six characters."},
        {"long client", kClient, "ABCDEFGHIJKLMNOP", "Line 3, column Client: at most 15 characters."},
        {"long status", kStatus, "111", "Line 3, column AS/EX Flag: at most 2 characters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entry.reset(TradeEntryGrid::kRowsAfterReset);
        for (const int row : {0, 2}) typeLine(row, QStringLiteral("FUTIDXNIFTY28JUL2022"), "5", "7");
        // Shows the lines pass before the cell is spoiled, so the problem found afterwards can
        // only come from that cell.
        EXPECT_FALSE(entry.checkForSave());
        type(2, c.column, c.text);
        const std::optional<TradeEntryGrid::Problem> problem = entry.checkForSave();
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->message, c.message);
        EXPECT_EQ(problem->row, 2);
        EXPECT_EQ(problem->column, c.column);
    }
    // A line without a client is not examined.
    entry.reset(TradeEntryGrid::kRowsAfterReset);
    type(4, kQty, QStringLiteral("5"));
    EXPECT_FALSE(entry.checkForSave());
}

// Follows one line from typed text to the write request. Blanks around the quantity are ignored,
// its minus sign gives buySell "2", the trade price loses its sign, and the blank net and strike
// prices become 0. The net price stays 0 because no cell is left here, so nothing copies the trade
// price.
TEST_F(TradeEntryGridTest, FiguresAreReadExactlyAndNumbersFromTheirDigits) {
    entry.setInstrumentType(QStringLiteral("FUTIDX"));
    type(0, kClient, QStringLiteral("A1"));
    type(0, kContract, QStringLiteral("FUTIDXNIFTY28JUL2022"));
    type(0, kQty, QStringLiteral(" -5 "));
    type(0, kTradePrice, QStringLiteral("-0.1"));
    type(0, kBrokerage, QStringLiteral("12.50"));
    type(0, kTradeNo, QStringLiteral("1234567"));
    // Eighteen digits are more than a double holds exactly, so a detour through floating point
    // would change the last ones.
    type(0, kOrderNo, QStringLiteral("100000000000001234"));
    ASSERT_FALSE(entry.checkForSave());
    const TradeSave save = entry.saveRequest(QDate(2022, 7, 14), TradeTable::Trades);
    ASSERT_EQ(save.lines.size(), 1);
    const TradeWrite& line = save.lines[0];
    EXPECT_EQ(line.qty, core::Decimal(-5));
    EXPECT_EQ(line.tradePrice, *core::Decimal::parse("0.1"));
    EXPECT_EQ(line.netPrice, core::Decimal(0));
    EXPECT_EQ(line.strikePrice, core::Decimal(0));
    EXPECT_EQ(line.brokerage, *core::Decimal::parse("12.5"));
    EXPECT_EQ(line.tradeNo, "1234567");
    EXPECT_EQ(line.orderNo, "100000000000001234");
    EXPECT_EQ(line.buySell, "2");
    // What remains of the contract between the six characters FUTIDX and the nine of 28JUL2022.
    EXPECT_EQ(line.symbol, "NIFTY");
    EXPECT_EQ(line.expiry, QDate(2022, 7, 28));
}

// A figure the trade file's reader would refuse, typed into a line: the save check names the
// line, the column and what is wrong.
struct FigureCase {
    const char* name;
    int column;
    const char* text;
    const char* message;
    int cursorColumn = -1;  // the column the cursor goes to: the column typed into unless given
};

// Takes the parameter interface alone, as the base fixture already derives from ::testing::Test
// and TestWithParam would bring in a second one.
class TradeEntryFigures : public TradeEntryGridTest, public ::testing::WithParamInterface<FigureCase> {};

TEST_P(TradeEntryFigures, AreRefusedNamingLineAndColumn) {
    const FigureCase& c = GetParam();
    entry.setInstrumentType(QStringLiteral("OPTIDX"));
    for (const int row : {0, 1}) {
        // Chosen to sit just inside the limits: the quantity is the lowest allowed, and 9999999999
        // x 99.99 = 999899999900.01 is still below 999999999999.99. Raising the price to 100.01
        // gives 1000099999899.99, which is how the last case gets beyond the amount while both
        // figures are valid by themselves.
        typeLine(row, QStringLiteral("OPTIDXNIFTY28JUL2022"), "-9999999999", "99.99");
        type(row, kStrikePrice, QStringLiteral("17000.5"));
    }
    ASSERT_FALSE(entry.checkForSave());
    type(1, c.column, QString::fromLatin1(c.text));
    const std::optional<TradeEntryGrid::Problem> problem = entry.checkForSave();
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->message, QString::fromLatin1(c.message));
    EXPECT_EQ(problem->row, 1);
    // A negative cursorColumn means the cursor goes to the column typed into. The product case
    // types a trade price but expects the cursor on Qty.
    EXPECT_EQ(problem->column, c.cursorColumn < 0 ? c.column : c.cursorColumn);
}

// Form is judged before range: 1e30 and 1.5 are "not a whole number", while 0 and fifteen digits
// are well formed but out of range. Zero is refused for quantity and trade price, whereas strike
// price and brokerage start at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, TradeEntryFigures,
    ::testing::Values(
        FigureCase{"QtyWithLettersAfter", kQty, "12abc",
                   "Line 2, column Qty: \"12abc\" is not a whole number."},
        FigureCase{"QtyWithExponent", kQty, "1e30", "Line 2, column Qty: \"1e30\" is not a whole number."},
        FigureCase{"QtyOfFifteenDigits", kQty, "123456789012345",
                   "Line 2, column Qty: \"123456789012345\" is out of range (-9999999999 to -1 or 1 to "
                   "9999999999)."},
        FigureCase{"QtyZero", kQty, "0",
                   "Line 2, column Qty: \"0\" is out of range (-9999999999 to -1 or 1 to 9999999999)."},
        FigureCase{"QtyWithDecimals", kQty, "1.5", "Line 2, column Qty: \"1.5\" is not a whole number."},
        FigureCase{"PriceNaN", kTradePrice, "NaN", "Line 2, column Trade Price: \"NaN\" is not a number."},
        FigureCase{"PriceOfTwentyDigits", kTradePrice, "12345678901234567890",
                   "Line 2, column Trade Price: \"12345678901234567890\" is out of range "
                   "(-999999999999.99 to -0.01 or 0.01 to 999999999999.99)."},
        FigureCase{"PriceZero", kTradePrice, "0.00",
                   "Line 2, column Trade Price: \"0.00\" is out of range (-999999999999.99 to -0.01 or 0.01 "
                   "to 999999999999.99)."},
        FigureCase{"PriceWithThreeDecimals", kTradePrice, "10.125",
                   "Line 2, column Trade Price: \"10.125\" has more than 2 decimals."},
        FigureCase{"StrikeNegative", kStrikePrice, "-5",
                   "Line 2, column StrikePrice: \"-5\" is out of range (0 to 999999999999.99)."},
        FigureCase{"StrikeInfinite", kStrikePrice, "inf",
                   "Line 2, column StrikePrice: \"inf\" is not a number."},
        FigureCase{"BrokerageNoNumber", kBrokerage, "x", "Line 2, column Brokerage: \"x\" is not a number."},
        FigureCase{"BrokerageOfThirteenDigits", kBrokerage, "1234567890123",
                   "Line 2, column Brokerage: \"1234567890123\" is out of range (0 to 999999999999.99)."},
        FigureCase{"NetPriceWithLetters", kNetPrice, "101.5x",
                   "Line 2, column Net Price: \"101.5x\" is not a number."},
        FigureCase{"ValueBeyondTheAmountColumn", kTradePrice, "100.01",
                   "Line 2, columns Qty x Trade Price: -9999999999 x 100.01 is out of range "
                   "(-999999999999.99 to 999999999999.99).",
                   kQty}),
    testsupport::CaseName());

}  // namespace
