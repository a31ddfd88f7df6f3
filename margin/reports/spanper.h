#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/base/decimal.h"
#include "core/db/database.h"

// The margin of one lot of each underlying's future for a near-month expiry: the SPAN (the worst
// of the sixteen scenario values of one lot), the exposure margin and both as percentages of the
// lot's value. Read from SYSADM.FOMTMPER (lot size, exposure rate) and the risk-parameter table
// (the futures risk rows of the expiry, the underlying's price row).
namespace margin {

// The first five expiries of NIFTY in the risk-parameter table, ascending; the price rows'
// empty expiry is never one of them.
QList<QDate> perLotExpiries(db::Database& db);
// The near month among `expiries` (ascending) as the list chooses it on opening: the first on or
// after the business date, the latest when all are past, the first without a business date; -1
// for no expiry.
int perLotNearExpiry(const QList<QDate>& expiries, const QDate& businessDate);
// An expiry as the list shows it, "dd-MMM-yyyy" in English (28-Jul-2022).
QString perLotExpiryText(const QDate& expiry);
// Why Show lists nothing: no expiry is chosen (`expiries` the list's entries), or the chosen
// expiry (as the list shows it) has no row.
QString perLotNoExpiryText(int expiries);
QString perLotNoRowsText(const QString& expiry);

// The symbols of the SYSADM.FOMTMPER rows that have no lot size, in order, each once (the table
// cannot be worked out while there is one).
QStringList perLotSymbolsWithoutLotSize(db::Database& db);
// The refusal naming them: "Lotsize is Missing for some Symbol", then the symbols, one a line,
// at most 20 of them and then "... and N more.".
QString perLotLotSizeMissingText(const QStringList& symbols);

struct PerLotRow {
    QString symbol;
    core::Decimal lotSize;          // L
    core::Decimal price;            // P, the underlying's price
    core::Decimal span;             // S: the greatest of the sixteen scenario values of one lot, unrounded
    core::Decimal spanPercent;      // S / (L x P) x 100 to 2 decimals; NULL when L is 0
    core::Decimal exposure;         // E = m x P x L / 100 to 2 decimals
    core::Decimal exposurePercent;  // m
    core::Decimal totalPercent;     // m + Span %; NULL when L is 0
    core::Decimal totalMargin;      // S + E
    core::Decimal spanPerShare;     // (S + E) / L to 2 decimals, half away from zero; NULL when L is 0
};

// One row per underlying of SYSADM.FOMTMPER with a futures risk row of the expiry and a non-zero
// price row, by symbol. The lot's sixteen values are summed exactly over the risk rows of the
// underlying (one row each in a sound table). The percentages and the exposure round half to even
// (the window's own formatting, not the database's ROUND); Span per Share is rounded as amounts
// are shown. Throws db::DbError when the query fails.
QList<PerLotRow> readPerLot(db::Database& db, const QDate& expiry);

// The figures of one lot from its sixteen summed scenario values (the exposure rate m in per cent).
PerLotRow perLotFigures(const QString& symbol, const core::Decimal& lotSize, const core::Decimal& price,
                        const core::Decimal& exposurePercent, const core::Decimal& span);

}  // namespace margin
