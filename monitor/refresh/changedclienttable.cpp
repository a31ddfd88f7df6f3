/*
 * Loads client codes into a temporary table in the constructor, then builds the WHERE text that
 * picks those clients' rows through it. NULL travels beside the table as a flag, which the
 * condition adds back. The text names the table, so statements using it must run before drop().
 */
#include "monitor/refresh/changedclienttable.h"

#include <atomic>

#include "core/db/bulkinserter.h"
#include "core/schema/programtables.h"

namespace monitor {

ChangedClientTable::ChangedClientTable(db::Database& db, const ChangedClients& clients) : db_(db) {
    // A name no other such table of the process uses at the same time.
    static std::atomic<int> made{0};
    const QString name = QStringLiteral("changed_clients_%1").arg(++made);
    const bool sqlite = db.backend() == db::Backend::Sqlite;
    table_ = (sqlite ? QStringLiteral("temp.") : QStringLiteral("pg_temp.")) + name;
    // Wide enough for a pseudo-client's code.
    db.exec(QStringLiteral("CREATE TEMPORARY TABLE %1 (CODE %2)")
                .arg(sqlite ? table_ : name,
                     sqlite ? QStringLiteral("TEXT")
                            : QStringLiteral("VARCHAR(%1)").arg(schema::kPseudoClientCode)));
    db::BulkInserter bulk(db, table_, {QStringLiteral("CODE")});
    for (const ClientCode& code : clients.codes()) {
        // IN never matches a NULL, so this code becomes a flag instead of a row.
        if (!code || code->empty()) {
            withNull_ = true;
            continue;
        }
        bulk.text(QString::fromStdString(*code)).endRow();
    }
    bulk.finish();
}

QString ChangedClientTable::condition(const QString& column) const {
    const QString listed = QStringLiteral("%1 IN (SELECT CODE FROM %2)").arg(column, table_);
    // The parentheses let a caller append this after AND; without them the OR would let in NULL
    // rows that the caller's other conditions exclude.
    return withNull_ ? QStringLiteral("(%1 IS NULL OR %2)").arg(column, listed) : listed;
}

void ChangedClientTable::removeRows(const QString& table, const QString& column) {
    db_.exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, condition(column)));
}

void ChangedClientTable::drop() {
    db_.exec(QStringLiteral("DROP TABLE %1").arg(table_));
}

}  // namespace monitor
