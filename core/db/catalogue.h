#pragma once

#include <QString>
#include <QStringList>

#include "core/db/database.h"

namespace db {

// A column as the catalogue declares it.
struct ColumnInfo {
    QString name;
    QString type;           // declared type, e.g. "VARCHAR(15)", "NUMERIC(12,2)" or "REAL(12,2)"
    int length() const;     // width of a VARCHAR or CHAR column, 0 otherwise
    int scale() const;      // scale of a NUMBER(p,s) column, -1 when it has none
    int precision() const;  // precision of a NUMBER(p,s) column, 0 when it has none
};

// What the database holds: tables, columns, indexes, sequences and stored routines.
// Names are compared without regard to case on both backends.
class Catalogue {
public:
    explicit Catalogue(Database& db) : db_(db) {}

    bool tableExists(const QString& table, SchemaScope scope = SchemaScope::Any);
    bool columnExists(const QString& schema, const QString& table, const QString& column);
    bool indexExists(const QString& schema, const QString& index);
    QStringList tableIndexes(const QString& schema, const QString& table);
    bool sequenceExists(const QString& schema, const QString& sequence);
    // A stored routine whose name starts with the given text (a package's routines share
    // its name as a prefix).
    bool routineExists(const QString& schema, const QString& namePrefix);
    QList<ColumnInfo> columns(const QString& schema, const QString& table);
    QStringList columnNames(const QString& schema, const QString& table);
    // True when the database orders and compares text by its characters' code points (as
    // SQLite always does, and PostgreSQL under the C, POSIX or C.UTF-8 collation): then a
    // program may find the largest of a column's texts itself and get the database's MAX.
    bool ordersTextByCodePoint();

private:
    bool exists(const QString& statement, const Binds& binds);
    Database& db_;
};

// Existence tests of the schema upgrade, the startup and the imports. The program names its tables
// and columns in upper case, and a name with lower-case letters is never found, on both backends
// alike whatever case each catalogue keeps.
bool tableExists(Database& db, const QString& name);        // in any schema
bool sysadmTableExists(Database& db, const QString& name);  // in SYSADM only
bool sysadmColumnExists(Database& db, const QString& table, const QString& column);
// A stored package of SYSADM: its routines carry its name and an underscore before their own.
bool sysadmPackageExists(Database& db, const QString& name);

}  // namespace db
