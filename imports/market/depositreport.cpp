#include "imports/market/depositreport.h"

#include "core/db/rowreader.h"
#include "core/db/transaction.h"

namespace market {

QList<DepositBalance> readDepositBalances(db::Database& db, const QString& code) {
    // The rows are summed here, not by SUM: SQLite keeps amounts as binary doubles, whose sum
    // of 0.1 and 0.2 less 0.3 is not 0.
    QString sql = QStringLiteral("select PARTY_CD, CREDIT, DEBIT from sysadm.partytrn");
    db::Binds binds;
    if (!code.isEmpty()) {
        sql += QStringLiteral(" where PARTY_CD = :code");
        binds.append({QStringLiteral(":code"), code});
    }
    sql += QStringLiteral(" order by PARTY_CD");
    QList<DepositBalance> balances;
    DepositBalance current;
    bool open = false;
    const auto close = [&] {
        if (open && !current.balance.isZero()) balances.append(current);
    };
    const core::Decimal zero(0);
    db::Transaction tx(db);  // the bound code of a read on PostgreSQL lives in the transaction
    db::RowReader rows(db, sql, binds);
    while (rows.next()) {
        const QString party = QString::fromUtf8(rows.text(0).data(), qsizetype(rows.text(0).size()));
        if (!open || party != current.code) {
            close();
            current = {party, zero};
            open = true;
        }
        current.balance = current.balance + rows.decimal(1).valueOr(zero) - rows.decimal(2).valueOr(zero);
    }
    close();
    tx.commit();
    return balances;
}

}  // namespace market
