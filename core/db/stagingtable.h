#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/db/bulkinserter.h"
#include "core/db/database.h"

namespace db {

// A temporary table of the connection holding some columns of a table, their types taken from
// the table itself: the exact types on PostgreSQL (NUMERIC(p,s) rounds there, as in the table),
// SQLite's affinities without a scale (so the table's rounding triggers round a value taken from
// it as they round a bound value). Many given values go into it through the bulk-insert helper,
// and one statement over the table joins them: a statement per row or per batch of bound values
// costs a round trip or a binding each.
//
// Made inside the caller's transaction (it refuses to be made outside one) and rolled back with
// it; drop() takes it away once its statement has run. While the rows are being given the
// connection takes no other statement (see BulkInserter).
class StagingTable {
public:
    // Throws DbError (no transaction open, an unsafe name, a column the table does not have).
    // `purpose` names the table ("bulk_update"): a number is added that no other staging table
    // of the process uses at the same time.
    StagingTable(Database& db, const QString& purpose, const QString& qualifiedTable,
                 const QStringList& columns);
    ~StagingTable();
    StagingTable(const StagingTable&) = delete;
    StagingTable& operator=(const StagingTable&) = delete;

    // The name to use in statements, with its temporary schema.
    const QString& name() const { return name_; }

    // The rows, value by value in the order of the columns (see BulkInserter).
    BulkInserter& rows() { return *rows_; }

    // Ends the giving of rows; the table can then be used (analysed on PostgreSQL when it holds
    // kAnalysedRows rows or more). Throws DbError.
    void load();
    // Drops the table. Throws DbError.
    void drop();

    static constexpr qint64 kAnalysedRows = 1000;

private:
    Database& db_;
    QString name_;
    std::optional<BulkInserter> rows_;
};

}  // namespace db
