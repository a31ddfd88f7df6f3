/*
 * Reads the shape of tables that already exist and changes them on SQLite or PostgreSQL. Declared
 * types are turned back into Column values, from which an empty copy can be made or a rebuild
 * planned. PostgreSQL changes a column's type in place; SQLite cannot, nor can it add an identity
 * column, so both cases go through readSqliteTable() and then rebuildSqliteTable(). A rebuild is
 * several statements and no transaction is begun here, so a caller that needs all or nothing has
 * to hold one. The last two functions only answer whether a column or an index exists in any
 * schema.
 */
#include "core/schema/schematools.h"

#include "core/db/catalogue.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/schemaeditor.h"

namespace schema {

using db::Column;
using db::TableDef;

namespace {

bool isRowId(const QString& name) {
    return name.compare(QLatin1String("ROW_ID"), Qt::CaseInsensitive) == 0;
}

// Lets types be compared whatever their spelling: "numeric(14, 2)" and "NUMERIC(14,2)" both become
// NUMERIC(14,2). PostgreSQL's "character varying(15)" becomes CHARACTERVARYING(15), the form
// columnFromDeclaredType() tests for.
QString normalisedType(QString type) {
    type = type.toUpper();
    type.remove(QLatin1Char(' '));
    return type;
}

// A table name cannot be bound as a parameter and has to be written into the SQL text, so the
// joined name goes through the identifier check first.
QString qualified(const QString& schema, const QString& table) {
    const QString name = schema + QLatin1Char('.') + table;
    db::requireSafeIdentifier(name);
    return name;
}

// A SQLite table with everything a rebuild must carry over: columns with their defaults and
// NOT NULL, and the indexes made by CREATE INDEX.
struct SqliteTable {
    TableDef def;
    struct Index {
        QString name;
        bool unique = false;
        QStringList columns;
    };
    QList<Index> indexes;
};

// A table that does not exist gives no rows and so a result without columns, not an error;
// addColumnAnyKind() relies on this to report it.
SqliteTable readSqliteTable(db::Database& db, const QString& schema, const QString& table) {
    SqliteTable result{{schema, table, {}}, {}};
    db::Query columns(
        db,
        QStringLiteral("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(:table, :schema)"
                       " ORDER BY cid"));
    columns.bind({{QStringLiteral(":table"), table}, {QStringLiteral(":schema"), schema.toLower()}}).exec();
    while (columns.next()) {
        Column c = columnFromDeclaredType(columns.text(0), columns.text(1));
        if (c.kind != Column::Kind::Identity) {
            c.notNull = columns.integer(2) != 0;
            // SQLite gives the default as SQL text with its quotes, 'N' for a text default, so it
            // can go back into a CREATE statement unchanged.
            c.defaultSql = columns.text(3);
        }
        result.def.columns << c;
    }
    // Origin 'c' marks indexes made by CREATE INDEX. Those SQLite makes itself for a primary key
    // or a UNIQUE constraint belong to the table's own definition and cannot be created by name.
    db::Query indexes(db, QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list(:table, :schema)"
                                         " WHERE origin = 'c' ORDER BY name"));
    indexes.bind({{QStringLiteral(":table"), table}, {QStringLiteral(":schema"), schema.toLower()}}).exec();
    while (indexes.next()) result.indexes.append({indexes.text(0), indexes.integer(1) != 0, {}});
    for (SqliteTable::Index& index : result.indexes) {
        db::Query info(db,
                       QStringLiteral("SELECT name FROM pragma_index_info(:index, :schema) ORDER BY seqno"));
        info.bind({{QStringLiteral(":index"), index.name}, {QStringLiteral(":schema"), schema.toLower()}})
            .exec();
        while (info.next()) index.columns << info.text(0);
    }
    return result;
}

// Rebuilds a SQLite table in the shape `target` (same name): a new table, the rows copied in
// their order (columns the old table lacks take their default, an identity column numbers
// the rows), the old table dropped, the new one renamed, its indexes and rounding remade.
void rebuildSqliteTable(db::Database& db, const SqliteTable& old, const TableDef& target) {
    const QString schema = target.schema;
    // The working table is in the same schema because SQLite's RENAME cannot move a table from one
    // database file to another.
    const QString temporary = target.name + QStringLiteral("_rebuild");
    TableDef work = target;
    work.name = temporary;
    db::SchemaEditor editor(db);
    editor.createTable(work);

    QStringList copied;
    // Only columns found in both shapes are copied. If the target is ROW_ID, A, B and the old
    // table has A, B, the list is "A, B" and ROW_ID is left for SQLite to number. The same list
    // serves both sides of the INSERT, so values match by name, not by position.
    for (const Column& c : target.columns)
        if (old.def.column(c.name)) copied << db::Dialect::columnName(c.name);
    const QString list = copied.join(QStringLiteral(", "));
    db.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY rowid")
                .arg(qualified(schema, temporary), list, qualified(schema, old.def.name)));
    // The old table has to go before the rename, which needs its name free. Dropping it also drops
    // its indexes, so their names can be used again below.
    db.exec(QStringLiteral("DROP TABLE ") + qualified(schema, old.def.name));
    db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(qualified(schema, temporary), target.name));
    for (const SqliteTable::Index& index : old.indexes)
        editor.createIndex(schema, index.name, target.name, index.columns, index.unique);
    editor.refreshRounding(schema, target.name);
}

}  // namespace

Column columnFromDeclaredType(const QString& name, const QString& declaredType) {
    // The name decides before the type: a column called ROW_ID is taken as the identity whatever
    // it was declared as.
    if (isRowId(name)) return Column::identity(name);
    const db::ColumnInfo info{name, declaredType};
    const QString type = normalisedType(declaredType);
    // This test must come before the one for CHAR, since CHARACTERVARYING starts with CHAR too and
    // would otherwise become a fixed-width column.
    if (type.startsWith(QLatin1String("VARCHAR")) || type.startsWith(QLatin1String("CHARACTERVARYING")))
        return info.length() > 0 ? Column::varchar(name, info.length()) : Column::text(name);
    if (type.startsWith(QLatin1String("CHAR")))
        return info.length() > 0 ? Column::fixedChar(name, info.length()) : Column::text(name);
    if (type.startsWith(QLatin1String("NUMERIC")) || type.startsWith(QLatin1String("REAL")) ||
        type.startsWith(QLatin1String("NUMBER")) || type.startsWith(QLatin1String("DECIMAL"))) {
        if (info.scale() >= 0) return Column::number(name, info.precision(), info.scale());
        return Column::number(name);
    }
    if (type.startsWith(QLatin1String("DOUBLE")) || type.startsWith(QLatin1String("FLOAT")))
        return Column::number(name);
    // Nineteen digits hold the largest BIGINT, 9,223,372,036,854,775,807. The names are compared
    // whole because other types, such as INTERVAL, also begin with INT.
    if (type == QLatin1String("INTEGER") || type == QLatin1String("BIGINT") ||
        type == QLatin1String("SMALLINT") || type == QLatin1String("INT"))
        return Column::number(name, 19, 0);
    if (type.startsWith(QLatin1String("TIMESTAMP"))) return Column::timestamp(name);
    if (type == QLatin1String("DATE")) return Column::date(name);
    return Column::text(name);
}

// Carries names and types only; defaults and NOT NULL are not read here, unlike in
// readSqliteTable().
TableDef currentShape(db::Database& db, const QString& schema, const QString& table) {
    TableDef def{schema, table, {}};
    for (const db::ColumnInfo& info : db::Catalogue(db).columns(schema, table))
        def.columns << columnFromDeclaredType(info.name, info.type);
    return def;
}

void createEmptyCopy(db::Database& db, const QString& sourceSchema, const QString& sourceTable,
                     const QString& targetSchema, const QString& targetTable) {
    TableDef copy = currentShape(db, sourceSchema, sourceTable);
    // No columns means no such table, so this stops before an empty definition reaches
    // createTable().
    if (copy.columns.isEmpty())
        throw db::DbError(
            QStringLiteral("table or view does not exist: %1.%2").arg(sourceSchema, sourceTable));
    copy.schema = targetSchema;
    copy.name = targetTable;
    db::SchemaEditor(db).createTable(copy);
}

void addColumnAnyKind(db::Database& db, const QString& schema, const QString& table, const Column& column) {
    if (column.kind != Column::Kind::Identity || db.backend() != db::Backend::Sqlite) {
        db::SchemaEditor(db).addColumn(schema, table, column);
        return;
    }
    // SQLite adds no PRIMARY KEY column to a table: rebuild it with the identity first.
    const SqliteTable old = readSqliteTable(db, schema, table);
    if (old.def.columns.isEmpty())
        throw db::DbError(QStringLiteral("table or view does not exist: %1.%2").arg(schema, table));
    TableDef target = old.def;
    // ROW_ID is not among the old columns, so the rebuild numbers the existing rows in rowid
    // order. The table must not have the column yet, or the target would list it twice.
    target.columns.prepend(column);
    rebuildSqliteTable(db, old, target);
}

void changeColumnType(db::Database& db, const QString& schema, const QString& table, const Column& column) {
    const QString wanted = normalisedType(db.dialect().columnType(column));
    for (const db::ColumnInfo& info : db::Catalogue(db).columns(schema, table)) {
        if (info.name.compare(column.name, Qt::CaseInsensitive) != 0) continue;
        // Already the wanted type: nothing is altered or rebuilt, so the call can be repeated at
        // no cost.
        if (normalisedType(info.type) == wanted) return;
        if (db.backend() == db::Backend::Postgres) {
            db.exec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3")
                        .arg(qualified(schema, table), db::Dialect::columnName(column.name),
                             db.dialect().columnType(column)));
            return;
        }
        const SqliteTable old = readSqliteTable(db, schema, table);
        TableDef target = old.def;
        for (Column& c : target.columns) {
            if (c.name.compare(column.name, Qt::CaseInsensitive) != 0) continue;
            // Only the type comes from the caller's column. The name as stored, the default and
            // NOT NULL stay those of the table, and any the caller set are ignored.
            const QString defaultSql = c.defaultSql;
            const bool notNull = c.notNull;
            c = column;
            c.name = info.name;
            c.defaultSql = defaultSql;
            c.notNull = notNull;
        }
        rebuildSqliteTable(db, old, target);
        return;
    }
    throw db::DbError(QStringLiteral("Table %1 has no column %2").arg(qualified(schema, table), column.name));
}

// On SQLite the main, sysadm and system databases are each asked, so the table name is bound three
// times; a database without the table adds no rows. Names are compared in upper case.
bool columnExistsAnySchema(db::Database& db, const QString& table, const QString& column) {
    QString statement;
    db::Binds binds{{QStringLiteral(":column"), column}};
    if (db.backend() == db::Backend::Sqlite) {
        statement = QStringLiteral(
            "SELECT 1 FROM (SELECT name FROM pragma_table_info(:t1, 'main')"
            " UNION ALL SELECT name FROM pragma_table_info(:t2, 'sysadm')"
            " UNION ALL SELECT name FROM pragma_table_info(:t3, 'system'))"
            " WHERE upper(name) = upper(:column)");
        binds << std::pair{QStringLiteral(":t1"), QVariant(table)}
              << std::pair{QStringLiteral(":t2"), QVariant(table)}
              << std::pair{QStringLiteral(":t3"), QVariant(table)};
    } else {
        statement = QStringLiteral(
            "SELECT 1 FROM information_schema.columns WHERE upper(table_name) = upper(:t1)"
            " AND upper(column_name) = upper(:column)"
            " AND table_schema NOT IN ('pg_catalog', 'information_schema')");
        binds << std::pair{QStringLiteral(":t1"), QVariant(table)};
    }
    db::Query query(db, statement);
    query.bind(binds).exec();
    return query.next();
}

// Unlike readSqliteTable(), this counts indexes behind UNIQUE constraints as well; on both
// backends only the primary key's is left out.
bool indexOnTableAnySchema(db::Database& db, const QString& table) {
    QString statement;
    db::Binds binds;
    if (db.backend() == db::Backend::Sqlite) {
        // Indexes made by CREATE INDEX or UNIQUE, not the table's primary key.
        statement = QStringLiteral(
            "SELECT 1 FROM (SELECT origin FROM pragma_index_list(:t1, 'main')"
            " UNION ALL SELECT origin FROM pragma_index_list(:t2, 'sysadm')"
            " UNION ALL SELECT origin FROM pragma_index_list(:t3, 'system'))"
            " WHERE origin <> 'pk'");
        binds << std::pair{QStringLiteral(":t1"), QVariant(table)}
              << std::pair{QStringLiteral(":t2"), QVariant(table)}
              << std::pair{QStringLiteral(":t3"), QVariant(table)};
    } else {
        // The join goes through indrelid, the table an index belongs to, so relname is compared
        // with the table's name and not the index's.
        statement = QStringLiteral(
            "SELECT 1 FROM pg_index x JOIN pg_class t ON t.oid = x.indrelid"
            " JOIN pg_namespace n ON n.oid = t.relnamespace"
            " WHERE upper(t.relname) = upper(:t1) AND NOT x.indisprimary"
            " AND n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg_toast%'");
        binds << std::pair{QStringLiteral(":t1"), QVariant(table)};
    }
    db::Query query(db, statement);
    query.bind(binds).exec();
    return query.next();
}

}  // namespace schema
