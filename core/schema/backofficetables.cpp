#include "core/schema/backofficetables.h"

#include "core/db/catalogue.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"

namespace schema {

using db::Column;

db::TableDef partyMasterTable() {
    return {QStringLiteral("sysadm"),
            QStringLiteral("PARTYMST"),
            {Column::varchar(QStringLiteral("PAR_CODE"), 15), Column::varchar(QStringLiteral("PAR_NAME"), 100),
             Column::varchar(QStringLiteral("PAR_ADD1"), 100), Column::varchar(QStringLiteral("PAR_ADD2"), 100),
             Column::varchar(QStringLiteral("PAR_ADD3"), 100), Column::varchar(QStringLiteral("PAR_ADD4"), 100),
             Column::varchar(QStringLiteral("PHNOS"), 50), Column::varchar(QStringLiteral("MOBILENOS"), 50),
             Column::varchar(QStringLiteral("EMAILNO"), 100), Column::varchar(QStringLiteral("GROUPCLIENT"), 30),
             Column::varchar(QStringLiteral("GROUPCODE"), 50), Column::varchar(QStringLiteral("GROUPLEVEL1"), 50),
             Column::varchar(QStringLiteral("BRANCHIND"), 15), Column::varchar(QStringLiteral("SUBBRANCHIND"), 15),
             Column::varchar(QStringLiteral("SHORTNM"), 15), Column::varchar(QStringLiteral("MEMBER"), 1)}};
}

db::TableDef branchTable() {
    return {QStringLiteral("sysadm"),
            QStringLiteral("branchmst"),
            {Column::varchar(QStringLiteral("CODE"), 15), Column::varchar(QStringLiteral("NAME"), 100),
             Column::varchar(QStringLiteral("ACTIVE"), 1)}};
}

void ensureFoundationTables(db::Database& db) {
    db::Transaction tx(db);
    db::SchemaEditor editor(db);
    editor.createTableIfMissing(partyMasterTable());
    editor.createTableIfMissing(branchTable());
    if (!db::Catalogue(db).sequenceExists(QStringLiteral("sysadm"), QStringLiteral("sysdbsequence")))
        editor.createSequence();
    tx.commit();
}

}  // namespace schema
