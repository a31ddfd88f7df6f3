#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

#include "core/db/database.h"

namespace schema::inputchanges {

// The change stamp of the tables the live refresh reads besides the trades and the day's prices:
// a count that triggers on each of them raise whenever a statement inserts, changes or deletes a
// row (TRUNCATE included on PostgreSQL), by any connection and any program, since the triggers run
// inside the database. A statement that touches no row (a DELETE or UPDATE of nothing, an INSERT
// ... SELECT that selects nothing) leaves the stamp alone, and so, on PostgreSQL, does an update
// that writes every row back as it was. A refresh that keeps what it computed for the next run keeps the
// stamp with it; a new stamp means one of these tables changed since, and the next run computes everything
// again.
//
// The risk-parameter table is the one the refresh itself writes: its SPAN stage turns the option
// rows of the price kind into risk rows (INSTRUMENT_TYPE 'C' to NULL) each time it reads a new
// file. That change alone leaves the stamp alone; every other change of the table counts.
//
// On SQLite the risk-parameter table's inserts and deletes are left out of the count: its import
// deletes and inserts some 160,000 rows, and a trigger per row (which also keeps the bulk
// inserter's and the delete's fast paths off) doubled that import. A caller that keeps anything
// computed from the table compares the table's state instead (monitor/tablestate.h: the rows, the
// highest ROW_ID, and the file's schema and data versions): SQLite never gives a ROW_ID twice, so
// a row added or removed by this connection shows there, and the data version shows a commit of
// any other connection to the table's file. Its updates still count.
//
// How the count is kept:
// - SQLite has one writer at a time, so a single counter row costs nothing in concurrency. Its
//   triggers are per row (SQLite has no other kind) and may only write a table of their own
//   file, so the sysadm and the system file each have their counter (INPUT_CHANGES); the stamp
//   is their sum.
// - PostgreSQL: the triggers are per statement (one bump per statement, however many rows), one
//   per event, each looking at the rows its statement changed (its transition tables). The
//   count is transactional: a bump becomes visible exactly when the change it counts commits, so
//   a refresh never reads a stamp that already counts a change it cannot see yet. A sequence
//   would not do: nextval() shows at once, before the change commits, and a refresh reading in
//   between would keep a stamp that never moves again for that change. A single counter row
//   would serialise every writer of these tables (the row stays locked until the writer
//   commits), so the count is spread over kSlots rows and a session bumps the row of its
//   backend's pid: two sessions rarely share one, and the stamp is the sum of the rows.
//
// The schema owns the counters and the triggers: ensure() makes them for every watched table
// that exists (the start-up, after the tables are made). stamp() gives nothing when a counter,
// one of its rows or a trigger of an existing watched table is missing (or disabled on
// PostgreSQL): then nothing shows a change, and the caller computes everything each run. A
// watched table that does not exist has nothing to watch; made later, it lacks its triggers
// until the next start-up, so the stamp is missing till then.

// A table the refresh reads whose changes the stamp counts.
struct WatchedTable {
    QString schema;  // "sysadm" or "system"
    QString name;
    QString reads;  // what the refresh reads from it
};
const std::vector<WatchedTable>& watchedTables();

// False where the stamp leaves out the table's inserts and deletes (SQLite's risk-parameter table).
bool countsInsertsAndDeletes(db::Backend backend, const WatchedTable& table);

// The counter rows PostgreSQL spreads the count over.
constexpr int kSlots = 16;

// The stamp, or nothing when the counters or a trigger is missing. Throws db::DbError.
std::optional<qint64> stamp(db::Database& db);

// Makes the counters, their rows and the triggers of every existing watched table where missing,
// in one transaction (the caller's when it has one). Throws db::DbError.
void ensure(db::Database& db);

}  // namespace schema::inputchanges
