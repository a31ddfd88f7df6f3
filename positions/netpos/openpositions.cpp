/*
 * Sums the trade quantities of one trade date into open positions at three levels of detail. Each
 * reader appends its own grouping to the shared kDayRows condition, and read() runs the select and
 * turns its rows into OpenPosition entries. The two text functions word the message for an empty
 * list, so their answer holds only after the matching reader has returned nothing. No state is
 * kept between calls.
 */
#include "positions/netpos/openpositions.h"

#include "core/db/query.h"

namespace positions {

namespace {

// The day's rows without the clearing member's own.
const QString kDayRows = QStringLiteral(
    " from sysadm.fotrnmast where TRADE_DATE = :day and (CLIENTCODE is null or CLIENTCODE not in "
    "(select FOCMID from sysadm.para where FOCMID is not null))");

// Names the columns a select puts before SYMBOL, EXPIRYDATE and the sum: none for Symbol,
// CLIENTCODE and USERID for Client, USERID alone for UserId.
enum class Columns { Symbol, Client, UserId };

QList<OpenPosition> read(db::Database& db, Columns columns, const QString& sql, const db::Binds& binds) {
    db::Query q(db, sql);
    q.exactNumbers().bind(binds).exec();
    QList<OpenPosition> positions;
    while (q.next()) {
        OpenPosition p;
        int c = 0;
        // Columns are taken by position, so these two tests must follow the order of the select
        // lists: for Client the symbol is column 2, for UserId column 1, for Symbol column 0.
        if (columns == Columns::Client) p.clientCode = q.text(c++);
        if (columns != Columns::Symbol) p.userId = q.text(c++);
        p.symbol = q.text(c++);
        p.expiry = q.date(c++);
        p.quantity = q.decimal(c);
        // The sum is NULL when every quantity of the group is NULL. Such a group is dropped like a
        // flat one, for example 50 and -50.
        if (!p.quantity.isNull() && !p.quantity.isZero()) positions.append(p);
    }
    return positions;
}

}  // namespace

QList<OpenPosition> readOpenSymbols(db::Database& db, const QDate& tradeDate) {
    return read(db, Columns::Symbol,
                QStringLiteral("select SYMBOL, EXPIRYDATE, sum(TRN_QTY)") + kDayRows +
                    QStringLiteral(" and TRADESTATUS = 'BF' group by SYMBOL, EXPIRYDATE order by SYMBOL, "
                                   "EXPIRYDATE"),
                {{QStringLiteral(":day"), tradeDate}});
}

QString noOpenSymbolsText(db::Database& db, const QDate& tradeDate) {
    db::Query q(db,
                QStringLiteral("select 1") + kDayRows + QStringLiteral(" and TRADESTATUS = 'BF' limit 1"));
    q.bind(QStringLiteral(":day"), tradeDate).exec();
    const QString day = tradeDate.toString(QStringLiteral("dd-MM-yyyy"));
    // A row found means the day has brought-forward trades, so an empty list can only come from
    // read() dropping their sums.
    return q.next() ? QStringLiteral("The brought-forward (BF) positions of %1 all net to nothing.").arg(day)
                    : QStringLiteral("No brought-forward (BF) position on %1.").arg(day);
}

QString noOpenPositionsText(const QString& symbol, const QDate& expiry, bool byUserId) {
    return QStringLiteral("The positions of %1 expiring %2 all net to nothing by %3.")
        .arg(symbol, expiry.toString(QStringLiteral("dd-MM-yyyy")),
             byUserId ? QStringLiteral("user id") : QStringLiteral("client"));
}

QList<OpenPosition> readOpenClients(db::Database& db, const QDate& tradeDate, const QString& symbol,
                                    const QDate& expiry) {
    // COALESCE sorts a NULL code or user id as empty text, so its place does not depend on how the
    // database orders NULLs.
    return read(
        db, Columns::Client,
        QStringLiteral("select CLIENTCODE, USERID, SYMBOL, EXPIRYDATE, sum(TRN_QTY)") + kDayRows +
            QStringLiteral(" and TRADESTATUS = 'BF' and SYMBOL = :symbol and EXPIRYDATE = :expiry group "
                           "by CLIENTCODE, USERID, SYMBOL, EXPIRYDATE order by COALESCE(CLIENTCODE, ''), "
                           "COALESCE(USERID, '')"),
        {{QStringLiteral(":day"), tradeDate},
         {QStringLiteral(":symbol"), symbol},
         {QStringLiteral(":expiry"), expiry}});
}

QList<OpenPosition> readOpenUserIds(db::Database& db, const QDate& tradeDate, const QString& symbol,
                                    const QDate& expiry) {
    // With no TRADESTATUS condition, the day's other trades count too: 100 brought forward and
    // -100 traded leave the user id out here, though readOpenClients lists it.
    return read(db, Columns::UserId,
                QStringLiteral("select USERID, SYMBOL, EXPIRYDATE, sum(TRN_QTY)") + kDayRows +
                    QStringLiteral(" and SYMBOL = :symbol and EXPIRYDATE = :expiry group by USERID, SYMBOL, "
                                   "EXPIRYDATE order by COALESCE(USERID, '')"),
                {{QStringLiteral(":day"), tradeDate},
                 {QStringLiteral(":symbol"), symbol},
                 {QStringLiteral(":expiry"), expiry}});
}

}  // namespace positions
