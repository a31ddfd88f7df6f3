/*
 * Builds the SQL text on which SQLite and PostgreSQL differ; it runs no statement and keeps no
 * state between calls. A factory picks one of two subclasses, and the shared builders at the end
 * combine the column types a subclass supplies into DDL and write the upsert both backends accept.
 * The catalogue queries use the same placeholder names on both backends but not in the same order,
 * so values must be bound by name, not by position.
 */
#include "core/db/dialect.h"

namespace db {

namespace {

// Any scope other than Sysadm comes out as "system", so callers must deal with SchemaScope::Any
// before they ask; both tableExistsSql versions do.
QString schemaOf(SchemaScope scope) {
    return scope == SchemaScope::Sysadm ? QStringLiteral("sysadm") : QStringLiteral("system");
}

class SqliteDialect final : public Dialect {
public:
    Backend backend() const override { return Backend::Sqlite; }

    // SQLite takes only an affinity from these names and does not enforce the lengths: VARCHAR(30)
    // stores longer text unchanged. DATE and TIMESTAMP get numeric affinity, which leaves ISO text
    // such as 2024-07-05 as text because it does not read as a number.
    QString columnType(const Column& c) const override {
        switch (c.kind) {
            case Column::Kind::Varchar:
                return QStringLiteral("VARCHAR(%1)").arg(c.length);
            case Column::Kind::Char:
                return QStringLiteral("CHAR(%1)").arg(c.length);
            case Column::Kind::Number:
                // REAL affinity keeps every value a floating number (no integer division);
                // the declared precision and scale stay readable for the rounding triggers.
                if (c.scale >= 0) return QStringLiteral("REAL(%1,%2)").arg(c.precision).arg(c.scale);
                // A negative scale means none was declared; a precision given without a scale is
                // dropped here.
                return QStringLiteral("REAL");
            case Column::Kind::Date:
                return QStringLiteral("DATE");
            case Column::Kind::Timestamp:
                return QStringLiteral("TIMESTAMP");
            case Column::Kind::Identity:
                // SQLite accepts AUTOINCREMENT only after exactly INTEGER PRIMARY KEY, and then
                // does not hand out the number of a deleted row again. Such a column can only be
                // made with its table, since ALTER TABLE ADD COLUMN refuses a primary key.
                return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
            case Column::Kind::Text:
                return QStringLiteral("TEXT");
        }
        return {};
    }

    QStringList widenVarcharSql(const QString&, const QString&, int) const override { return {}; }

    // SQLite has no TRUNCATE. As with PostgreSQL's plain TRUNCATE, identity numbers go on counting
    // afterwards and do not restart at 1.
    QString truncateSql(const QString& table) const override {
        return QStringLiteral("DELETE FROM ") + table;
    }

    // The two-argument arg() fills both places in one pass, so an expression that itself contains
    // text like %2 is not substituted again.
    QString notDistinct(const QString& a, const QString& b) const override {
        return QStringLiteral("(%1 IS %2)").arg(a, b);
    }

    // ROUND is replaced on every SQLite connection by the database's rounding (half away from
    // zero on the 15-significant-digit value), see Database.
    QString round(const QString& expr, const QString& places) const override {
        return QStringLiteral("ROUND(%1, %2)").arg(expr, places);
    }

    // Goes through the Julian day number and back to ISO text, dropping any time of day:
    // 2024-02-28 plus 2 gives 2024-03-01. The days must be whole: from midnight, 1.5 moves one day
    // here but two on PostgreSQL, whose cast rounds.
    QString addDays(const QString& dateExpr, const QString& daysExpr) const override {
        return QStringLiteral("date(julianday(%1) + (%2))").arg(dateExpr, daysExpr);
    }

    // A one-row table stands in for the sequence. The statements must run in this order, and both
    // may run again: the insert adds its row only to an empty table, so an existing counter is
    // kept. It starts at 0 because the number is raised before it is returned, which makes the
    // first value 1, as on PostgreSQL.
    QStringList createSequenceSql() const override {
        return {QStringLiteral("CREATE TABLE IF NOT EXISTS sysadm.sysdbsequence ("
                               "LAST_NUMBER INTEGER NOT NULL, INCREMENT_BY INTEGER NOT NULL DEFAULT 1)"),
                QStringLiteral("INSERT INTO sysadm.sysdbsequence (LAST_NUMBER, INCREMENT_BY) "
                               "SELECT 0, 1 WHERE NOT EXISTS (SELECT 1 FROM sysadm.sysdbsequence)")};
    }

    // Raises and reads the counter in one statement, so no other connection can take the same
    // number in between. It is an ordinary write: it needs SQLite's write lock, and a rollback
    // gives the number back.
    QString nextSequenceValueSql() const override {
        return QStringLiteral(
            "UPDATE sysadm.sysdbsequence SET LAST_NUMBER = LAST_NUMBER + INCREMENT_BY RETURNING LAST_NUMBER");
    }

    // Each attached SQLite file has its own sqlite_master, so a search in any schema joins three
    // of them. Both sysadm and system must be attached, or the statement cannot be prepared.
    QString tableExistsSql(SchemaScope scope) const override {
        if (scope == SchemaScope::Any) {
            return QStringLiteral(
                "SELECT 1 FROM (SELECT name, type FROM main.sqlite_master"
                " UNION ALL SELECT name, type FROM sysadm.sqlite_master"
                " UNION ALL SELECT name, type FROM system.sqlite_master)"
                " WHERE type = 'table' AND upper(name) = upper(:name)");
        }
        // A schema name cannot be a bound value in this position, so it is written into the text
        // from the fixed names of schemaOf.
        return QStringLiteral(
                   "SELECT 1 FROM %1.sqlite_master WHERE type = 'table' AND upper(name) = upper(:name)")
            .arg(schemaOf(scope));
    }

    QString columnExistsSql() const override {
        return QStringLiteral(
            "SELECT 1 FROM pragma_table_info(:table, lower(:schema)) WHERE upper(name) = upper(:column)");
    }

    // The constant sch column marks which file a row came from, so that the schema can be chosen
    // by a bound value.
    QString indexExistsSql() const override {
        return QStringLiteral(
            "SELECT 1 FROM (SELECT 'sysadm' AS sch, name, type FROM sysadm.sqlite_master"
            " UNION ALL SELECT 'system', name, type FROM system.sqlite_master"
            " UNION ALL SELECT 'main', name, type FROM main.sqlite_master)"
            " WHERE type = 'index' AND sch = lower(:schema) AND upper(name) = upper(:name)");
    }

    // Includes the indexes SQLite creates itself for UNIQUE constraints. An identity column adds
    // none here, being the row id itself, while on PostgreSQL its primary key index is listed.
    QString tableIndexesSql() const override {
        return QStringLiteral("SELECT name FROM pragma_index_list(:table, lower(:schema)) ORDER BY name");
    }

    // Looks for a table, since that is what createSequenceSql makes on this backend; any ordinary
    // table of that name matches too.
    QString sequenceExistsSql() const override {
        return QStringLiteral(
            "SELECT 1 FROM (SELECT 'sysadm' AS sch, name, type FROM sysadm.sqlite_master"
            " UNION ALL SELECT 'system', name, type FROM system.sqlite_master)"
            " WHERE type = 'table' AND sch = lower(:schema) AND upper(name) = upper(:name)");
    }

    // A prefix test: the name CALC with length 4 finds CALC_TOTAL. Only the stored name is put in
    // upper case, so the caller must bind the prefix in upper case and its exact length. A schema
    // other than sysadm finds nothing.
    QString functionExistsSql() const override {
        // Stored code lives in C++ on SQLite; the program records what it installed in
        // sysadm.db_routines (the catalogue asks only when that table exists).
        return QStringLiteral(
            "SELECT 1 FROM sysadm.db_routines WHERE lower(:schema) = 'sysadm'"
            " AND substr(upper(NAME), 1, :length) = upper(:name)");
    }

    // The type comes back as it was declared, for example REAL(14,2), where PostgreSQL reports
    // NUMERIC(14,2) for the same column.
    QString columnsSql() const override {
        return QStringLiteral(
            "SELECT name, type FROM pragma_table_info(:table, lower(:schema)) ORDER BY cid");
    }
};

class PostgresDialect final : public Dialect {
public:
    Backend backend() const override { return Backend::Postgres; }

    QString columnType(const Column& c) const override {
        switch (c.kind) {
            case Column::Kind::Varchar:
                return QStringLiteral("VARCHAR(%1)").arg(c.length);
            case Column::Kind::Char:
                return QStringLiteral("CHAR(%1)").arg(c.length);
            case Column::Kind::Number:
                if (c.scale >= 0 && c.precision > 0)
                    return QStringLiteral("NUMERIC(%1,%2)").arg(c.precision).arg(c.scale);
                // PostgreSQL takes a scale only together with a precision, so a column with a
                // scale alone gets 38 digits: scale 2 leaves 36 before the point.
                if (c.scale >= 0) return QStringLiteral("NUMERIC(38,%1)").arg(c.scale);
                return QStringLiteral("NUMERIC");
            case Column::Kind::Date:
                return QStringLiteral("DATE");
            case Column::Kind::Timestamp:
                // Keeps whole seconds; PostgreSQL rounds a fraction rather than cutting it.
                return QStringLiteral("TIMESTAMP(0)");
            case Column::Kind::Identity:
                // BY DEFAULT lets an insert supply its own number. Doing so does not advance the
                // counter, which may later produce that same number.
                return QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
            case Column::Kind::Text:
                return QStringLiteral("TEXT");
        }
        return {};
    }

    // Meant for a greater length: with a shorter one the statement fails if a stored text no
    // longer fits.
    QStringList widenVarcharSql(const QString& table, const QString& column, int length) const override {
        return {
            QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE VARCHAR(%3)").arg(table, column).arg(length)};
    }

    // Takes an exclusive lock on the table until the transaction ends, fires no row triggers, and
    // is refused while another table's foreign key refers to this one.
    QString truncateSql(const QString& table) const override {
        return QStringLiteral("TRUNCATE TABLE ") + table;
    }

    QString notDistinct(const QString& a, const QString& b) const override {
        return QStringLiteral("(%1 IS NOT DISTINCT FROM %2)").arg(a, b);
    }

    // round(numeric, int) rounds half away from zero; round(double precision) would round to even.
    QString round(const QString& expr, const QString& places) const override {
        // The cast is also needed for the call to resolve, as PostgreSQL has no two-argument round
        // for double precision.
        return QStringLiteral("ROUND(CAST(%1 AS NUMERIC), %2)").arg(expr, places);
    }

    // PostgreSQL adds only an integer to a date, hence the cast of the days; the result is again a
    // date.
    QString addDays(const QString& dateExpr, const QString& daysExpr) const override {
        return QStringLiteral("(CAST(%1 AS DATE) + CAST(%2 AS INTEGER))").arg(dateExpr, daysExpr);
    }

    QStringList createSequenceSql() const override {
        return {
            QStringLiteral("CREATE SEQUENCE IF NOT EXISTS sysadm.sysdbsequence START WITH 1 INCREMENT BY 1")};
    }

    // Unlike the SQLite counter, nextval is not undone by a rollback, so numbers can have gaps.
    QString nextSequenceValueSql() const override {
        return QStringLiteral("SELECT nextval('sysadm.sysdbsequence')");
    }

    // Views and temporary tables do not count as base tables. The information schema lists only
    // what the role has some right to, so a table it may not touch looks absent.
    QString tableExistsSql(SchemaScope scope) const override {
        QString sql = QStringLiteral(
            "SELECT 1 FROM information_schema.tables WHERE table_type = 'BASE TABLE'"
            " AND upper(table_name) = upper(:name)");
        if (scope == SchemaScope::Any)
            sql += QStringLiteral(" AND table_schema NOT IN ('pg_catalog', 'information_schema')");
        else
            sql += QStringLiteral(" AND table_schema = '%1'").arg(schemaOf(scope));
        return sql;
    }

    QString columnExistsSql() const override {
        return QStringLiteral(
            "SELECT 1 FROM information_schema.columns WHERE table_schema = lower(:schema)"
            " AND upper(table_name) = upper(:table) AND upper(column_name) = upper(:column)");
    }

    QString indexExistsSql() const override {
        return QStringLiteral(
            "SELECT 1 FROM pg_indexes WHERE schemaname = lower(:schema) AND upper(indexname) = upper(:name)");
    }

    QString tableIndexesSql() const override {
        return QStringLiteral(
            "SELECT indexname FROM pg_indexes WHERE schemaname = lower(:schema)"
            " AND upper(tablename) = upper(:table) ORDER BY indexname");
    }

    QString sequenceExistsSql() const override {
        return QStringLiteral(
            "SELECT 1 FROM information_schema.sequences WHERE sequence_schema = lower(:schema)"
            " AND upper(sequence_name) = upper(:name)");
    }

    // Procedures are found as well as functions, and overloads give one row each. As on SQLite,
    // the prefix must be bound in upper case with its length.
    QString functionExistsSql() const override {
        return QStringLiteral(
            "SELECT 1 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
            " WHERE n.nspname = lower(:schema) AND substr(upper(p.proname), 1, :length) = upper(:name)");
    }

    // Rewrites PostgreSQL's long type names in the spelling columnType uses, so character varying
    // of length 30 reads VARCHAR(30). Types outside the CASE keep their long form: a TIMESTAMP(0)
    // column reads TIMESTAMP WITHOUT TIME ZONE. A numeric without precision falls through to
    // NUMERIC.
    QString columnsSql() const override {
        return QStringLiteral(
            "SELECT column_name, CASE"
            " WHEN data_type = 'character varying' THEN 'VARCHAR(' || character_maximum_length || ')'"
            " WHEN data_type = 'character' THEN 'CHAR(' || character_maximum_length || ')'"
            " WHEN data_type = 'numeric' AND numeric_precision IS NOT NULL"
            "  THEN 'NUMERIC(' || numeric_precision || ',' || numeric_scale || ')'"
            " ELSE upper(data_type) END"
            " FROM information_schema.columns WHERE table_schema = lower(:schema)"
            " AND upper(table_name) = upper(:table) ORDER BY ordinal_position");
    }
};

}  // namespace

std::unique_ptr<Dialect> Dialect::create(Backend backend) {
    if (backend == Backend::Sqlite) return std::make_unique<SqliteDialect>();
    return std::make_unique<PostgresDialect>();
}

QString Dialect::columnName(const QString& name) {
    // Words both backends reserve, which a column of the program's tables may still carry (the
    // settings column LIMIT): written quoted in lower case, the name PostgreSQL gives unquoted
    // columns, so "limit" names the column on both backends.
    static const QStringList reserved = {
        QStringLiteral("LIMIT"),   QStringLiteral("ORDER"), QStringLiteral("GROUP"), QStringLiteral("TABLE"),
        QStringLiteral("SELECT"),  QStringLiteral("WHERE"), QStringLiteral("FROM"),  QStringLiteral("OFFSET"),
        QStringLiteral("DEFAULT"), QStringLiteral("CHECK"), QStringLiteral("USER")};
    // The match ignores case, so Limit and LIMIT both become "limit" in quotes; a word outside the
    // list is returned unchanged and unquoted.
    if (reserved.contains(name, Qt::CaseInsensitive))
        return QLatin1Char('"') + name.toLower() + QLatin1Char('"');
    return name;
}

// The default goes in as SQL, so a text default must bring its own quotes: a CHAR(1) column STATUS
// with default 'A' and notNull gives STATUS CHAR(1) DEFAULT 'A' NOT NULL.
QString Dialect::columnDefinition(const Column& column) const {
    QString def = columnName(column.name) + QLatin1Char(' ') + columnType(column);
    if (!column.defaultSql.isEmpty()) def += QStringLiteral(" DEFAULT ") + column.defaultSql;
    if (column.notNull) def += QStringLiteral(" NOT NULL");
    return def;
}

// Fails if the table already exists, as there is no IF NOT EXISTS. The only key written is the one
// within an identity column's type.
QString Dialect::createTableSql(const TableDef& table) const {
    QStringList defs;
    for (const Column& c : table.columns) defs << columnDefinition(c);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table.qualifiedName(), defs.join(QStringLiteral(", ")));
}

// A notNull column needs a default here when the table has rows, because neither backend can fill
// the existing ones otherwise.
QString Dialect::addColumnSql(const QString& qualifiedTable, const Column& column) const {
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(qualifiedTable, columnDefinition(column));
}

// For key ID and columns ID, NAME this gives INSERT INTO t (ID, NAME) VALUES (:id, :name) ON
// CONFLICT (ID) DO UPDATE SET NAME = excluded.NAME. The caller binds by the lower-case column
// names. On a conflict, columns not listed keep their old values, as the row is updated and not
// deleted and inserted anew.
QString Dialect::upsertSql(const QString& table, const QStringList& keyColumns,
                           const QStringList& columns) const {
    QStringList params;
    QStringList updates;
    for (const QString& c : columns) {
        params << QLatin1Char(':') + c.toLower();
        // Key columns already hold the conflicting values, so they are left out of the update.
        if (!keyColumns.contains(c, Qt::CaseInsensitive))
            updates << QStringLiteral("%1 = excluded.%1").arg(c);
    }
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) DO ")
                      .arg(table, columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")),
                           keyColumns.join(QStringLiteral(", ")));
    // When every column is part of the key there is nothing to set, and an empty SET list would be
    // a syntax error; the existing row then stays as it is.
    sql += updates.isEmpty() ? QStringLiteral("NOTHING")
                             : QStringLiteral("UPDATE SET ") + updates.join(QStringLiteral(", "));
    return sql;
}

}  // namespace db
