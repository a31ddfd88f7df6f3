#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "core/base/outcome.h"
#include "core/db/cellcolumns.h"
#include "core/db/database.h"

// The cross-margin index baskets ("Index List"): per index of sysadm.crossmargin its
// constituent symbols and their units in one basket unit. The live refresh's cross-margin
// benefit reads the baskets 'NIFTY' and 'BANKNIFTY', matching each SYMBOL with the symbol of
// the positions and dividing by the whole, non-zero UNITS.
namespace market::baskets {

// The indexes offered, in the list's order.
QStringList indexNames();
// The index the window starts on.
QString firstIndex();

// The widest symbol and index sysadm.crossmargin holds, and the most digits of UNITS.
constexpr int kSymbolWidth = 10;
constexpr int kIndexWidth = 10;
constexpr int kUnitDigits = 5;

// One grid row as typed.
struct BasketRow {
    int gridRow = -1;  // from 0, for messages
    QString symbol;
    QString units;
};

// The basket of one index as grid rows: symbol, units (in symbol order).
QList<QVariantList> readBasket(db::Database& db, const QString& index);

// The grid's columns (symbol, units) and the columns of sysadm.crossmargin they are saved into.
const db::CellColumns& cellColumns();

// Replaces the basket of the index by the rows that have both a symbol and units (rows with
// either cell empty are passed over), in one transaction. A symbol is kept as a code
// (core::codeText: in capitals, without the blanks around it) however it reached the grid, and
// units without their blanks. Refused with nothing written: no index, a cell its column does not
// take (cellColumns(): a symbol longer than its column or holding a control character), a
// symbol listed twice (in either case), units that are not a whole number from 1 to 99999. An
// empty grid empties the basket. Success: "Index List Saved Successfully".
core::Outcome saveBasket(db::Database& db, const QString& index, const QList<BasketRow>& rows);

}  // namespace market::baskets
