#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <utility>

#include "core/base/decimal.h"
#include "core/db/database.h"

// The trade editor's statements: the day's unposted trades as the editor lists them, the save of
// its lines (new trades, corrections, deletions) in one transaction, the re-code of listed
// trades, and the small reads of the window. Every value is bound.
namespace trades {

// The table the editor works on: the trade table or the custodian trade table of the same
// layout.
enum class TradeTable { Trades, Custodian };
// "sysadm.fotrnmast" or "sysadm.foctrnmast".
QString qualifiedName(TradeTable table);

// The editor's grid columns (0-based; the window shows them in this order).
enum TradeColumn : int {
    kClient,
    kClientName,
    kContract,
    kOptionType,
    kStrikePrice,
    kQty,
    kTradeType,
    kStatus,
    kTradePrice,
    kBrokerage,
    kNetPrice,
    kTradeNo,
    kTradeTime,
    kOrderNo,
    kOrderTime,
    kRowId,  // the trade's ROW_ID; empty for a line being keyed in
    kBrokRecal,
    kBrokRound,
    kBrokOld,
    kOrgClient,
    kTradeColumnCount
};
// One grid line as texts, by TradeColumn.
using TradeCells = std::array<QString, kTradeColumnCount>;

// The search field of the list ("Search").
enum class TradeSearch { None, TradeNo, Qty, TradePrice, OrderNo, UserId, OrgClientId, StrikePrice };
// The order of the list ("Order By").
enum class TradeOrder { SymbolTime, SymbolExpiry, TradeTime };
// The side shown: every trade, bought quantities only, sold quantities only.
enum class TradeSide { All, Buy, Sale };

// The filters of the list, read from the window.
struct TradeFilter {
    TradeTable table = TradeTable::Trades;
    QDate tradeDate;
    QString contract;                 // empty: any
    QString instrumentType;           // empty: any
    bool manualOnly = false;          // trades keyed in here: trade and order number '0', status '11'
    bool nullClients = false;         // only trades without a client (the client box is ignored)
    QString client;                   // empty: any
    bool clearingMember = false;      // also the firm's own clearing-member code
    bool exerciseAssignment = false;  // only EX/AS trades; else every other status
    TradeSide side = TradeSide::All;
    QString userId;                           // empty: any
    std::optional<core::Decimal> tradePrice;  // none: any
    TradeSearch search = TradeSearch::None;
    QString searchText;          // the text compared (TradeNo, OrderNo, UserId, OrgClientId)
    core::Decimal searchNumber;  // the number compared (Qty, TradePrice, StrikePrice)
    QString symbol;              // empty: any
    TradeOrder order = TradeOrder::SymbolTime;
    int limit = 10000;  // trades listed at most
};

// The listed trades in the chosen order, at most the filter's limit; `more` when further trades
// match.
struct TradeList {
    QList<TradeCells> trades;
    bool more = false;
};

// Reads the day's unposted trades (never brought or carried forward) matching the filter, each
// with its client's name. Throws db::DbError.
TradeList readTrades(db::Database& db, const TradeFilter& filter);

// One line to write, its values as they are stored.
struct TradeWrite {
    QString rowId;  // empty: a new trade
    TradeTable table = TradeTable::Trades;
    QString client;
    QString contract;
    QString symbol;
    QDate expiry;
    QString optionType;
    core::Decimal strikePrice;
    core::Decimal qty;
    QString status;
    core::Decimal tradePrice;
    core::Decimal netPrice;
    core::Decimal brokerage;
    QString tradeNo;  // digits text, "0" for none
    QString tradeTime;
    QString orderNo;
    QString orderTime;
    QString buySell;  // "1" bought, "2" sold
    core::Decimal brokRecal = core::Decimal::null();
    core::Decimal brokRound;
    core::Decimal brokOld;
    QString orgClient;
};

// A listed trade by its table and ROW_ID.
struct TradeRef {
    TradeTable table = TradeTable::Trades;
    QString rowId;
};

// What a save writes: new trades get the trade date, the instrument type and the member id of
// their table; listed trades are corrected where they are; the marked trades are deleted.
struct TradeSave {
    QDate tradeDate;
    QString instrumentType;
    QList<TradeWrite> lines;
    QList<TradeRef> deletes;
};

struct SaveCounts {
    qint64 inserted = 0;
    qint64 updated = 0;
    qint64 deleted = 0;
};

// Writes the save in one transaction: the corrections, the new trades (each with the next
// value of sysadm.sysdbsequence, book type 'RL', market type '01', trade type 'OPEN'), then
// the deletions. Any failure rolls everything back and throws (db::DbError; a missing member id
// of the trade table is one too).
SaveCounts saveTrades(db::Database& db, const TradeSave& save);

// Gives the listed trades the client code, in one transaction, once the client master is seen
// to hold the code: the number of trades changed; none, with nothing changed, when the client
// master has no such client.
std::optional<qint64> recodeTrades(db::Database& db, const QString& clientCode,
                                   const QList<TradeRef>& trades);

// USERID and ORGCLIENTID of a listed trade; none when the trade is gone. A NULL comes back as
// no value.
struct TradeOrigin {
    std::optional<QString> userId;
    std::optional<QString> orgClient;
};
std::optional<TradeOrigin> readTradeOrigin(db::Database& db, const TradeRef& trade);

// The instrument types of sysadm.instruments, alphabetically.
QStringList instrumentTypes(db::Database& db);

}  // namespace trades
