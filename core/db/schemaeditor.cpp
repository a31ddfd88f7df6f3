/*
 * Changes the schema of the database: creates tables, columns, indexes and the sequence, widens
 * varchar columns and drops tables. Names cannot be bound as values, so they pass
 * requireSafeIdentifier() before a statement holding them runs. The dialect supplies most of the
 * SQL that differs by backend, and the catalogue tells what already exists. On SQLite two triggers
 * per table keep its scaled number columns rounded; refreshRounding() rebuilds them after a table
 * or a scaled column is added.
 */
#include "core/db/schemaeditor.h"

#include "core/db/dberror.h"

namespace db {

namespace {
QString qualified(const QString& schema, const QString& table) {
    const QString name = schema + QLatin1Char('.') + table;
    requireSafeIdentifier(name);
    return name;
}
}  // namespace

void SchemaEditor::createTable(const TableDef& table) {
    requireSafeIdentifier(table.qualifiedName());
    for (const Column& c : table.columns) requireSafeIdentifier(c.name);
    db_.exec(db_.dialect().createTableSql(table));
    // Comes after the CREATE, as the scales are read back from the catalogue and not from `table`.
    refreshRounding(table.schema, table.name);
}

bool SchemaEditor::createTableIfMissing(const TableDef& table) {
    // A schema other than "system", in whatever letter case, is looked up in the Sysadm scope.
    const SchemaScope scope = table.schema.compare(QLatin1String("system"), Qt::CaseInsensitive) == 0
                                  ? SchemaScope::System
                                  : SchemaScope::Sysadm;
    if (catalogue_.tableExists(table.name, scope)) return false;
    createTable(table);
    return true;
}

void SchemaEditor::addColumn(const QString& schema, const QString& table, const Column& column) {
    requireSafeIdentifier(column.name);
    db_.exec(db_.dialect().addColumnSql(qualified(schema, table), column));
    if (column.isScaledNumber()) refreshRounding(schema, table);
}

bool SchemaEditor::addColumnIfMissing(const QString& schema, const QString& table, const Column& column) {
    if (catalogue_.columnExists(schema, table, column.name)) return false;
    addColumn(schema, table, column);
    return true;
}

// Never shortens: asked for 40, a column of 60 is left alone and one of 20 is widened. A column
// the catalogue does not list throws DbError.
void SchemaEditor::widenVarchar(const QString& schema, const QString& table, const QString& column,
                                int length) {
    requireSafeIdentifier(column);
    const QString name = qualified(schema, table);
    for (const ColumnInfo& info : catalogue_.columns(schema, table)) {
        if (info.name.compare(column, Qt::CaseInsensitive) != 0) continue;
        if (info.length() >= length) return;
        for (const QString& statement : db_.dialect().widenVarcharSql(name, column, length))
            db_.exec(statement);
        return;
    }
    throw DbError(QStringLiteral("Table %1 has no column %2").arg(name, column));
}

void SchemaEditor::createIndex(const QString& schema, const QString& index, const QString& table,
                               const QStringList& columns, bool unique) {
    requireSafeIdentifier(index);
    for (const QString& c : columns) requireSafeIdentifier(c);
    // Both backends name the index inside the table's schema: "CREATE INDEX sysadm.x ON t" on
    // SQLite, "CREATE INDEX x ON sysadm.t" on PostgreSQL.
    const QString statement =
        db_.backend() == Backend::Sqlite
            ? QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                  .arg(unique ? QStringLiteral("UNIQUE ") : QString(), qualified(schema, index), table,
                       columns.join(QStringLiteral(", ")))
            : QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                  .arg(unique ? QStringLiteral("UNIQUE ") : QString(), index, qualified(schema, table),
                       columns.join(QStringLiteral(", ")));
    // On SQLite the table goes into the statement bare, without passing through qualified(), so it
    // is checked here, before the statement runs.
    requireSafeIdentifier(table);
    db_.exec(statement);
}

void SchemaEditor::dropTable(const QString& schema, const QString& table) {
    db_.exec(QStringLiteral("DROP TABLE ") + qualified(schema, table));
}

void SchemaEditor::createSequence() {
    for (const QString& statement : db_.dialect().createSequenceSql()) db_.exec(statement);
}

void SchemaEditor::refreshRounding(const QString& schema, const QString& table) {
    if (db_.backend() != Backend::Sqlite) return;
    const QString name = qualified(schema, table);
    QStringList checks;
    QStringList sets;
    QStringList columns;
    for (const ColumnInfo& info : catalogue_.columns(schema, table)) {
        const int scale = info.scale();
        // A negative scale marks a column to leave unrounded; a scale of 0 is kept and rounds to
        // whole numbers.
        if (scale < 0) continue;
        requireSafeIdentifier(info.name);
        // Quoted, so a column named by a reserved word (LIMIT) is a column here too.
        checks << QStringLiteral("NEW.\"%1\" IS NOT round(NEW.\"%1\", %2)").arg(info.name).arg(scale);
        sets << QStringLiteral("\"%1\" = round(\"%1\", %2)").arg(info.name).arg(scale);
        columns << QLatin1Char('"') + info.name + QLatin1Char('"');
    }
    const QString insertTrigger = qualified(schema, table + QStringLiteral("_round_ins"));
    const QString updateTrigger = qualified(schema, table + QStringLiteral("_round_upd"));
    // Both triggers list their columns by name, so they are dropped and made anew to take in a
    // column added since.
    db_.exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + insertTrigger);
    db_.exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + updateTrigger);
    // Without scaled columns the WHEN and SET lists would be empty, which is no valid SQL.
    if (columns.isEmpty()) return;
    // Trigger bodies name their table without a schema: it is the trigger's own.
    const QString when = checks.join(QStringLiteral(" OR "));
    // With scale 2, a written 2.346 differs from its rounding and becomes 2.35. That update no
    // longer meets the WHEN condition, so the rounding stops there. A NULL rounds to NULL, which
    // IS NOT treats as equal, so it alone sets nothing off.
    const QString body = QStringLiteral("BEGIN UPDATE %1 SET %2 WHERE rowid = NEW.rowid; END")
                             .arg(table, sets.join(QStringLiteral(", ")));
    db_.exec(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 WHEN %3 %4")
                 .arg(insertTrigger, table, when, body));
    // Fires only for updates that name a scaled column in their SET list.
    db_.exec(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 WHEN %4 %5")
                 .arg(updateTrigger, columns.join(QStringLiteral(", ")), table, when, body));
}

}  // namespace db
