#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "core/base/decimal.h"
#include "core/db/database.h"

// One client's futures and options position per contract, valued at the closing rate, and the
// client's margin per symbol from the last live refresh.
namespace monitor {

// What the position read depends on besides the client.
struct ClientPositionParams {
    QString client;         // exactly as given; empty selects nothing
    QDate curDate;          // the business date: trades up to it, contracts expiring from it on
    QDate pClosDate;        // the previous closing date (invalid: none), the fallback of prices
    QString optPl;          // "SAMEDAY" or "DAILYMTM"
    QString optPlClient;    // "Y" or "N"
    bool openOnly = false;  // leave out contracts whose net quantity is 0

    // The program-wide settings: gCurDate, gPClosDate, gOptPl, gOptPlClient.
    static ClientPositionParams fromGlobals(const QString& client, bool openOnly);
};

// One contract of the position grid. Quantities and amounts are exact; a figure the database
// sum leaves NULL (no trade price at all) stays NULL.
struct ClientPositionRow {
    QString symbol;
    QString expiry;  // dd-MM-yyyy
    core::Decimal strike;
    QString optionType;     // the trade's, "FX" when it has none
    core::Decimal bfQty;    // opening positions (status '13')
    core::Decimal buyQty;   // bought by the other rows
    core::Decimal saleQty;  // sold by the other rows, positive
    core::Decimal netQty;
    core::Decimal netValue;  // minus the sum of quantity x price
    core::Decimal closRate;  // the business date's close, else the previous close, else 0
    core::Decimal mtm;       // futures: mark-to-market; options: by the option rule
    bool option = false;
};

// The client's contracts up to the business date that have not expired before it: futures
// first, then options, each by symbol, expiry, strike and option type. Options show the
// mark-to-market, or with optPlClient "N" and optPl "SAMEDAY" the premium cash flow of the
// rows that are not opening positions; with optPlClient "Y" a long brought-forward option whose
// brought-forward part has lost shows only the result of its other rows. Throws db::DbError.
QList<ClientPositionRow> readClientPositions(db::Database& db, const ClientPositionParams& params);

struct SymbolMarginRow {
    QString symbol;
    core::Decimal span;
    core::Decimal exposure;  // MTMVALUE
    core::Decimal total;     // SPAN + MTMVALUE, a NULL counting 0
};

// The client's rows of sysadm.symbolmargin, in the table's order. Throws db::DbError.
QList<SymbolMarginRow> readSymbolMargins(db::Database& db, const QString& client);

// The totals rows: BF, buy, sale and net quantity, net value and MTM of the positions; SPAN,
// exposure and their sum of the margins. NULL counts 0.
struct PositionTotals {
    core::Decimal bfQty{0}, buyQty{0}, saleQty{0}, netQty{0}, netValue{0}, mtm{0};
};
struct MarginTotals {
    core::Decimal span{0}, exposure{0}, total{0};
};
PositionTotals positionTotals(const QList<ClientPositionRow>& rows);
MarginTotals marginTotals(const QList<SymbolMarginRow>& rows);

// Grid rows, totals row included: the position grid keeps 8 rows and a blank row between the
// data and the totals in its last row; the margin grid keeps 8 rows and at least one blank row
// after the data, then one more row for the totals.
int positionGridRows(int positions);
int marginGridRows(int margins);

}  // namespace monitor
