#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

#include "core/base/outcome.h"
#include "core/db/database.h"

// The data refresh: clears the working tables for a new trading day, or keeps the database's
// statistics current. Each mode runs in one transaction on the connection it is given: a refresh
// that fails changes nothing.
namespace core::datarefresh {

enum class Mode {
    // Empties the trade, position, price, risk-parameter, margin and balance tables, drops the
    // day table and rebuilds the indexes of the price and risk-parameter tables.
    Complete,
    // The trade table keeps only its opening positions (TRADESTATUS '13'; a copy of them stays in
    // SYSADM.FOTRNMAST_NEW); the day table is dropped and the trade table's statistics gathered.
    TodaysTrades,
    // "Data Tuning": statistics of the six tables the desk reads most.
    Tuning,
};

struct Request {
    Mode mode = Mode::Complete;
    // The day table of the system date goes, and that of the business date (gCurDate) too when
    // it differs: the next import writes to the business date's table and must bring the whole
    // trade file in again. An invalid date names no table.
    QDate systemDate;
    QDate businessDate;
};

// The tables the complete refresh empties, and those "Data Tuning" gathers statistics of.
const QStringList& emptiedTables();
const QStringList& tunedTables();
// The copy of the opening positions that "Refresh Today's Trades Only" makes.
inline constexpr const char* kKeptPositions = "sysadm.FOTRNMAST_NEW";

// Runs the mode in one transaction. The outcome carries the mode's message ("All Data Refreshed
// Successfully", "Only Today's Trades Deleted", "Data Tuning Done Successfully", information,
// title "Message"). Throws db::DbError (nothing changed) when a statement fails. Once a mode
// that drops day tables has committed, the hooks registered with onDayTablesDropped() run.
core::Outcome run(db::Database& db, const Request& request);

// Work that keeps something of a day table in memory (the trade import keeps the keys of the
// trades it has read) registers here to drop it when a refresh has dropped the day tables. A
// hook runs on the thread of the refresh, after its commit. Registering gives an id for
// removeDayTablesHook().
int onDayTablesDropped(std::function<void()> hook);
void removeDayTablesHook(int id);

}  // namespace core::datarefresh
