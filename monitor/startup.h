#pragma once

#include <QString>
#include <optional>

#include "core/base/outcome.h"
#include "core/db/database.h"
#include "core/programsettings.h"

// The main window's start-up on its connection, without the window: the business date from the
// clock, the database made ready (its tables, the upgrade of a new database, the upkeep), the
// company's name and the settings row loaded into the program-wide settings. The window shows
// what comes back; nothing here opens a box.
namespace monitor::startup {

struct Result {
    // The window caption naming the company ("BRENIT ver 05.03.18 ( name )"); nothing when the
    // database names no company (the window keeps its own caption).
    std::optional<QString> caption;
    // What the window's controls show from the settings row.
    functions::SettingsRowControls controls;
    // changed: the start-up ran to its end. Otherwise its one message, the error that stopped
    // it; the window must then not be shown.
    core::Outcome outcome;

    bool ok() const { return outcome.changed; }
};

// Sets gCurDate to the clock's day, prepares the database, reads the company (gCompanyName) and
// loads the settings row. A failure (a database error, no settings row) comes back as the
// result's message; nothing is thrown.
Result prepare(db::Database& db);

}  // namespace monitor::startup
