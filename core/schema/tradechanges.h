#pragma once

#include <QtGlobal>
#include <optional>

#include "core/db/database.h"

namespace schema::tradechanges {

// The change stamp of the trade table: a counter in sysadm.TRADE_CHANGES that triggers on
// sysadm.fotrnmast raise whenever a statement deletes trades (TRUNCATE included on PostgreSQL) or
// changes a column the live refresh reads (trade and expiry dates, contract, client and trading
// codes, quantity, trade price, status, trade time) or a ROW_ID. The refresh keeps the sums of the
// trades it has read; a new stamp tells it that a trade it holds may have been rewritten,
// re-assigned or removed, by any connection and any program, since the triggers run inside the
// database. A statement that changes no row (a DELETE of nothing, an UPDATE of no row or one that
// writes the values back as they were) and updates of other columns (the SMS flag the trade SMS
// sets on every trade) leave the stamp alone: SQLite's triggers run once a row and compare the
// row before and after, PostgreSQL's once a statement over the rows it changed (its transition
// tables). Inserts need no stamp: their ROW_IDs lie above the highest one the sums hold, and a
// trade committed late under a lower ROW_ID shows in noneUnseen() below.
//
// The schema owns the table and the triggers (ensure(), run by the start-up for new and existing
// databases alike), so a refresh under a login that may not create tables still works; a
// refresh that finds them missing (stamp() gives nothing) reads every trade each time.
//
// On SQLite the rounding triggers of the trade table round a row just inserted by an UPDATE of
// that row, which would raise the stamp on every insert of a figure with more decimals than its
// column. There the update trigger counts only rows at or below LAST_ROW_ID, the highest ROW_ID
// any refresh has read (markRead()): a row above it is in nobody's sums. SQLite has one writer at
// a time, and markRead() is a write, so from it to the end of the refresh's transaction no trade
// can be added or changed: every row the refresh then reads lies at or below the mark, and any
// later update of it counts. PostgreSQL has no rounding triggers and counts the changes of every row; its
// refresh leaves LAST_ROW_ID alone, since writing the counter's row would hold every trade update
// of every connection behind the refresh's transaction.

// The stamp, or nothing when the counter's table, its row or one of the triggers is missing (or,
// on PostgreSQL, disabled): then nothing shows a change, and the caller reads everything.
std::optional<qint64> stamp(db::Database& db);

// Makes the counter's table, its row and the triggers where missing, and brings a table made
// before LAST_ROW_ID to the current shape, in one transaction (the caller's when it has one).
// Throws db::DbError.
void ensure(db::Database& db);

// SQLite: raises LAST_ROW_ID to the highest ROW_ID of the trade table, in the caller's
// transaction, before the caller reads the trades. Nothing on PostgreSQL. Throws db::DbError.
void markRead(db::Database& db);

// Where the trade table stood when a reader that keeps what it read (the refresh's trade sums,
// the status boxes) last read every row up to a ROW_ID.
struct ReadPoint {
    qint64 rows = 0;                 // the rows up to that ROW_ID, each read once
    std::optional<qint64> inserted;  // the insert count, read before those rows were counted
};

// PostgreSQL: how many rows have been inserted into the trade table so far, by any connection and
// any statement (COPY included), as counted by a statement trigger into the slot rows of
// sysadm.TRADE_INSERTS (a connection counts into the slot of its backend's pid, so that
// concurrent inserters do not wait on one row; the count is their sum). Deletions leave it alone:
// they move the stamp. Nothing on SQLite, or when the trigger or a slot row is missing or the
// trigger is disabled. A reader reads it before it counts the rows of a whole read.
std::optional<qint64> insertedCount(db::Database& db);

// After a reader that holds every row up to some ROW_ID, as `point` says, has read the `added`
// rows above it, up to `upTo`, in the same transaction as the stamp it compared: whether no row
// came in unseen, i.e. the rows it now holds are every row up to `upTo` (a trade another
// connection committed late under a lower ROW_ID, or a ROW_ID given by hand, would not be). Then
// `point` moves on to `upTo`. With the insert count on both sides the check is exact and cheap:
// read after the added rows, it is the inserts since the point (at least every row committed by
// then) and must equal the added rows; a row committed meanwhile only makes it fail. Without it
// (SQLite, or the counter missing now or at the point) the rows up to `upTo` are counted.
// Throws db::DbError.
bool noneUnseen(db::Database& db, ReadPoint& point, qint64 added, qint64 upTo);

}  // namespace schema::tradechanges
