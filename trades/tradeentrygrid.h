#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/gui/gridmodel.h"
#include "trades/tradeeditstore.h"

namespace trades {

// The trade editor's grid rules, over the grid's model: the twenty columns, which cells take
// typing, the option types a line offers, what leaving a cell fills in, the buy and sale
// totals, the listed trades, the lines marked for deletion, and the check and shape of a save.
// Every cell is text; a cell's number is the number its text starts with (exact, 0 when none).
class TradeEntryGrid {
public:
    static constexpr int kRowsAtLoad = 500;
    static constexpr int kRowsAfterReset = 10;

    // Gives the model the twenty columns.
    explicit TradeEntryGrid(ui::GridModel& model);

    // The twenty columns with their headings, typing limits and the four hidden ones.
    static QList<ui::GridColumn> columns();

    // The instrument type chosen ("Index"): the option types of new lines and whether the
    // strike price takes typing (only for types beginning "OPT").
    void setInstrumentType(const QString& type) { instrumentType_ = type; }
    const QString& instrumentType() const { return instrumentType_; }
    // "EX/AS Trades": leaving a quantity sets the line's status to EX or AS.
    void setExerciseAssignment(bool on) { exerciseAssignment_ = on; }

    // Empties the grid: `rows` blank lines, no listed trades, no marks.
    void reset(int rows);

    // Whether the cell takes typing: trade type and status never, the strike price only for
    // option types, trade and order numbers and times not on listed trades, the option type as
    // the line's option cell says.
    bool isLocked(int row, int column) const;
    // The option types the line offers.
    QStringList optionChoices(int row) const;

    // Leaving a cell: a spare line ahead of the one being typed, the preset of a new line, the
    // EX/AS status, the net price from the trade price. Returns the column the cursor goes to in
    // the row (the contract, after a new line's preset), or none.
    std::optional<int> cellLeft(int row, int column);
    // A client picked with F3 into the row: the preset runs on a line with neither a contract
    // nor a listed trade.
    void clientPicked(int row, const QString& code);

    // The totals of the quantities: bought as a plain number, sold rounded to a whole number
    // with its minus sign ("0" when none).
    struct Totals {
        QString buy;
        QString sale;
    };
    Totals totals() const;
    // The totals while `typed` is being typed into the quantity of the row.
    Totals runningTotals(int row, const QString& typed) const;

    // Lists trades of `table` (the marks go): max(10, N + 1) lines; on listed lines the trade and order
    // numbers and times take no typing and a future's option type is a fixed FX. No trades: line
    // 1 is preset for the instrument type.
    void fill(const QList<TradeCells>& trades, TradeTable table);

    // Takes the line out of the grid; a listed trade is marked for deletion at the next save.
    void removeRow(int row);
    const QList<TradeRef>& marked() const { return marked_; }
    // The listed trades still in the grid.
    QList<TradeRef> listedTrades() const;
    // The listed trade of a line; none for a line keyed in.
    std::optional<TradeRef> listedTrade(int row) const;

    // What is wrong with the lines to save: every line with a client needs a contract, a
    // quantity, a trade price and a brokerage; its contract must end in an expiry date
    // (ddMONyyyy) after at least six characters; no text may be longer than its column; its
    // figures are read as the trade file's reader reads them (a plain decimal number, nothing
    // after it): the quantity a whole number of 1 to 9999999999 either way, the prices and the
    // strike within the trade file's columns (the trade price not zero), the brokerage within
    // the refresh's amount column, and the quantity times the price too. The figures of a
    // listed trade no cell of which was changed are the ones it is stored with, and pass as they
    // are (an empty net price stays empty).
    struct Problem {
        QString message;
        int row = -1;
        int column = -1;
    };
    std::optional<Problem> checkForSave() const;
    // The save of every line with a client (new lines into `newLines`) and the marked
    // trades. Lines must have passed checkForSave().
    TradeSave saveRequest(const QDate& tradeDate, TradeTable newLines) const;

    ui::GridModel& model() { return model_; }

private:
    struct OptionCell {
        QStringList choices;
        bool locked = false;
    };
    // A line's figures as they are stored.
    struct Figures {
        core::Decimal strike;
        core::Decimal qty;
        core::Decimal tradePrice;
        core::Decimal brokerage;
        core::Decimal netPrice;
    };
    // Reads the figures of the line; what is wrong with the first that is not taken.
    std::optional<Problem> readFigures(int row, Figures* figures) const;
    // A listed trade none of whose cells was changed since the listing.
    bool asListed(int row) const;

    struct RowState {
        std::optional<OptionCell> option;  // none: as a new line of the instrument type
        std::optional<TradeTable> listedFrom;
    };

    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    // The option cell of a new line of the instrument type.
    OptionCell newLineOption() const;
    bool isOptionType() const;
    void presetNewLine(int row);
    Totals sum(int typedRow, const QString& typed, bool saleWithSign) const;
    void syncRows();

    ui::GridModel& model_;
    std::vector<RowState> rows_;
    QList<TradeRef> marked_;
    QString instrumentType_;
    bool exerciseAssignment_ = false;
};

// The expiry date a contract ends in (ddMONyyyy, after at least six characters); none
// otherwise.
std::optional<QDate> contractExpiry(const QString& contract);

}  // namespace trades
