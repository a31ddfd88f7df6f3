#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "core/base/decimal.h"
#include "core/db/database.h"

// Each client's SPAN and exposure margin per underlying as the last refresh split them into
// sysadm.symbolmargin, per symbol and client or summed per symbol.
namespace margin {

// The symbols of the contract master (the window's "Symbol" list), in the order the database
// returns them.
QStringList symbolMarginSymbols(db::Database& db);
// The "Index" list: the instrument types and "ALL".
QStringList symbolMarginIndexes();

struct SymbolMarginFilter {
    QString symbol;  // empty: every symbol
    QString index =
        QStringLiteral("ALL");  // an instrument type: the symbols the last refresh found open in it
    bool summarize = false;     // one row per symbol, the client empty
};

struct SymbolMarginRow {
    QString symbol;
    QString clientcd;
    core::Decimal span;
    core::Decimal mtmvalue;
    core::Decimal totalMargin;  // SPAN + MTMVALUE (NULL when either is)
};

// The rows by symbol and client (summary: by symbol, the sums of the three amounts). Throws
// db::DbError when the query fails.
QList<SymbolMarginRow> readSymbolMargin(db::Database& db, const SymbolMarginFilter& filter);

}  // namespace margin
