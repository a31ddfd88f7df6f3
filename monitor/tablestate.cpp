/*
 * Takes snapshots of a table, to be compared later with what a program still holds of it in
 * memory. The outline is made first: the schema is checked, then the connection and the table's
 * identity are filled in. The two other functions build on that outline and add the row count and
 * highest ROW_ID from a single SELECT, one for the table as it stands, the other only when the
 * counts fit an import's own figures.
 */
#include "monitor/tablestate.h"

#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/tabledef.h"

namespace monitor {

namespace {

// The connection's identity: its name, its database and the driver's handle (a connection closed
// and opened again under the same name is another one).
QString connectionOf(db::Database& db) {
    const void* raw = db.backend() == db::Backend::Sqlite ? static_cast<const void*>(db::sqliteHandle(db))
                                                          : static_cast<const void*>(db::postgresHandle(db));
    return db.connectionName() + QLatin1Char('\n') + db.settings().describe() + QLatin1Char('\n') +
           QString::number(reinterpret_cast<quintptr>(raw));
}

}  // namespace

TableState tableOutline(db::Database& db, const QString& schema, const QString& name) {
    // The schema names a file in a PRAGMA on SQLite: only the program's own schemas.
    if (schema != QLatin1String("sysadm") && schema != QLatin1String("system"))
        throw db::DbError(QStringLiteral("No table state is kept for the schema %1.").arg(schema));
    TableState state;
    state.connection = connectionOf(db);
    state.table = schema + QLatin1Char('.') + name;
    if (db.backend() == db::Backend::Sqlite) {
        // A schema change elsewhere in the file moves this number too, so making an unrelated
        // table there also makes an older state differ.
        state.identity = db.scalar(QStringLiteral("PRAGMA %1.schema_version").arg(schema)).toLongLong();
        state.dataVersion = db.scalar(QStringLiteral("PRAGMA %1.data_version").arg(schema)).toLongLong();
    } else {
        // PostgreSQL folds unquoted names to lower case in its catalogue, hence toLower() on both;
        // dataVersion stays 0 here.
        state.identity =
            db.scalar(
                  QStringLiteral("SELECT CAST(c.oid AS BIGINT) FROM pg_class c JOIN pg_namespace n"
                                 " ON n.oid = c.relnamespace WHERE n.nspname = :schema"
                                 " AND c.relname = :table"),
                  {{QStringLiteral(":schema"), schema.toLower()}, {QStringLiteral(":table"), name.toLower()}})
                .toLongLong();
    }
    return state;
}

TableState currentTableState(db::Database& db, const QString& schema, const QString& name) {
    TableState state = tableOutline(db, schema, name);
    // The name goes into the SQL text, as a table name cannot be bound, so it is checked first.
    db::requireSafeIdentifier(state.table);
    db::Query q(db, QStringLiteral("SELECT COUNT(*), MAX(ROW_ID) FROM %1").arg(state.table));
    q.exec();
    q.next();
    state.rows = q.integer(0);
    state.maxRowId = q.integer(1);
    return state;
}

std::optional<TableState> stateAfterImport(db::Database& db, const TableState& before, qint64 added,
                                           qint64 removedOld, qint64 removedNew) {
    TableState state = tableOutline(db, before.table.section(QLatin1Char('.'), 0, 0),
                                    before.table.section(QLatin1Char('.'), 1));
    db::requireSafeIdentifier(state.table);
    db::Query q(db, QStringLiteral("SELECT COUNT(*), MAX(ROW_ID), COUNT(CASE WHEN ROW_ID > :start THEN 1 END)"
                                   " FROM %1")
                        .arg(state.table));
    q.bind(QStringLiteral(":start"), before.maxRowId).exec();
    q.next();
    const qint64 rows = q.integer(0);
    // With 100 rows before, 2 old ones removed, 10 added and 3 of those removed, 105 rows must
    // remain, 7 of them above before.maxRowId. The second count catches a foreign row added while
    // an old one went, which leaves the total at 105.
    if (rows != before.rows - removedOld + added - removedNew || q.integer(2) != added - removedNew)
        return std::nullopt;
    state.rows = rows;
    state.maxRowId = q.integer(1);
    return state;
}

}  // namespace monitor
