#pragma once

#include <QDate>
#include <QString>
#include <cmath>
#include <cstddef>
#include <deque>

#include "core/base/packedtexts.h"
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

// The trades of a list, each with the texts of its columns in the grid's order and its three
// numbers. A list of some hundred thousand trades is kept packed: a text becomes a QString only
// when it is asked for.
class TradeDetails {
public:
    enum Text {
        TradeDate,  // dd-MM-yyyy, the list's day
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
    enum Number {
        StrikePrice,  // 0 for a trade without a strike
        Quantity,     // signed
        TradePrice,
        NumberCount
    };

    int size() const { return static_cast<int>(numbers_.size() / NumberCount); }
    // A text of a trade (empty for NULL).
    QString text(int trade, Text which) const {
        return which == TradeDate ? day_ : texts_.text(place(trade, which));
    }
    // A number of a trade as the nearest double to its exact value; NaN for NULL.
    double number(int trade, Number which) const {
        return numbers_[static_cast<std::size_t>(trade) * NumberCount + which];
    }

private:
    friend TradeDetails readTradeDetails(db::Database& db, const TradeDetailFilter& filter);
    // Every trade of a list is of its one day, kept once: a trade's other texts are kept packed.
    static constexpr int kKept = TextCount - 1;
    static std::size_t place(int trade, Text which) {
        return static_cast<std::size_t>(trade) * kKept + static_cast<std::size_t>(which - 1);
    }

    QString day_;                 // the trade date of every trade
    core::PackedTexts texts_;     // kKept a trade, from TradeTime on
    std::deque<double> numbers_;  // NumberCount a trade (a deque: growing it copies nothing)
};

// The grid's fifteen headings, in order.
QStringList tradeDetailHeadings();

// The trades in the order the database gives them. Throws db::DbError.
TradeDetails readTradeDetails(db::Database& db, const TradeDetailFilter& filter);

}  // namespace trades
