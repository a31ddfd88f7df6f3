#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "core/db/database.h"
#include "core/decimal.h"
#include "core/outcome.h"
#include "margin/calc/calcarithmetic.h"
#include "margin/calc/spancalstore.h"

// The margin calculator's flow without a screen: the symbol list, Show (the client's open
// positions as grid rows) and Calculate (the grid's usable rows checked, stored in
// sysadm.margincal in one transaction, and the client's SPAN and exposure margin computed from the
// rows as stored).
namespace margincalc {

// The position grid's columns.
enum GridColumn {
    InstrumentType,
    Instrument,
    ExpiryDate,
    StrikePrice,
    OptionType,
    NetPos,
    Ignore,
    GridColumns
};

// The grid's headers, in column order.
QStringList gridHeaders();

struct CalcRequest {
    QString client;
    QString positionDate;     // dd-mm-yyyy (may be empty)
    QString nonSpreadExpiry;  // dd-mm-yyyy (may be empty)
    QList<QStringList> grid;  // the grid's rows, GridColumns texts each
};

// Both margins of a stored calculation, as the window shows them, and the figures behind them.
struct CalcResult {
    QString spanText;
    QString exposureText;
    Result figures;
};

class SpanCalLogic {
public:
    static constexpr int kMinimumRows = 30;

    explicit SpanCalLogic(db::Database& db) : db_(db), store_(db) {}

    // "All", then the symbols of the contract master.
    QStringList symbolList();
    // The client's open positions up to the date as grid rows (GridColumns texts each, Ignore
    // empty). Only the exact text "All" takes every symbol.
    QList<QStringList> show(const QString& client, const QString& positionDate, const QString& symbol);
    // The grid's row count for n loaded rows: 30, or n + 1 once they fill it.
    static int gridRowsFor(int loaded) { return loaded < kMinimumRows ? kMinimumRows : loaded + 1; }

    // Checks the request, replaces the client's what-if rows and computes both margins into
    // `result`; the outcome is changed then. On any refusal or failure nothing is written,
    // `result` is left as it was and the outcome carries one message.
    core::Outcome calculate(const CalcRequest& request, CalcResult& result);

    // The short-option-minimum flag as the last calculation left it.
    bool somFlag() const { return calculator_.somFlag(); }

    // Two decimals, "0.00" style.
    static QString amountText(const core::Decimal& value);
    // The grid rows Calculate takes in: not ignored ("1" in Ignore) and with columns 1 to 6 filled.
    static bool isUsedRow(const QStringList& row);

private:
    db::Database& db_;
    SpanCalStore store_;
    Calculator calculator_;
};

}  // namespace margincalc
