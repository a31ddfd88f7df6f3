/*
 * Carries the calculator from grid texts to displayed margins. Show turns stored open positions
 * into grid rows, while calculate checks the grid, replaces the client's stored rows, reads them
 * back and runs the arithmetic on what was stored. Storing, reading and computing share one
 * transaction, and the short option flag and the caller's result are updated only after its
 * commit. Each refusal ends the run at once with a single message.
 */
#include "margin/calc/spancallogic.h"

#include "core/dates.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"
#include "core/decimalvariant.h"
#include "core/functions.h"
#include "core/numbers.h"

namespace margincalc {

using core::Decimal;

namespace {

const QString kValidate = QStringLiteral("Validate");

// Column widths of sysadm.margincal.
constexpr int kInsTypeWidth = 6;
constexpr int kInstrumentWidth = 10;
constexpr int kOptionTypeWidth = 3;
constexpr int kClientWidth = 15;
// The refusal text for Net Pos spells out this limit as "8 digits", so the two have to change
// together.
constexpr int kNetPosDigits = 8;
constexpr int kStrikeDigits = 12;  // NUMBER(14,2): twelve digits before the point

// A typed date: ddmmyy and ddmmyyyy are read as dd-mm-yyyy; invalid for any other text.
QDate typedDate(const QString& text) {
    const QString normalised = functions::NormaliseDateText(text);
    return functions::IsDateText(normalised) ? dates::fromText(normalised) : QDate();
}

// Uses the same Julian day scale as the store's conversion, so the dates typed here compare
// directly with the expiries read back. For example, 1 January 2000 becomes 2451545.
span::Day dayOf(const QDate& date) {
    return date.isValid() ? static_cast<span::Day>(date.toJulianDay()) : span::kNoDay;
}

// The sign and the fraction do not count: -1234.5 has 4 digits and 0.75 has 0.
int wholeDigits(const Decimal& value) {
    const Decimal whole = value.abs().trunc(0);
    return whole.isZero() ? 0 : static_cast<int>(whole.normalized().toString().size());
}

core::Outcome refused(const QString& message, const QString& title = kValidate) {
    core::Outcome outcome;
    outcome.addMessage(message, title, msg::Icon::Information);
    return outcome;
}

// The row number is the caller's, counted from 1. Header and text are filled in by one arg call,
// so a percent sign in the first cannot be taken for a placeholder.
QString cellMessage(int row, int column, const QString& what) {
    return QStringLiteral("Row %1, %2: %3").arg(row).arg(gridHeaders().at(column), what);
}

}  // namespace

// The order must follow GridColumn, because cellMessage looks a header up by its column value.
QStringList gridHeaders() {
    return {QStringLiteral("Instrument Type"), QStringLiteral("Instrument"),  QStringLiteral("Expiry Date"),
            QStringLiteral("Strike Price"),    QStringLiteral("Option Type"), QStringLiteral("Net Pos"),
            QStringLiteral("Ignore")};
}

QStringList SpanCalLogic::symbolList() {
    return QStringList{QStringLiteral("All")} + store_.contractSymbols();
}

QList<QStringList> SpanCalLogic::show(const QString& client, const QString& positionDate,
                                      const QString& symbol) {
    // Only the exact text "All" drops the symbol filter; an empty text then matches nothing.
    const bool all = symbol == QLatin1String("All");
    QList<QStringList> rows;
    // The store reads an empty symbol as "no filter", so without this return an empty text would
    // list every symbol.
    if (!all && symbol.isEmpty()) return rows;
    for (const OpenPosition& p :
         store_.openPositions(client, typedDate(positionDate), all ? QString() : symbol))
        rows << QStringList{p.insType,
                            p.symbol,
                            dates::toText(p.expiry),
                            core::decimalText(p.strike),
                            p.optionType,
                            core::decimalText(p.netPos),
                            QString()};
    return rows;
}

// A row that passes has at least the six columns up to Net Pos, which lets calculate use at() on
// them without further checks. A row too short to have an Ignore cell counts as not ignored.
bool SpanCalLogic::isUsedRow(const QStringList& row) {
    if (row.size() > Ignore && row.at(Ignore) == QLatin1String("1")) return false;
    for (int c = InstrumentType; c <= NetPos; ++c)
        if (c >= row.size() || row.at(c).isEmpty()) return false;
    return true;
}

// Pads but does not round: 7 becomes "7.00", 12.5 becomes "12.50" and 1.234 stays as it is, so
// callers round first. Null is shown as "0.00".
QString SpanCalLogic::amountText(const Decimal& value) {
    const Decimal v = value.valueOr(Decimal(0));
    QString text = QString::fromStdString(v.normalized().toString());
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    const int point = static_cast<int>(text.indexOf(QLatin1Char('.')));
    if (point < 0) return text + QStringLiteral(".00");
    const int decimals = static_cast<int>(text.size()) - point - 1;
    return decimals >= 2 ? text : text + QString(2 - decimals, QLatin1Char('0'));
}

core::Outcome SpanCalLogic::calculate(const CalcRequest& request, CalcResult& result) {
    if (request.client.isEmpty()) return refused(QStringLiteral("Enter Client Code"));
    if (request.client.size() > kClientWidth)
        return refused(QStringLiteral("Client Code is longer than %1 characters").arg(kClientWidth));
    QDate nonSpread;
    // An empty text means no non-spread expiry, while a text that is not a date is refused.
    if (!request.nonSpreadExpiry.isEmpty()) {
        nonSpread = typedDate(request.nonSpreadExpiry);
        if (!nonSpread.isValid()) return refused(QStringLiteral("Invalid Date"));
    }

    std::vector<MarginRow> rows;
    for (int r = 0; r < request.grid.size(); ++r) {
        const QStringList& cells = request.grid.at(r);
        if (!isUsedRow(cells)) continue;
        // Counted over the whole grid, skipped rows included, so the message names the row the
        // user sees.
        const int rowNumber = r + 1;
        MarginRow row;
        row.insType = cells.at(InstrumentType);
        if (row.insType.size() > kInsTypeWidth)
            return refused(cellMessage(rowNumber, InstrumentType, QStringLiteral("Too long")));
        row.instrument = cells.at(Instrument);
        if (row.instrument.size() > kInstrumentWidth)
            return refused(cellMessage(rowNumber, Instrument, QStringLiteral("Too long")));
        row.expiry = typedDate(cells.at(ExpiryDate));
        if (!row.expiry.isValid())
            return refused(cellMessage(rowNumber, ExpiryDate, QStringLiteral("Invalid Date")));
        row.strike = functions::LeadingDecimal(cells.at(StrikePrice));
        if (wholeDigits(row.strike) > kStrikeDigits)
            return refused(cellMessage(rowNumber, StrikePrice, QStringLiteral("Too large")));
        row.optionType = cells.at(OptionType);
        if (row.optionType.size() > kOptionTypeWidth)
            return refused(cellMessage(rowNumber, OptionType, QStringLiteral("Too long")));
        // 50.0 passes as a whole number and 50.5 is refused; a minus sign does not use up a digit.
        const auto net = core::parseDecimal(cells.at(NetPos));
        if (!net || !(net->trunc(0) == *net) || wholeDigits(*net) > kNetPosDigits)
            return refused(
                cellMessage(rowNumber, NetPos, QStringLiteral("Enter a whole number of at most 8 digits")));
        row.netPos = *net;
        rows.push_back(row);
    }

    Result figures;
    // The flag moves on only when the calculation has been stored.
    Calculator calculator = calculator_;
    try {
        db::Transaction tx(db_);
        // With no usable row this only deletes the client's earlier rows, and both margins come
        // out as 0.00.
        store_.replaceRows(request.client, rows);
        Inputs inputs = store_.readInputs(request.client);
        // Unlike the non-spread expiry, an empty or invalid position date is not refused; it
        // becomes kNoDay, and the exposure is then 0.
        inputs.positionDate = dayOf(typedDate(request.positionDate));
        inputs.nonSpreadExpiry = dayOf(nonSpread);
        figures = calculator.calculate(inputs);
        tx.commit();
    } catch (const db::DbError& error) {
        return refused(error.message(), QStringLiteral("Error"));
    }
    calculator_ = calculator;
    // SPAN to two decimals, halves away from zero; the exposure margin half to even, as the
    // window formats it.
    result.spanText = amountText(figures.span.round(2));
    // The two roundings differ on exact halves: 2.125 would show as 2.13 for SPAN but as 2.12
    // here.
    result.exposureText = amountText(figures.exposure.roundHalfEven(2));
    // Moved last, because both texts above are still made from figures.
    result.figures = std::move(figures);
    core::Outcome outcome;
    outcome.changed = true;
    return outcome;
}

}  // namespace margincalc
