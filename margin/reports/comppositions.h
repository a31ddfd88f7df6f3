#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <type_traits>

#include "core/db/database.h"
#include "core/decimal.h"

// Every client's futures and options position set against the market: per client (or the
// trade file's client id, or all clients folded) and contract the brought-forward, intraday and
// net quantity, its value at the business day's close, and the contract's traded contracts and
// open interest of that day with the net quantity as a percentage of the open interest.
namespace margin {

// What the comparative positions are narrowed and keyed by. An empty text adds no condition;
// texts are compared exactly.
struct CompPositionsFilter {
    QString client;  // the trade's client code, also when keyed by ORGCLIENTID
    QString symbol;
    QDate expiry;                                  // invalid: any expiry
    core::Decimal strike = core::Decimal::null();  // null: any strike
    QString optionType;                            // empty: all
    QString instrumentType;                        // empty: all
    bool scripwise = false;                        // fold all clients per contract (the code stays empty)
    bool orgClientId = false;                      // key by the trade file's client id; wins over scripwise
    bool symbolSummary = false;                    // one row per key and symbol
    QDate curDate;                                 // the business date: chooses the price row
};

// The window's boxes as typed.
struct CompPositionsTexts {
    QString client, symbol, expiry, strike, optionType, instrumentType;
    bool check1 = false, check2 = false, check3 = false;
};

// Reads the boxes into a filter: "ALL" in a list is no condition, the expiry (ddmmyy, ddmmyyyy or
// dd-mm-yyyy) becomes a date. Returns the message for a box that cannot be read ("Invalid Date",
// "Strikeprice must be a number"), empty when every box is good.
QString compPositionsFilter(const CompPositionsTexts& texts, const QDate& curDate,
                            CompPositionsFilter* filter);

struct CompPositionRow {
    QString code;  // client code, trade file's client id, or empty
    QString symbol;
    QDate expiry;  // invalid in the symbol summary
    core::Decimal strike;
    QString optionType;
    core::Decimal bfQty;
    core::Decimal intraQty;
    core::Decimal netQty;  // in the symbol summary the sum of the contracts' absolute net quantities
    core::Decimal closeRate;
    core::Decimal value;     // net quantity x close
    core::Decimal exposure;  // |value|
    core::Decimal indexPos;  // a long option's net quantity, else 0
    core::Decimal contracts;
    core::Decimal openInt;
    core::Decimal netQtyPct;  // |net / open interest| x 100; 0 without open interest
};

// The rows of the report, ordered by code, symbol, expiry, strike and option type. Throws
// db::DbError when the query fails.
QList<CompPositionRow> readCompPositions(db::Database& db, const CompPositionsFilter& filter);

// The column totals shown under the grid, for the columns from "BF Position" on (index 0 is
// "BF Position", 9 "Net_Qty %"); the close rate (index 3) is not totalled and stays null. Null
// figures count 0.
inline constexpr int kCompTotalColumns = 10;
std::array<core::Decimal, kCompTotalColumns> compPositionTotals(const QList<CompPositionRow>& rows);
// The figures of a row in the same order as the totals.
std::array<core::Decimal, kCompTotalColumns> compPositionFigures(const CompPositionRow& row);

}  // namespace margin

// Every member moves by its bytes: a growing list of rows is moved, not copied.
static_assert(std::is_trivially_copyable_v<core::Decimal>);
Q_DECLARE_TYPEINFO(margin::CompPositionRow, Q_RELOCATABLE_TYPE);
