#pragma once

#include <QtGlobal>

#include "core/db/database.h"

namespace core {

// Gives every traded contract that has an exchange token and no price row yet a price row: one
// row of sysadm.fodailyprice per trade date and contract (name, strike, expiry, option type) of
// the whole trade table, all dates and statuses, at the price of the contract's newest trade of
// that date (highest ROW_ID), with the token as CODE and FLAG left empty. A contract with a
// price row of any date is left alone, so the closing prices the price imports keep per date
// stay as they are; a contract listed under several tokens gets one row per token. Returns the
// rows added. Runs in the caller's transaction; throws db::DbError.
//
// The contract import runs it after the tokens are loaded, the trade import's "Update Rate"
// after the trades are posted.
qint64 addPriceRowsFromTrades(db::Database& db);

}  // namespace core
