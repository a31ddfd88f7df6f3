#pragma once

#include <QList>
#include <QString>

namespace db {

// A SQLite file by itself, outside the program's connections: opened read-only, waiting up to ten
// seconds while a connection of the desk holds it. Each function throws DbError with SQLite's own
// text (a file that cannot be opened is named in it).

// One consistent, compacted copy of the file `source` into `target` (an empty file or none).
void copySqliteFile(const QString& source, const QString& target);

// A table of a file and its rows.
struct TableRowCount {
    QString table;
    qint64 rows = 0;
};

// The rows of each table of the file (its own sqlite_ tables left out), by table name.
QList<TableRowCount> sqliteTableRows(const QString& file);

}  // namespace db
