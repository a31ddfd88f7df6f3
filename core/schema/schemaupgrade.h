#pragma once

#include "core/base/outcome.h"
#include "core/db/database.h"

namespace functions {

// The schema upgrade: its 66 steps in their fixed order, each run only when its catalogue
// test finds nothing, plus the statements that run every time (the empty sysadm.margincal,
// FO_DEPOSIT repaired to 1, the client-code widths). The whole run is one transaction: on
// failure nothing is changed and the database's error is thrown as db::DbError.
void UpdateSchema(db::Database& db);

}  // namespace functions

namespace schema {

// The start-up upkeep U1 to U14, in one transaction; throws db::DbError (nothing changed).
void RunStartupUpkeep(db::Database& db);

// What the start-up runs before it reads the settings row, in one transaction: the back
// office's tables where missing (a new database gets them empty, an existing one only the
// tables and columns it lacks), the upgrade when the database lacks the program's own tables
// (no sysadm.parameter or sysadm.livemargin yet), then the upkeep, and last the row identity of
// system.repcat$_param_file where an older table lacks it, and the change stamp of the tables the
// live refresh reads (core/schema/inputchanges.h). Throws db::DbError.
void PrepareDatabase(db::Database& db);

// True when the database lacks the program's own tables, so that the start-up runs the
// upgrade before the upkeep.
bool NeedsFirstUpgrade(db::Database& db);

// The menu command Process > "Start Update": runs the upgrade. Changed on success, with
// "Updation Completed..." (title "Message"); when a step failed nothing was changed and the
// message is the database's, as the common error box (title "Error"). Opens no box: the window
// shows the hourglass around the call and the message after it.
core::Outcome StartUpdate(db::Database& db);

}  // namespace schema
