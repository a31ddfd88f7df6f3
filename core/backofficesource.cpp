/*
 * Tells whether a table filled by the back office is empty, and words the message a window shows
 * in that case. Both functions take the table's name from one switch, so query and message cannot
 * name different tables.
 */
#include "core/backofficesource.h"

#include "core/db/query.h"

namespace core {

namespace {

QString tableName(BackOfficeTable table) {
    switch (table) {
        case BackOfficeTable::NetPositions:
            return QStringLiteral("SYSADM.NETPOS");
        case BackOfficeTable::Instruments:
            return QStringLiteral("SYSADM.FOINSTRUMENTS");
    }
    return {};
}

QString contents(BackOfficeTable table) {
    switch (table) {
        case BackOfficeTable::NetPositions:
            return QStringLiteral("the clients' net positions");
        case BackOfficeTable::Instruments:
            return QStringLiteral("the traded symbols");
    }
    return {};
}

}  // namespace

// Asks for a single row instead of a count, so a large table costs no full scan.
bool backOfficeTableIsEmpty(db::Database& db, BackOfficeTable table) {
    // The name is one of the fixed names above, never typed text.
    db::Query q(db, QStringLiteral("select 1 from %1 limit 1").arg(tableName(table)));
    q.exec();
    return !q.next();
}

QString emptySourceText(BackOfficeTable table) {
    return QStringLiteral("%1 is empty: the back office fills it with %2.")
        .arg(tableName(table), contents(table));
}

}  // namespace core
