#pragma once

#include <QtGlobal>
#include <optional>

#include "core/db/database.h"

namespace monitor::tradechanges {

// The change stamp of the trade table: a counter in sysadm.TRADE_CHANGES that triggers on
// sysadm.fotrnmast raise on every statement that deletes trades (TRUNCATE included on
// PostgreSQL) or updates a column the refresh reads (trade and expiry dates, contract, client
// and trading codes, quantity, trade price, status). The refresh keeps the sums of the trades it
// has read (KeptTradeSums, monitor/refresh/tradepass.h); a new stamp tells it that a trade it
// holds may have been rewritten, re-assigned or removed, by any connection and any program,
// since the triggers run inside the database. Updates of other columns (the SMS flag the trade
// SMS sets on every trade) leave the stamp alone.
//
// Added trades need no stamp: their ROW_IDs lie above the highest one the sums hold, and a trade
// committed late under a lower ROW_ID shows in the count of the rows up to it.
//
// A stamp is only compared with one read while the triggers stood: whoever finds them missing
// (stamp() gives nothing) rebuilds everything and makes them again (ensure()).

// The stamp, or nothing when the counter's table, its row or one of the triggers is missing (or,
// on PostgreSQL, disabled): then nothing shows a change, and the caller rebuilds.
std::optional<qint64> stamp(db::Database& db);

// Makes the counter's table, its row and the triggers where missing and returns the stamp; in
// the caller's transaction (DDL included, rolled back with it). Throws db::DbError.
qint64 ensure(db::Database& db);

}  // namespace monitor::tradechanges
