/*
 * Clears one day's trades from the trade table and empties that day's own table in one
 * transaction, then makes the importer forget its known trades and reports both counts.
 */
#include "monitor/trades/transactiondeletion.h"

#include "core/base/messagesink.h"
#include "core/dates.h"
#include "core/db/catalogue.h"
#include "core/db/transaction.h"
#include "core/schema/daytable.h"
#include "monitor/trades/tradeimport.h"

namespace monitor {

QString TransactionDeletion::question(const QDate& day) {
    return QStringLiteral("Delete the trades ('11', '12') of %1 and empty its day table?")
        .arg(dates::toText(day));
}

core::Outcome TransactionDeletion::run(const QDate& day) {
    const QString table = daytable::name(day);
    db::Transaction tx(db_);
    // Rows of the day with another TRADESTATUS stay here, whereas the day table below loses every
    // row.
    const int trades = db_.exec(QStringLiteral("DELETE FROM sysadm.fotrnmast WHERE TRADE_DATE = :day"
                                               " AND TRADESTATUS IN ('11', '12')"),
                                {{QStringLiteral(":day"), day}});
    // A DELETE from a table that does not exist is an SQL error, so a day without one counts 0
    // rows instead.
    const bool dayTableExists = db::Catalogue(db_).tableExists(table, db::SchemaScope::Sysadm);
    const int dayRows =
        dayTableExists ? db_.exec(QStringLiteral("DELETE FROM %1").arg(daytable::qualifiedName(day))) : 0;
    tx.commit();
    // Keys of the deleted trades would make a repeated import take its lines for already imported.
    // A commit that throws skips this.
    TradeImporter::forgetKnownTrades();

    const QString tradesText =
        trades == 1 ? QStringLiteral("1 trade deleted") : QStringLiteral("%1 trades deleted").arg(trades);
    // An existing but empty table gives "0 rows", which keeps it apart from a missing one.
    const QString dayText =
        dayTableExists ? QStringLiteral("%1 %2 of the day table %3 emptied")
                             .arg(dayRows)
                             .arg(dayRows == 1 ? QStringLiteral("row") : QStringLiteral("rows"), table)
                       : QStringLiteral("the day table %1 does not exist").arg(table);
    core::Outcome outcome;
    // Set even when both counts are 0.
    outcome.changed = true;
    outcome.addMessage(QStringLiteral("Transaction Successfully Deleted\n%1; %2.").arg(tradesText, dayText),
                       QStringLiteral("Information"), msg::Icon::Information);
    return outcome;
}

}  // namespace monitor
