#pragma once

#include <QString>

#include "core/db/database.h"
#include "monitor/onlinecycle.h"

namespace monitor {

// The repairs of zero prices that follow every rate import, on the day's rows of
// sysadm.fodailyprice:
//  1. zero futures of the business date are removed;
//  2. zero futures of the previous closing date take the price of the business date's future of
//     the same symbol that expires on the business date;
//  3. (when asked) options without a price get their intrinsic value from the business date's
//     future of the same symbol and expiry: a put K - F when F <= K, a call F - K when F > K,
//     else the option keeps its price.
// A price that is not zero is never replaced by an empty one.
class PriceRepairs {
public:
    explicit PriceRepairs(db::Database& db) : db_(db) {}

    // Dates as "dd-MM-yyyy"; an empty previous closing date leaves repair 2 without rows.
    // The repairs run in one transaction.
    void run(const QString& businessDate, const QString& previousCloseDate, bool repairOptions,
             PriceRepairForm form);

    int removeZeroFutures(const QString& businessDate);
    int repairPreviousCloseFutures(const QString& businessDate, const QString& previousCloseDate);
    int repairOptions(const QString& businessDate, PriceRepairForm form);

private:
    db::Database& db_;
};

}  // namespace monitor
