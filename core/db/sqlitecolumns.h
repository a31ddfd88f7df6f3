#pragma once

// The columns of a SQLite statement's current row, read alike by SqliteStatement, RowReader and
// a read ahead (PrefetchedRows). Inlined even in an unoptimised build: a read of the day's trades
// reads some ten million values. For the readers' own sources only.

#include <sqlite3.h>

#include <optional>
#include <string_view>

#include "core/db/rowreader.h"

namespace db::sqlitecolumns {

[[gnu::always_inline]] inline bool isNull(sqlite3_stmt* stmt, int column) {
    return sqlite3_column_type(stmt, column) == SQLITE_NULL;
}

[[gnu::always_inline]] inline std::string_view text(sqlite3_stmt* stmt, int column) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (p == nullptr) return {};
    return {p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))};
}

[[gnu::always_inline]] inline std::optional<std::string_view> nullableText(sqlite3_stmt* stmt, int column) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (p == nullptr) return std::nullopt;
    return std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

// The class of the value as stored; asked before the value is read as anything (reading it as
// a text makes a number a text as well).
[[gnu::always_inline]] inline StorageClass storageClass(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_NULL:
            return StorageClass::Null;
        case SQLITE_INTEGER:
            return StorageClass::Integer;
        case SQLITE_FLOAT:
            return StorageClass::Real;
        case SQLITE_BLOB:
            return StorageClass::Blob;
        default:
            return StorageClass::Text;
    }
}

// A number column's value as stored, a text's bytes into `text` (see RowReader::numberAsRead).
[[gnu::always_inline]] inline NumberAsRead numberAsRead(sqlite3_stmt* stmt, int column,
                                                        std::string_view& text) {
    NumberAsRead value;
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
            value.kind = NumberAsRead::Kind::Integer;
            value.integer = sqlite3_column_int64(stmt, column);
            break;
        case SQLITE_FLOAT:
            value.kind = NumberAsRead::Kind::Real;
            value.real = sqlite3_column_double(stmt, column);
            break;
        default:
            value.kind = NumberAsRead::Kind::Text;
            text = db::sqlitecolumns::text(stmt, column);
            break;
    }
    return value;
}

}  // namespace db::sqlitecolumns
