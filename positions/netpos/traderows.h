#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/decimal.h"
#include "core/db/database.h"

// The trade rows the net position reports are built from: each row of sysadm.fotrnmast with its
// client's master row and the closing prices of its contract on the business date and the
// previous closing date.
namespace positions {

struct TradeRow {
    QString code;
    QString name;  // empty for clients missing from the client master
    QString instrumentType;
    QString symbol;
    QDate expiry;
    QString optionType;  // as stored; empty for NULL
    bool optionTypeNull = false;
    core::Decimal strike;  // NULL as 0
    bool opening = false;  // status '13', the brought-forward position
    core::Decimal qty;
    core::Decimal price;
    core::Decimal brokerage;      // NULL as 0
    core::Decimal todayClose;     // the business date's close; NULL when missing
    core::Decimal previousClose;  // the previous closing date's close; NULL when missing
    QString mobile;
    // The texts' ids, equal for equal texts within one read: code, name, instrument type, symbol,
    // option type (NULL as empty) and mobile number.
    int codeId = 0, nameId = 0, instrumentId = 0, symbolId = 0, optionTypeId = 0, mobileId = 0;
};

// Which client master rows a read joins.
enum class ClientJoin {
    Outer,  // every trade row, with an empty name for unknown clients
    Inner,  // only the trades of clients in the client master
};

// Calls `each` for every trade row matching `where` (conditions on T, the trade row, and P, the
// client master row, each starting with " AND", values bound through `binds`). A price row
// matches a trade's SECURITYNAME and strike (NULL as 0); a future takes a price row of any
// option type, other instruments one of their own; a trade matching several price rows comes once
// for each of them. Throws db::DbError when the query fails.
void readTradeRows(db::Database& db, ClientJoin join, const QString& where, const db::Binds& binds,
                   const QDate& curDate, const QDate& pClosDate,
                   const std::function<void(const TradeRow&)>& each);

// A date as a bound value: NULL for an invalid one, typed as a date on every backend.
QVariant dateBind(const QDate& date);

// A figure as part of a grouping key: equal values give equal keys whatever their scale.
QString keyOf(const core::Decimal& value);

// A text (NULL kept apart from the empty text) or a figure (its exact coefficient and scale, NULL
// apart) appended to a byte key: keys of equal parts are equal, and no two part lists give one key.
void appendKeyPart(std::string& key, std::optional<std::string_view> text);
void appendKeyPart(std::string& key, const core::Decimal& value);

}  // namespace positions
