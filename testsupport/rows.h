#pragma once

#include <QString>
#include <QStringList>

#include "core/db/database.h"

namespace testsupport {

// What rows() writes for NULL: "-" by default; the empty text where a test reads text columns
// whose empty text is NULL anyway (the binding rule of the database layer).
enum class Null { Dash, Empty };

// The rows of a select, in the order it gives them, each as one text: its columns joined by "|".
// A column reads as
//   NULL                    "-" (or the empty text, by `null`);
//   a number                the exact decimal the database holds, in its shortest form ("1018.475",
//                           "0", "-3.25"): PostgreSQL's NUMERIC exactly, SQLite's REAL as the
//                           decimal it was written from, so a binary stray (510.16499999999996)
//                           shows;
//   a date                  yyyy-MM-dd, a date and time yyyy-MM-dd hh:mm:ss (SQLite's dates are
//                           the ISO text it stores);
//   anything else           its text.
QStringList rows(db::Database& db, const QString& select, const db::Binds& binds = {},
                 Null null = Null::Dash);

// The same rows sorted, for a select without ORDER BY.
QStringList sortedRows(db::Database& db, const QString& select, const db::Binds& binds = {});

}  // namespace testsupport
