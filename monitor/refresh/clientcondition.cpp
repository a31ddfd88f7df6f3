/*
 * Stages the non-empty client codes during construction and returns a condition that looks them
 * up, usable until drop() removes the table.
 */
#include "monitor/refresh/clientcondition.h"

namespace monitor {

ClientCodesTable::ClientCodesTable(db::Database& db, const ChangedClients& clients)
    : table_(db, QStringLiteral("client_codes"), QStringLiteral("sysadm.LIVEMARGIN"),
             {QStringLiteral("CLIENTCD")}) {
    for (const ClientCode& code : clients.codes()) {
        if (!code || code->empty()) {
            withNull_ = true;
            continue;
        }
        table_.rows().text(QString::fromStdString(*code)).endRow();
    }
    table_.load();
}

QString ClientCodesTable::condition(const QString& column) const {
    const QString listed = QStringLiteral("%1 IN (SELECT CLIENTCD FROM %2)").arg(column, table_.name());
    // For NULL and "A1" this tests IS NULL or membership, bracketed to combine with AND; without
    // NULL, membership alone.
    return withNull_ ? QStringLiteral("(%1 IS NULL OR %2)").arg(column, listed) : listed;
}

}  // namespace monitor
