#pragma once

#include <QString>
#include <optional>

#include "core/db/database.h"

namespace monitor {

// What shows that a table is still the way this program last read it, for what the program keeps
// in memory between runs (the day table's trade keys, the parsed risk parameters): the same table
// (not one dropped and made again), as many rows and the same highest ROW_ID, and on SQLite
// nothing committed to its file by another connection since.
//
// ROW_IDs only grow (an identity column: AUTOINCREMENT on SQLite, an identity on PostgreSQL whose
// numbers a TRUNCATE does not restart), so a row added since shows even when another went, and a
// table emptied and filled again shows by its new numbers. What it does not show is a row
// rewritten in place by another connection on PostgreSQL; the program's own writers of these
// tables add and delete rows, and a rewrite of its own is for the caller to account for.
struct TableState {
    QString connection;      // which database, through which connection
    QString table;           // schema.name
    qint64 identity = 0;     // SQLite: schema version of the table's file; PostgreSQL: the table's oid
    qint64 dataVersion = 0;  // SQLite: commits of other connections to the table's file
    qint64 rows = 0;
    qint64 maxRowId = 0;
    friend bool operator==(const TableState&, const TableState&) = default;
};

// The state apart from the rows (rows and maxRowId 0), for a caller that counts the rows in the
// statement that reads them. `schema` is the program's own "sysadm" or "system" (anything else
// throws db::DbError); `name` is a table of that schema. Throws db::DbError.
TableState tableOutline(db::Database& db, const QString& schema, const QString& name);

// The whole state, the rows counted and their highest ROW_ID taken in one statement. Throws
// db::DbError.
TableState currentTableState(db::Database& db, const QString& schema, const QString& name);

// The state of a table that an import changed, when it holds exactly the rows the import knows
// of: those `before` described, less `removedOld` of them, and `added` rows of its own (ROW_IDs
// above before.maxRowId), less `removedNew` of those; none when any other row came or went.
// Read in one statement, so a row another connection committed in the meantime cannot fall
// between the check and the state kept. Throws db::DbError.
std::optional<TableState> stateAfterImport(db::Database& db, const TableState& before, qint64 added,
                                           qint64 removedOld, qint64 removedNew);

}  // namespace monitor
