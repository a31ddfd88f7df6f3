#pragma once

#include <QString>

#include "core/db/database.h"

// Tables that only the back office fills. A fresh desk has them empty, and a window reading one
// then shows nothing at all; it names the empty table and who fills it instead.
namespace core {

enum class BackOfficeTable {
    NetPositions,  // SYSADM.NETPOS: the clients' futures and options net positions
    Instruments,   // SYSADM.FOINSTRUMENTS: the traded symbols and their instrument types
};

// True when the table holds no row. Throws db::DbError.
bool backOfficeTableIsEmpty(db::Database& db, BackOfficeTable table);

// What a window says about the table when it is empty: the table, and who fills it.
QString emptySourceText(BackOfficeTable table);

}  // namespace core
