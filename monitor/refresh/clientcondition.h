#pragma once

#include <QString>
#include <optional>

#include "core/db/database.h"
#include "core/db/stagingtable.h"
#include "monitor/refresh/changedclients.h"

namespace monitor {

// Some clients' codes staged in a temporary table of the caller's transaction, so that one
// statement keeps (or deletes) their rows whatever their number. A list of bound codes would take
// a statement per few hundred codes, each going over the whole table, and PostgreSQL compares a
// row with such a list code by code.
class ClientCodesTable {
public:
    // Inside a transaction (db::StagingTable); the codes take the type of the client column of
    // sysadm.livemargin. Throws DbError.
    ClientCodesTable(db::Database& db, const ChangedClients& clients);

    // The condition on `column` that keeps the clients' rows: NULL by IS NULL (an empty code is
    // bound as NULL, as the tables hold it), every other code through the table.
    QString condition(const QString& column) const;

    // Drops the table once its statements have run (a failure leaves it to the rollback).
    void drop() { table_.drop(); }

private:
    db::StagingTable table_;
    bool withNull_ = false;
};

}  // namespace monitor
