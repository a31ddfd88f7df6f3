#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "core/base/decimal.h"

namespace db {
class Database;
}

// The profit and loss of the F&O trades per contract, or per symbol, valued at the closing
// prices of one date: every trade of the clients in the client master, whatever its date or
// status; P&L = net quantity x close - the sum of quantity x trade price, a missing close
// counting 0. No brokerage, multiplier or lot size enters.
namespace scenarios {

struct ScripPlRequest {
    QDate priceDate;  // no date: no prices, every close 0
    QString client;   // each filter when not empty, compared exactly
    QString branch;
    QString group;
    QString symbol;
    QString segment;       // "FUT" futures only, "OPT" options only; any other text every instrument
    bool summary = false;  // one row per symbol
};

struct ScripPlRow {
    QString instrument;  // first three letters of the instrument type; empty on a symbol row
    QString symbol;
    QDate expiry;                                  // invalid on a symbol row
    core::Decimal strike = core::Decimal::null();  // NULL on a symbol row
    QString optionType;
    core::Decimal pl = core::Decimal::null();
    core::Decimal netQty = core::Decimal::null();
};

struct ScripPlReport {
    // Contract rows from the largest loss up (ascending P&L), symbol rows from the largest profit
    // down; rows of equal P&L in the order their first trade was read; a NULL P&L first.
    std::vector<ScripPlRow> rows;
    core::Decimal total = core::Decimal::null();  // sum of the P&L (NULL: no rows)
};

// Reads the trades and the prices; throws db::DbError when a statement fails.
ScripPlReport scripPl(db::Database& db, const ScripPlRequest& request);

}  // namespace scenarios
