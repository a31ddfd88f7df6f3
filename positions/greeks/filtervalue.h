#pragma once

#include <QString>
#include <string_view>

#include "core/db/database.h"

namespace positions::greeks {

// A filter value in a statement read by db::RowReader, inside an open transaction: bound as
// :name on SQLite; on PostgreSQL, whose fast read takes no bound values, the value is bound into
// a setting of the transaction and the statement reads it with current_setting().
QString filterValue(db::Database& db, const QString& name, const QString& value, db::Binds& binds);

// A text column as read; NULL reads as empty text.
inline QString textOf(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace positions::greeks
