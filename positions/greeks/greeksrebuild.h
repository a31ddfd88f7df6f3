#pragma once

#include <QDate>
#include <QString>

#include "core/base/outcome.h"
#include "core/db/database.h"

namespace positions {

// Rebuilds SYSADM.GREEKS: one row per option contract (CE or PE) of sysadm.fotrnmast, whatever
// its trade date or status, that has not expired before the business date, with its closing
// price, its future's closing price, the implied volatility of its price and its delta, gamma,
// theta (per year) and vega (per 1.00 of volatility).
//
// Prices are the closes of the business date, else of the previous closing date (PCLOSDATE of
// the settings row), else none; of two closes of one contract and day the highest. The price of
// the underlying is, for NIFTY, BANKNIFTY and MINIFTY, the close of the index future of the near
// month (that of the earliest expiry of the trade table on or after the business date) by its
// exact contract name, else 0; for any other symbol the cash close of sysadm.ratefile, else 0.
// The rate of interest is 0 and the time to expiry whole days / 365. A price without an implied
// volatility gives volatility 0. The figures are stored rounded half-even to 4 decimals; one that
// does not fit its column (gamma 1E+30 of an option at the money on its expiry day) is NULL.
//
// One transaction: on any failure the table keeps its previous rows.
//
//   positions::GreeksRebuild rebuild(db);
//   if (!rebuild.run()) ...;  // the failure has been shown through the message sink
class GreeksRebuild {
public:
    explicit GreeksRebuild(db::Database& db) : db_(db) {}

    // Rebuilds for the business date gCurDate. A failure is shown through the message sink in a
    // box without a title of its own; false then, and the table is as it was.
    bool run();

    // Rebuilds for the business date given and shows nothing: the outcome is changed on
    // success, and on failure holds the one message to show.
    core::Outcome rebuild(const QDate& businessDate);
    // The same for a business date as the desk keeps it (text); one that is no date is the
    // outcome's message.
    core::Outcome rebuild(const QString& businessDay);

    // Rows written by the last successful rebuild.
    qint64 rowsWritten() const { return rows_; }

private:
    db::Database& db_;
    qint64 rows_ = 0;
};

}  // namespace positions
