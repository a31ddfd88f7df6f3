#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include "core/base/decimal.h"
#include "core/db/database.h"

// The use of the market-wide position limits: each client's open quantity per symbol against
// 5 % of the symbol's limit in SYSADM.MPL.
namespace margin {

struct MplRow {
    QString code;  // the exchange client id of the trades, else their client code
    QString symbol;
    core::Decimal qty;     // the sum of the absolute net quantities of the client's contracts
    core::Decimal limit;   // 5 % of the market-wide limit, to a whole number; NULL without a limit row
    core::Decimal mpl;     // qty / limit x 100 to 2 decimals; NULL without a limit or for a limit of 0
    core::Decimal mplLim;  // the market-wide limit
};

// Every client and symbol of the trade table (every date and status), the net quantity taken per
// contract (symbol, expiry, strike with none as 0, option type), in descending order of MPL with
// the rows without one first; rows of one MPL by client and symbol. The client's limit and the
// MPL round half away from zero, as the database's ROUND. Throws db::DbError when the query fails.
QList<MplRow> readMplTracker(db::Database& db);

// The MPL cell's colour: blue from 40 to 60, red above 60, none (invalid) otherwise.
QColor mplColour(const core::Decimal& mpl);

}  // namespace margin
