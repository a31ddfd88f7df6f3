/*
 * Holds the SQL of the ban-period window: it prepares the tables, reads and replaces the list, and
 * selects trades. The F&O and the cash query name their columns in one common order, because a
 * single helper turns the rows of both into BannedTrade by position. Only the table set-up opens a
 * transaction of its own; replacing the list relies on the caller's.
 */
#include "imports/market/banliststore.h"

#include "core/db/bulkinserter.h"
#include "core/db/catalogue.h"
#include "core/db/dialect.h"
#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"

namespace market::banlist {

namespace {

// The rows of a query made with exactNumbers().
QList<BannedTrade> trades(db::Query& q) {
    // Columns are taken by position: 0 code, 1 quantity, 2 rate, 3 user, 4 trade number, 5 order
    // number, 6 time, 7 symbol. Both SELECT lists must keep this order, or values land in the
    // wrong members.
    q.exec();
    QList<BannedTrade> rows;
    while (q.next())
        rows.append(BannedTrade{q.text(0), q.text(7), q.decimal(1), q.decimal(2), q.text(3), q.text(4),
                                q.text(5), q.text(6)});
    return rows;
}

}  // namespace

void BanListStore::ensureTables() {
    db::Transaction tx(db_);
    db::SchemaEditor editor(db_);
    editor.createTableIfMissing(schema::symbolBanTable());
    const db::TableDef cash = schema::trnmastTable();
    // A table made just now already has its columns; one that was there before is given those it
    // lacks.
    if (!editor.createTableIfMissing(cash))
        for (const db::Column& column : cash.columns)
            editor.addColumnIfMissing(cash.schema, cash.name, column);
    tx.commit();
}

QStringList BanListStore::symbols() {
    db::Query q(db_, QStringLiteral("SELECT SYMBOL FROM SYSADM.SYMBOL_BAN"));
    q.exec();
    QStringList list;
    while (q.next()) list << q.text(0);
    return list;
}

void BanListStore::replace(const QStringList& symbols) {
    const QString table = QStringLiteral("SYSADM.SYMBOL_BAN");
    // The list is emptied before the first insert, so a failing insert would leave it short if no
    // transaction of the caller took both back.
    db_.exec(db_.dialect().truncateSql(table));
    db::Query insert(db_, QStringLiteral("INSERT INTO SYSADM.SYMBOL_BAN (SYMBOL) VALUES (:symbol)"));
    for (const QString& symbol : symbols) insert.bind(QStringLiteral(":symbol"), symbol).exec();
}

QList<BannedTrade> BanListStore::bannedTrades(const QString& client) {
    // IN tests membership only, so a symbol held twice in the list does not bring its trades
    // twice, as a join would.
    QString statement = QStringLiteral(
        "SELECT CLIENTCODE, TRN_QTY, TRADEPRICE, USERID, TRADENO, ORDERNO, TRADE_TIME, SECURITYNAME"
        " FROM sysadm.fotrnmast WHERE SYMBOL IN (SELECT SYMBOL FROM sysadm.symbol_ban)");
    if (!client.isEmpty()) statement += QStringLiteral(" AND CLIENTCODE = :client");
    db::Query q(db_, statement);
    q.exactNumbers();
    // Bound under the same condition that added the placeholder; the two tests must stay alike.
    if (!client.isEmpty()) q.bind(QStringLiteral(":client"), client);
    return trades(q);
}

QList<BannedTrade> BanListStore::cashTrades(const QString& symbol) {
    db::Query q(db_,
                QStringLiteral("SELECT TRN_CLIENTCD, TRN_QTY, TRN_MKTRATE, TRN_USERID, TRN_TRDNO, TRN_ORDNO,"
                               " TRN_TIME, TRN_SYMBOL FROM sysadm.trnmast WHERE TRN_SYMBOL = :symbol"));
    q.exactNumbers();
    q.bind(QStringLiteral(":symbol"), symbol);
    return trades(q);
}

}  // namespace market::banlist
