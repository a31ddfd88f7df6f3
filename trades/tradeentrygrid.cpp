/*
 * Turns the cells of a trade entry grid into checked, typed trade records and applies the rules
 * that fill cells in while a line is typed. The text lives in the grid model, and rows_ runs
 * parallel to it with each line's option choices and source table, so both must keep the same
 * order. fill() or reset() starts a sheet, cellLeft() and clientPicked() complete lines, and
 * removeRow() collects deletions in marked_. Before a save, checkForSave() must return nothing,
 * because saveRequest() reads the same cells again and ignores refusals.
 */
#include "trades/tradeentrygrid.h"

#include <array>

#include "core/base/fieldreader.h"
#include "core/db/numberbound.h"
#include "core/numbers.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"

namespace trades {

namespace {

// The lenient reading, used for totals, defaults and listed trades left unchanged: text after the
// number is ignored. Figures typed by the user go through readQuantity() and readFigure() before a
// save, which refuse such text.
core::Decimal numberOf(const QString& text) {
    return functions::LeadingDecimal(text);
}

QString decimalText(const core::Decimal& value) {
    return QString::fromStdString(value.toShortString());
}

// A trade or order number as stored: the digits of the number its text starts with, "0" for an
// empty cell.
QString numberText(const QString& text) {
    return text.isEmpty() ? QStringLiteral("0") : decimalText(numberOf(text).normalized());
}

// The order within these lists matters: the first entry is what a new line's option type cell is
// preset to.
const QStringList kIndexOptions{QStringLiteral("CE"), QStringLiteral("PE")};
const QStringList kOtherOptions{QStringLiteral("CA"), QStringLiteral("PA")};
// Offered on listed lines that are not futures, whatever instrument type is chosen at the moment.
const QStringList kListedOptions{QStringLiteral("CA"), QStringLiteral("PA"), QStringLiteral("CE"),
                                 QStringLiteral("PE")};
const QStringList kFuture{QStringLiteral("FX")};

// The grid's texts and the trade table's columns they are written into.
struct TextColumn {
    int column;
    const char* name;
};
// Drives both the typing limits in columns() and the length check in checkForSave(), so a text
// column added here gets both. The name must exist in the trade table, as columnWidth()
// dereferences what it finds.
constexpr std::array<TextColumn, 7> kTextColumns = {{{kClient, "CLIENTCODE"},
                                                     {kContract, "SECURITYNAME"},
                                                     {kOptionType, "OPTIONTYPE"},
                                                     {kStatus, "TRADESTATUS"},
                                                     {kTradeTime, "TRADE_TIME"},
                                                     {kOrderTime, "ORDER_TIME"},
                                                     {kOrgClient, "ORGCLIENTID"}}};

// The longest text the trade table's column takes.
int columnWidth(const char* name) {
    // Built once and kept, since checkForSave() asks for widths for each text column of each line.
    static const db::TableDef trades = schema::fotrnmastTable();
    const db::Column* column = trades.column(QString::fromLatin1(name));
    Q_ASSERT(column != nullptr);
    return column->length;
}

// The figures a line's cells may hold, as the trade file's reader takes them: its staging
// table's columns for the quantity, the price and the strike, the refresh's amount column for
// the brokerage.
struct FigureBounds {
    core::NumberBound quantity;  // a whole number either way, not zero
    core::NumberBound price;
    core::NumberBound netPrice;
    core::NumberBound strike;
    core::NumberBound brokerage;
};

const FigureBounds& figureBounds() {
    // Worked out on the first call and then shared. readFigures() keeps references to these
    // bounds, which is sound because the object lives until the program ends.
    static const FigureBounds bounds = [] {
        const db::TableDef staging = schema::trfoTable();
        const auto staged = [&](const char* name) {
            const db::Column* column = staging.column(QString::fromLatin1(name));
            Q_ASSERT(column != nullptr);
            // The three flags are, in order, negative allowed, zero allowed and empty read as
            // zero. A staged figure therefore starts as zero or more and must be given; the lines
            // below loosen or tighten that per figure.
            return core::NumberBound{column->precision, column->scale, false, true, false};
        };
        FigureBounds b;
        const db::Column* qty = staging.column(QStringLiteral("QTY"));
        Q_ASSERT(qty != nullptr);
        // Only the digits before the decimal point count for a whole number: a precision of 12
        // with a scale of 2 would leave 10 digits. The max() keeps a negative scale from adding
        // digits.
        b.quantity = core::NumberBound{qty->precision - std::max(qty->scale, 0), 0, true, false, false};
        // A price keeps the sign typed (a listed trade stores it so); only the net price may be
        // zero or empty, as it takes the trade price until it is given.
        b.price = staged("TRADEPRICE");
        b.price.negativeAllowed = true;
        b.price.zeroAllowed = false;
        b.netPrice = staged("TRADEPRICE");
        b.netPrice.negativeAllowed = true;
        b.netPrice.emptyIsZero = true;
        // The strike of a future is left empty.
        b.strike = staged("STRIKEPRICE");
        b.strike.emptyIsZero = true;
        const db::Column amount = schema::liveMarginAmount();
        b.brokerage = core::NumberBound{amount.precision, amount.scale, false, true, false};
        return b;
    }();
    return bounds;
}

// The longest text a figure of the bound takes: its sign, digits, point and decimals.
int figureLength(const core::NumberBound& bound) {
    const int decimals = std::max(bound.scale, 0);
    // With 10 whole digits, 2 decimals and a sign allowed this gives 1 + 10 + 3 = 14 characters.
    // The point is counted only when there are decimals.
    return (bound.negativeAllowed ? 1 : 0) + bound.wholeDigits() + (decimals > 0 ? decimals + 1 : 0);
}

// What a figure that takes either sign but not zero may be: "-9999999999 to -1 or 1 to
// 9999999999".
QString eitherSignRange(core::NumberBound bound) {
    // The bound is a copy, so clearing its flags does not touch the shared one. With both cleared,
    // range() describes the positive half alone.
    bound.negativeAllowed = false;
    bound.zeroAllowed = false;
    const QString positive = bound.range();
    // Depends on range() joining its ends with " to ". "1 to 9999999999" splits into "1" and
    // "9999999999", which are then mirrored with minus signs in front of the positive half.
    const QStringList ends = positive.split(QStringLiteral(" to "));
    return QStringLiteral("-%1 to -%2 or %3").arg(ends.last(), ends.first(), positive);
}

// The quantity: a whole number from 1 up to the staging table's digits, bought, or the same
// with a minus sign, sold.
std::optional<core::FieldError> readQuantity(const QString& text, const QString& field, core::Decimal* qty) {
    const core::NumberBound& bound = figureBounds().quantity;
    const int digits = bound.wholeDigits();
    qint64 largest = 0;
    // Builds the largest number of that many nines: 10 digits give 9999999999. The result fits a
    // qint64 up to 18 digits, so a wider quantity column would need another type here.
    for (int digit = 0; digit < digits; ++digit) largest = largest * 10 + 9;
    qint64 value = 0;
    std::optional<core::FieldError> error = core::readWhole(text.toUtf8(), field, digits, -largest, &value);
    // The limits passed to readWhole() run from minus the largest to the largest and so include
    // zero, which has to be refused separately. The range is left empty because the next step
    // fills it in.
    if (!error && value == 0) {
        error = core::FieldError{.problem = core::FieldProblem::OutOfRange,
                                 .field = field,
                                 .value = core::shownField(text.trimmed()),
                                 .range = {},
                                 .limit = 0};
    }
    // Must follow the zero check, so that a refused zero and a number that is too large show the
    // same two-sided range.
    if (error && error->problem == core::FieldProblem::OutOfRange) error->range = eitherSignRange(bound);
    // On a refusal the caller's quantity is left untouched.
    if (!error) *qty = core::Decimal(value);
    return error;
}

// A price, strike or brokerage within its bound.
std::optional<core::FieldError> readFigure(const QString& text, const QString& field,
                                           const core::NumberBound& bound, core::Decimal* value) {
    std::optional<core::FieldError> error = core::readDecimal(text.toUtf8(), field, bound, value);
    // Rewrites the range only for a figure that takes both signs but not zero, which among the
    // present bounds is the trade price. The others can be described by one unbroken range, since
    // zero is allowed in them.
    if (error && error->problem == core::FieldProblem::OutOfRange && bound.negativeAllowed &&
        !bound.zeroAllowed)
        error->range = eitherSignRange(bound);
    return error;
}

}  // namespace

std::optional<QDate> contractExpiry(const QString& contract) {
    // Six leading characters plus nine for the date. In "FUTIDXABC28MAR2024" the last nine are
    // "28MAR2024", giving day 28, month 3 and year 2024.
    if (contract.size() < 15) return std::nullopt;
    static const QStringList months{"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                    "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    const QString tail = contract.right(9);
    bool dayOk = false;
    bool yearOk = false;
    const int day = tail.left(2).toInt(&dayOk);
    // An unknown month gives index -1 and so month 0, which is refused below.
    const int month = int(months.indexOf(tail.mid(2, 3).toUpper())) + 1;
    const int year = tail.right(4).toInt(&yearOk);
    // toInt() also accepts a sign or leading space, so " 5MAR2024" or "05MAR+024" would pass as
    // numbers. Requiring a digit in the first place of the day and of the year rules these out.
    if (!dayOk || !yearOk || month == 0 || !tail.at(0).isDigit() || !tail.at(5).isDigit())
        return std::nullopt;
    const QDate date(year, month, day);
    // Catches days the month does not have, such as 31FEB2024.
    if (!date.isValid()) return std::nullopt;
    return date;
}

// Keeps a reference to the model, which must outlive this object. No lines are created here; they
// come with reset() or fill().
TradeEntryGrid::TradeEntryGrid(ui::GridModel& model) : model_(model) {
    model_.setColumns(columns());
}

QList<ui::GridColumn> TradeEntryGrid::columns() {
    // The position of a heading is its column number: the column constants index this list, so the
    // two orders must change together.
    const QStringList headings{"Client",    "Client Name", "Contract",   "Option Type", "StrikePrice",
                               "Qty",       "Trade Type",  "AS/EX Flag", "Trade Price", "Brokerage",
                               "Net Price", "Trade No",    "Trade Time", "Order No",    "Order Time",
                               "Row Id",    "BrokRecal",   "BrokRound",  "BrokOld",     "Org. Code"};
    QList<ui::GridColumn> columns;
    for (const QString& heading : headings) {
        ui::GridColumn column;
        column.caption = heading;
        column.editable = true;
        column.sortable = false;
        columns << column;
    }
    // Every key typed into the grid is a capital, as the codes and contracts are stored.
    for (ui::GridColumn& column : columns) column.upperCase = true;
    columns[kClientName].width = 160;
    columns[kContract].width = 180;
    // The identifiers widen to their widest value (the grid fits its columns to their cells).
    for (const int identifier : {kClient, kContract, kTradeNo, kOrderNo, kOrgClient})
        columns[identifier].fitsValues = true;
    // The table's widths go in first, because the fixed limits that follow replace them for the
    // trade and order times.
    for (const TextColumn& text : kTextColumns) columns[text.column].maxLength = columnWidth(text.name);
    columns[kTradeNo].maxLength = 7;
    columns[kTradeTime].maxLength = 8;
    columns[kOrderNo].maxLength = 15;
    columns[kOrderTime].maxLength = 8;
    const FigureBounds& bounds = figureBounds();
    // These lengths only limit typing. Whether the text is a number within its bound is decided in
    // readFigures().
    columns[kQty].maxLength = figureLength(bounds.quantity);
    columns[kStrikePrice].maxLength = figureLength(bounds.strike);
    columns[kTradePrice].maxLength = figureLength(bounds.price);
    columns[kBrokerage].maxLength = figureLength(bounds.brokerage);
    columns[kNetPrice].maxLength = figureLength(bounds.netPrice);
    // Hidden columns still hold data: the row id ties a line to its stored trade, and the three
    // brokerage values are carried through to the save.
    for (const int hidden : {kRowId, kBrokRecal, kBrokRound, kBrokOld}) columns[hidden].hidden = true;
    return columns;
}

QString TradeEntryGrid::cell(int row, int column) const {
    return model_.text(row, column);
}

void TradeEntryGrid::setCell(int row, int column, const QString& text) {
    model_.setText(row, column, text);
}

void TradeEntryGrid::syncRows() {
    // Adds or drops states at the end only. That suits lines appended to the model, but a line
    // taken from the middle needs its own state erased, as removeRow() does, or later states would
    // belong to the wrong lines.
    rows_.resize(std::size_t(model_.rowCount()));
}

bool TradeEntryGrid::isOptionType() const {
    return instrumentType_.left(3) == QLatin1String("OPT");
}

TradeEntryGrid::OptionCell TradeEntryGrid::newLineOption() const {
    if (!isOptionType()) return {kFuture, true};
    // "OPTIDX" offers CE and PE, any other type beginning with OPT offers CA and PA. A type that
    // is not an option has already returned with a locked FX.
    return {instrumentType_ == QLatin1String("OPTIDX") ? kIndexOptions : kOtherOptions, false};
}

void TradeEntryGrid::reset(int rows) {
    model_.clear();
    model_.setRowCount(rows);
    rows_.assign(std::size_t(rows), RowState{});
    // Deletions marked but not yet saved are forgotten here.
    marked_.clear();
}

bool TradeEntryGrid::isLocked(int row, int column) const {
    switch (column) {
        case kTradeType:
        case kStatus:
            return true;
        case kStrikePrice:
            return !isOptionType();
        case kTradeNo:
        case kTradeTime:
        case kOrderNo:
        case kOrderTime:
            // Depends on the line and not just on the column: the same cells stay open on a line
            // keyed in, which has no stored trade behind it.
            return listedTrade(row).has_value();
        case kOptionType: {
            // A line without an option cell of its own follows the instrument type chosen now.
            // Once a line has been preset or listed, it keeps its own choices and lock even if the
            // instrument type changes.
            if (row < 0 || std::size_t(row) >= rows_.size() || !rows_[std::size_t(row)].option)
                return newLineOption().locked;
            return rows_[std::size_t(row)].option->locked;
        }
        default:
            return false;
    }
}

QStringList TradeEntryGrid::optionChoices(int row) const {
    if (row < 0 || std::size_t(row) >= rows_.size() || !rows_[std::size_t(row)].option)
        return newLineOption().choices;
    return rows_[std::size_t(row)].option->choices;
}

void TradeEntryGrid::presetNewLine(int row) {
    const OptionCell option = newLineOption();
    // There is no range check here: the caller must have run syncRows() and checked the row.
    rows_[std::size_t(row)].option = option;
    setCell(row, kOptionType, option.choices.first());
    setCell(row, kTradeType, QStringLiteral("OPEN"));
    setCell(row, kStatus, QStringLiteral("11"));
}

std::optional<int> TradeEntryGrid::cellLeft(int row, int column) {
    // The model may have gained lines since the last call, and the steps below index rows_ by row.
    syncRows();
    if (row < 0 || row >= model_.rowCount()) return std::nullopt;
    std::optional<int> moveTo;
    // 1. A spare line ahead of the line being typed.
    if (column == kClient && row == model_.rowCount() - 2 && !cell(row, kClient).isEmpty()) {
        const int spare = model_.appendRow();
        syncRows();
        setCell(spare, kStatus, QStringLiteral("11"));
    }
    // 2. A client on a line without a contract: the new line's preset, then the contract.
    if (column == kClient && !cell(row, kClient).isEmpty() && cell(row, kContract).isEmpty()) {
        presetNewLine(row);
        moveTo = kContract;
    }
    // 3. EX/AS by the sign of the quantity.
    if ((column == kQty || column == kTradePrice) && exerciseAssignment_ && !cell(row, kQty).isEmpty())
        setCell(row, kStatus,
                numberOf(cell(row, kQty)).sign() < 0 ? QStringLiteral("EX") : QStringLiteral("AS"));
    // 4. The net price follows the trade price until it is given.
    if (column == kTradePrice && numberOf(cell(row, kNetPrice)).isZero())
        setCell(row, kNetPrice, decimalText(numberOf(cell(row, kTradePrice))));
    return moveTo;
}

void TradeEntryGrid::clientPicked(int row, const QString& code) {
    syncRows();
    if (row < 0 || row >= model_.rowCount()) return;
    setCell(row, kClient, code);
    // The client is already set at this point, so picking one on a line with a contract or a
    // stored trade changes the client alone.
    if (!cell(row, kContract).isEmpty() || !cell(row, kRowId).isEmpty()) return;
    OptionCell option = newLineOption();
    // The option cell of an option line keeps the lock it has.
    if (isOptionType()) option.locked = isLocked(row, kOptionType);
    rows_[std::size_t(row)].option = option;
    setCell(row, kOptionType, option.choices.first());
    setCell(row, kTradeType, QStringLiteral("OPEN"));
    setCell(row, kStatus, QStringLiteral("11"));
}

TradeEntryGrid::Totals TradeEntryGrid::totals() const {
    // Row -1 matches no line, so every quantity comes from the model.
    return sum(-1, {}, true);
}

TradeEntryGrid::Totals TradeEntryGrid::runningTotals(int row, const QString& typed) const {
    return sum(row, typed, false);
}

TradeEntryGrid::Totals TradeEntryGrid::sum(int typedRow, const QString& typed, bool saleWithSign) const {
    core::Decimal bought;
    core::Decimal sold;
    for (int row = 0; row < model_.rowCount(); ++row) {
        // For the line being typed the text passed in replaces the cell, which may still hold the
        // previous quantity.
        const core::Decimal qty = numberOf(row == typedRow ? typed : cell(row, kQty));
        if (qty.sign() > 0) bought = bought + qty;
        if (qty.sign() < 0) sold = sold + qty;
    }
    // The sale is shown as a whole number, rounded half away from zero as the database rounds;
    // while a quantity is typed, without its sign.
    const core::Decimal sale = saleWithSign ? sold.round(0) : sold.abs().round(0);
    return {decimalText(bought), decimalText(sale)};
}

void TradeEntryGrid::fill(const QList<TradeCells>& trades, TradeTable table) {
    // Leaves at least one blank line after the trades: 3 trades give 10 lines, 25 give 26.
    const int rows = std::max<int>(kRowsAfterReset, int(trades.size()) + 1);
    model_.clear();
    rows_.assign(std::size_t(rows), RowState{});
    marked_.clear();
    QList<QVariantList> values;
    values.reserve(rows);
    for (qsizetype i = 0; i < trades.size(); ++i) {
        const TradeCells& trade = trades[i];
        QVariantList line;
        line.reserve(kTradeColumnCount);
        for (const QString& text : trade) line << (text.isEmpty() ? QVariant() : QVariant(text));
        values << line;
        RowState& state = rows_[std::size_t(i)];
        // Remembers the table per line, so that a later save or deletion goes back to where the
        // trade came from.
        state.listedFrom = table;
        state.option = trade[kOptionType] == QLatin1String("FX") ? OptionCell{kFuture, true}
                                                                 : OptionCell{kListedOptions, false};
    }
    while (values.size() < rows) values << QVariantList();
    model_.takeRows(std::move(values));
    if (!trades.isEmpty()) return;
    // No trades: line 1 waits for a trade of the instrument type.
    const OptionCell option = newLineOption();
    rows_[0].option = option;
    // Comes after takeRows(), as the model has no line to write to before that. Unlike
    // presetNewLine(), this sets the option type alone and leaves trade type and status empty.
    setCell(0, kOptionType, option.choices.first());
}

void TradeEntryGrid::removeRow(int row) {
    syncRows();
    if (row < 0 || row >= model_.rowCount()) return;
    // The reference must be taken before the line goes, because the row id is read from its hidden
    // cell. A line keyed in has none and simply disappears.
    if (const std::optional<TradeRef> listed = listedTrade(row)) marked_ << *listed;
    model_.removeRows(row, 1);
    // Erases the state at the same position, keeping the states of the lines below in step with
    // the model.
    rows_.erase(rows_.begin() + row);
}

std::optional<TradeRef> TradeEntryGrid::listedTrade(int row) const {
    // The const methods cannot call syncRows(), so a line the model has gained but rows_ has not
    // is treated as keyed in.
    if (row < 0 || std::size_t(row) >= rows_.size() || !rows_[std::size_t(row)].listedFrom)
        return std::nullopt;
    const QString rowId = cell(row, kRowId);
    if (rowId.isEmpty()) return std::nullopt;
    return TradeRef{*rows_[std::size_t(row)].listedFrom, rowId};
}

QList<TradeRef> TradeEntryGrid::listedTrades() const {
    QList<TradeRef> listed;
    for (int row = 0; row < model_.rowCount(); ++row)
        if (const std::optional<TradeRef> trade = listedTrade(row)) listed << *trade;
    return listed;
}

std::optional<TradeEntryGrid::Problem> TradeEntryGrid::checkForSave() const {
    const QList<ui::GridColumn> headings = columns();
    for (int row = 0; row < model_.rowCount(); ++row) {
        // saveRequest() skips lines without a client by the same test, so whatever else such a
        // line holds is neither checked nor saved.
        if (cell(row, kClient).isEmpty()) continue;
        const QString line = QString::number(row + 1);
        if (cell(row, kContract).isEmpty())
            return Problem{QStringLiteral("Blank Contract in Line:") + line, row, kContract};
        if (cell(row, kQty).isEmpty()) return Problem{QStringLiteral("Blank Qty in Line:") + line, row, kQty};
        if (cell(row, kTradePrice).isEmpty())
            return Problem{QStringLiteral("Trade Price is blank in Line:") + line, row, kTradePrice};
        if (cell(row, kBrokerage).isEmpty())
            return Problem{QStringLiteral("Brokerage is Missing in Line:") + line, row, kBrokerage};
        const QString contract = cell(row, kContract);
        // Passing this guarantees at least 15 characters, on which the symbol length below and the
        // cutting of the symbol in saveRequest() rely.
        if (!contractExpiry(contract))
            return Problem{QStringLiteral("Line %1, column %2: the contract must end in its expiry date "
                                          "(ddMONyyyy) after at least six characters.")
                               .arg(line, headings[kContract].caption),
                           row, kContract};
        for (const TextColumn& text : kTextColumns) {
            const int width = columnWidth(text.name);
            if (cell(row, text.column).size() > width)
                return Problem{QStringLiteral("Line %1, column %2: at most %3 characters.")
                                   .arg(line, headings[text.column].caption)
                                   .arg(width),
                               row, text.column};
        }
        // What lies between the six leading characters and the nine of the date is the symbol, so
        // a contract may have at most 35 characters by this rule.
        if (contract.size() - 15 > 20)
            return Problem{
                QStringLiteral("Line %1, column %2: the symbol in the contract has at most 20 characters.")
                    .arg(line, headings[kContract].caption),
                row, kContract};
        for (const int number : {kTradeNo, kOrderNo}) {
            // Measures the number as it will be stored, not the text typed.
            if (numberText(cell(row, number)).size() > 20)
                return Problem{QStringLiteral("Line %1, column %2: at most 20 digits.")
                                   .arg(line, headings[number].caption),
                               row, number};
        }
        // The values are thrown away; the reading is done here for its refusals.
        Figures figures;
        if (std::optional<Problem> problem = readFigures(row, &figures)) return problem;
    }
    return std::nullopt;
}

bool TradeEntryGrid::asListed(int row) const {
    return listedTrade(row).has_value() && !model_.isEdited(row);
}

std::optional<TradeEntryGrid::Problem> TradeEntryGrid::readFigures(int row, Figures* figures) const {
    if (asListed(row)) {
        // A listed trade left as it was listed holds the figures it is stored with: they are
        // written back as they stand, whatever the bounds of a line typed here.
        figures->qty = numberOf(cell(row, kQty));
        figures->tradePrice = numberOf(cell(row, kTradePrice));
        figures->strike = numberOf(cell(row, kStrikePrice));
        figures->brokerage = numberOf(cell(row, kBrokerage));
        // A net price stored empty stays empty (NULL).
        const QString netPrice = cell(row, kNetPrice);
        // numberOf() would turn the empty text into 0 and so change the stored value.
        figures->netPrice = netPrice.isEmpty() ? core::Decimal::null() : numberOf(netPrice);
        return std::nullopt;
    }
    const FigureBounds& bounds = figureBounds();
    const QList<ui::GridColumn> headings = columns();
    const QString line = QString::number(row + 1);
    const auto refused = [&](int column, const core::FieldError& error) {
        return Problem{QStringLiteral("Line %1, column %2: \"%3\" %4.")
                           .arg(line, headings[column].caption, error.value, error.reason()),
                       row, column};
    };
    const auto caption = [&](int column) { return headings[column].caption; };
    // The first refusal ends the reading, with the figures after it unread. The order is quantity,
    // trade price, strike, brokerage, net price, which is not the order of the columns.
    if (auto error = readQuantity(cell(row, kQty), caption(kQty), &figures->qty))
        return refused(kQty, *error);
    struct Figure {
        int column;
        const core::NumberBound& bound;
        core::Decimal* value;
    };
    for (const Figure& figure : {Figure{kTradePrice, bounds.price, &figures->tradePrice},
                                 Figure{kStrikePrice, bounds.strike, &figures->strike},
                                 Figure{kBrokerage, bounds.brokerage, &figures->brokerage},
                                 Figure{kNetPrice, bounds.netPrice, &figures->netPrice}}) {
        if (auto error =
                readFigure(cell(row, figure.column), caption(figure.column), figure.bound, figure.value))
            return refused(figure.column, *error);
    }
    // The trade's value is summed into the client's margin figures: a line whose value alone
    // would not fit there would stop the refresh for every client.
    static const db::NumberBound valueBound(schema::liveMarginAmount());
    // Both factors can be within their own bounds while the product is not, so this check comes
    // last, once both have been read.
    if (!valueBound.holdsProduct(figures->tradePrice, figures->qty)) {
        const db::Column amount = schema::liveMarginAmount();
        // Serves only to word the message; it allows negative values because a sold quantity makes
        // the product negative.
        const core::NumberBound value{amount.precision, amount.scale, true, true, false};
        return Problem{QStringLiteral("Line %1, columns %2 x %3: %4 x %5 is out of range (%6).")
                           .arg(line, caption(kQty), caption(kTradePrice), cell(row, kQty).trimmed(),
                                cell(row, kTradePrice).trimmed(), value.range()),
                       row, kQty};
    }
    return std::nullopt;
}

TradeSave TradeEntryGrid::saveRequest(const QDate& tradeDate, TradeTable newLines) const {
    TradeSave save;
    save.tradeDate = tradeDate;
    save.instrumentType = instrumentType_;
    save.deletes = marked_;
    for (int row = 0; row < model_.rowCount(); ++row) {
        if (cell(row, kClient).isEmpty()) continue;
        TradeWrite line;
        const std::optional<TradeRef> listed = listedTrade(row);
        // A listed trade goes back to the table it was listed from, even when new lines are
        // written to another one. An empty row id marks a new line.
        line.table = listed ? listed->table : newLines;
        line.rowId = listed ? listed->rowId : QString();
        const QString contract = cell(row, kContract);
        line.client = cell(row, kClient);
        // A new trade keeps the contract as typed and stores its prices without sign; a listed
        // trade gets it in capitals and keeps the signs typed.
        line.contract = listed ? contract.toUpper() : contract;
        // For "FUTIDXABC28MAR2024", 18 characters long, this takes 18 - 15 = 3 characters from
        // position 6: "ABC".
        line.symbol = line.contract.mid(6, contract.size() - 15);
        line.expiry = contractExpiry(contract).value_or(QDate());
        line.optionType = cell(row, kOptionType);
        Figures figures;
        // The result is ignored because checkForSave() has already accepted the line; without that
        // call a refused figure would go into the save unread.
        readFigures(row, &figures);
        line.strikePrice = figures.strike;
        line.qty = figures.qty;
        line.status = cell(row, kStatus);
        line.tradePrice = figures.tradePrice;
        line.netPrice = figures.netPrice;
        // The side of a new trade is carried by the sign of its quantity, which is kept. A null
        // net price cannot reach this branch, as it arises on unchanged listed trades only.
        if (!listed) {
            line.tradePrice = line.tradePrice.abs();
            line.netPrice = line.netPrice.abs();
        }
        line.brokerage = figures.brokerage;
        line.tradeNo = numberText(cell(row, kTradeNo));
        line.tradeTime = cell(row, kTradeTime);
        line.orderNo = numberText(cell(row, kOrderNo));
        line.orderTime = cell(row, kOrderTime);
        // Below zero gives "2", anything else "1", including a zero quantity that an unchanged
        // listed trade may hold.
        line.buySell = line.qty.sign() < 0 ? QStringLiteral("2") : QStringLiteral("1");
        const QString recal = cell(row, kBrokRecal);
        // Here empty and zero are kept apart: an empty cell is saved as null, whereas the two
        // values below become 0 when empty.
        line.brokRecal = recal.isEmpty() ? core::Decimal::null() : numberOf(recal);
        line.brokRound = numberOf(cell(row, kBrokRound));
        line.brokOld = numberOf(cell(row, kBrokOld));
        line.orgClient = cell(row, kOrgClient);
        save.lines << line;
    }
    return save;
}

}  // namespace trades
