#pragma once

#include <QString>

#include "core/db/database.h"

namespace db {

// A text column as a term no index is used for (compare it with text only), for a read whose
// other conditions are known to be narrower: SQLite plans without statistics and would walk an
// index of that column over most of the table. The unary plus keeps the value and disqualifies
// the term from every index. PostgreSQL plans by its statistics and gets the column as it is.
inline QString withoutIndex(const Database& db, const QString& column) {
    return db.backend() == Backend::Sqlite ? QLatin1Char('+') + column : column;
}

}  // namespace db
