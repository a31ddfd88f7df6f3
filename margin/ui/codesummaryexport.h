#pragma once

#include <QString>

#include "core/base/outcome.h"

namespace ui {
class GridModel;
}

namespace margin {

// The save dialog of the margin windows' "Export to Excel": its title and the files it offers.
QString codeSummaryDialogTitle();
QString codeSummaryDialogFilter();

// Writes the grid to the spreadsheet named in the save dialog, sheet "CodeSummary" (".xlsx" made
// sure of; a name without a folder goes into `folder`), then "File Exported Successfully" (title
// "Message"). No name (the dialog cancelled): "Enter Filename to Export" (title "Validate") and
// nothing written. The messages come back in the outcome; a failing write throws with its reason,
// for the window's short work to show as one "Error" message.
core::Outcome exportCodeSummary(const QString& chosen, const ui::GridModel& grid, const QString& folder);

}  // namespace margin
