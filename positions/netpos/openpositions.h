#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "core/base/decimal.h"
#include "core/db/database.h"

// The open-position drill-down: the brought-forward ('BF') positions of a trade date by symbol
// and expiry, one symbol's by client and user id, and one symbol's by user id over every trade
// status of the day. Rows of the clearing member's own code (FOCMID of sysadm.para) are left
// out, rows without a client code stay; with no FOCMID set nothing is left out. Only positions
// whose net quantity is not 0 are listed, by symbol, expiry, client and user id.
namespace positions {

struct OpenPosition {
    QString clientCode;  // the client list only
    QString userId;      // the client and user-id lists
    QString symbol;
    QDate expiry;
    core::Decimal quantity;
};

// Throws db::DbError.
QList<OpenPosition> readOpenSymbols(db::Database& db, const QDate& tradeDate);
// Why the symbol list of the day is empty: the day has no brought-forward row (of any client but
// the clearing member), or its brought-forward positions all net to nothing. Throws db::DbError.
QString noOpenSymbolsText(db::Database& db, const QDate& tradeDate);
// Why the list of one symbol's clients or user ids is empty: its positions net to nothing.
QString noOpenPositionsText(const QString& symbol, const QDate& expiry, bool byUserId);
QList<OpenPosition> readOpenClients(db::Database& db, const QDate& tradeDate, const QString& symbol,
                                    const QDate& expiry);
QList<OpenPosition> readOpenUserIds(db::Database& db, const QDate& tradeDate, const QString& symbol,
                                    const QDate& expiry);

}  // namespace positions
