#pragma once

#include <QList>

#include "core/db/database.h"
#include "core/db/tabledef.h"

// Tables of the broker's back office that the program reads and writes. On the back office's
// own database they exist already; on a new database the program creates them.
namespace schema {

db::TableDef partyMasterTable();  // SYSADM.PARTYMST, the client master
db::TableDef branchTable();       // sysadm.branchmst, the branch list

// Creates the client master, the branch list and the sequence sysadm.sysdbsequence where they
// are missing, in one transaction.
void ensureFoundationTables(db::Database& db);

}  // namespace schema
