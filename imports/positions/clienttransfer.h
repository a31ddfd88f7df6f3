#pragma once

#include <QString>

#include "core/base/outcome.h"
#include "core/db/database.h"

namespace core {
class Progress;
}  // namespace core

// The client master (eleven columns of SYSADM.PARTYMST: PAR_CODE, PAR_NAME, PAR_ADD1 to PAR_ADD4,
// PHNOS, GROUPCLIENT, BRANCHIND, GROUPLEVEL1, GROUPCODE) carried from another database into this
// one through a text file: one client a line, the columns in that order separated by commas,
// every single quote and comma taken out of the values, Windows-1252, CRLF.
namespace positions::clients {

// The export: every client of the other database into the file (its name made by
// transfer::exportFileName), which replaces an older one only once complete. "Position Exported
// Successfully" ("Message"), the lines counted. Throws on a failing query or a file that cannot
// be written.
core::Outcome exportClients(db::Database& other, const QString& typedFileName, core::Progress& progress);

// The import: the file read and checked whole first (a missing, unreadable or empty file, a line
// of fewer than eleven fields, a value wider than its column, a client code that is empty, that
// the master has already or that an earlier line of the file has: refused, naming the line,
// nothing changed), then every client inserted in one transaction; an empty value is stored as
// NULL. "Position File Imported Successfully" ("Message").
core::Outcome importClients(db::Database& db, const QString& fileName, core::Progress& progress);

}  // namespace positions::clients
