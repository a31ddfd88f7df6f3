#pragma once

#include <QString>

#include "core/db/database.h"
#include "monitor/refresh/changedclients.h"

namespace monitor {

// The codes of a run's changed clients (not everyone) in a temporary table of the connection, so
// that their rows go from each margin table in one statement, whatever their number. The empty
// code counts as NULL, as the margin tables store it. Made inside the refresh's transaction (a
// rollback takes it away) and dropped when done. Throws db::DbError.
class ChangedClientTable {
public:
    ChangedClientTable(db::Database& db, const ChangedClients& clients);
    ChangedClientTable(const ChangedClientTable&) = delete;
    ChangedClientTable& operator=(const ChangedClientTable&) = delete;

    // The condition on `column` that keeps the clients' rows, for a statement that reads or
    // deletes them: NULL by IS NULL, every other code through the table.
    QString condition(const QString& column) const;
    // Deletes the clients' rows from `table` (schema.name), whose client code is `column`.
    void removeRows(const QString& table, const QString& column);
    void drop();

private:
    db::Database& db_;
    QString table_;
    bool withNull_ = false;
};

}  // namespace monitor
