#pragma once

#include <QDate>
#include <QString>
#include <cstddef>
#include <functional>
#include <vector>

#include "core/base/decimal.h"
#include "core/db/database.h"

// The detail of the option Greeks window: every net position (SYSADM.NETPOS) of member clients
// with its price, profit and loss, intrinsic value and, for an option, its Greeks row of
// SYSADM.GREEKS (matched on symbol, expiry, strike and option type; of rows differing only by
// instrument type, the position's own) and the position's values. One row per position.
namespace positions::greeks {

// An empty text is no filter; a filled one matches exactly.
struct DetailFilter {
    QString clientCode{};
    QString group{};
    QString branch{};
    QString symbol{};
};

// One detail row. Figures the row does not have are NULL.
struct DetailRow {
    QString code;  // "xx" when combined
    QString name;  // "xx" when combined
    QString symbol{};
    QDate expiry;
    core::Decimal strike = core::Decimal::null();
    QString optionType;
    core::Decimal netQty = core::Decimal::null();
    core::Decimal avgRate = core::Decimal::null();  // OPT_NET_AVG; 0 when combined
    core::Decimal closeRate = core::Decimal::null();
    core::Decimal mtm = core::Decimal::null();  // OPT_MTM
    // A future: intrinsic = OPT_MTM, delta 1 and delta value q, the rest NULL. An option
    // without a Greeks row: all NULL. An option with one: every figure (a NULL Greek as 0).
    core::Decimal intrinsic = core::Decimal::null();
    core::Decimal sigma = core::Decimal::null();
    core::Decimal delta = core::Decimal::null();
    core::Decimal deltaValue = core::Decimal::null();
    core::Decimal gamma = core::Decimal::null();
    core::Decimal gammaValue = core::Decimal::null();
    core::Decimal theta = core::Decimal::null();  // per day
    core::Decimal thetaValue = core::Decimal::null();
    core::Decimal vega = core::Decimal::null();  // per volatility point
    core::Decimal vegaValue = core::Decimal::null();
};

// The positions of member clients that pass the filter, ordered by branch (a client without one
// as "HO"), group, client, symbol, expiry, strike and option type, each with its figures; one
// read of the positions, their Greeks found in the table read once beside it. Combined: one row per contract
// and closing rate, the quantities and profit and loss summed over the clients that pass the filter (the
// branch filter then takes a client without a branch as "HO"), code and name "xx" and average rate 0. Every
// option type is listed. Throws db::DbError.
std::vector<DetailRow> readDetail(db::Database& db, const DetailFilter& filter, bool combined);
// The same rows handed one at a time to `take` in the order read (the object is reused), without
// holding them; returns the order above as indexes into that sequence.
std::vector<std::size_t> forEachDetailRow(db::Database& db, const DetailFilter& filter, bool combined,
                                          const std::function<void(const DetailRow&)>& take);

}  // namespace positions::greeks
