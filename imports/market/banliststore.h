#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "core/base/decimal.h"
#include "core/db/database.h"

namespace market::banlist {

// A trade the ban-period window lists: the columns of its second grid.
struct BannedTrade {
    QString code;
    QString symbol;  // the contract name (F&O) or the scrip (cash)
    core::Decimal qty;
    core::Decimal rate;
    QString userId;
    QString tradeNo;
    QString orderNo;
    QString time;
};

// The statements of the ban-period window: the list SYSADM.SYMBOL_BAN, the F&O trades in its
// symbols and the cash trades of one symbol.
class BanListStore {
public:
    explicit BanListStore(db::Database& db) : db_(db) {}

    // Makes SYSADM.SYMBOL_BAN, and the cash trade table SYSADM.TRNMAST with the columns the
    // window reads, when the database lacks them.
    void ensureTables();
    // The list as the database returns it.
    QStringList symbols();
    // Replaces the list, inside the caller's transaction.
    void replace(const QStringList& symbols);
    // The trades of sysadm.fotrnmast in a banned symbol, of every date and status; of one client
    // when `client` is not empty.
    QList<BannedTrade> bannedTrades(const QString& client);
    // The cash trades of sysadm.trnmast in the symbol.
    QList<BannedTrade> cashTrades(const QString& symbol);

private:
    db::Database& db_;
};

}  // namespace market::banlist
