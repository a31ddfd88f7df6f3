#pragma once

#include <QDate>
#include <QString>
#include <array>
#include <vector>

#include "core/base/decimal.h"
#include "core/db/database.h"

// The trade details list: the normal trades (status '11') of the business date in
// sysadm.fotrnmast, narrowed to a client code, a terminal user id and a CTCL id.
namespace trades {

struct TradeDetailFilter {
    QDate businessDate;
    // Exact filters as typed (blanks included); an empty text filters nothing.
    QString clientCode;
    QString userId;
    QString ctclId;
};

// One trade: the texts of its columns in the grid's order and its three numbers.
struct TradeDetail {
    enum Text {
        TradeDate,  // dd-MM-yyyy
        TradeTime,
        TradeNo,
        OrderNo,
        OrgClientId,
        ClientCode,
        InstrumentType,
        Symbol,
        ExpiryDate,  // dd-MM-yyyy
        OptionType,
        UserId,
        CtclId,
        TextCount
    };
    std::array<QString, TextCount> texts;
    core::Decimal strikePrice;                       // 0 for a trade without a strike
    core::Decimal quantity = core::Decimal::null();  // signed
    core::Decimal tradePrice = core::Decimal::null();
};

// The grid's fifteen headings, in order.
QStringList tradeDetailHeadings();

// The trades in the order the database gives them. Throws db::DbError.
std::vector<TradeDetail> readTradeDetails(db::Database& db, const TradeDetailFilter& filter);

}  // namespace trades
