#pragma once

#include <QString>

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
// nothing written. A failing write: its reason as one "Error" message.
void exportCodeSummary(const QString& chosen, const ui::GridModel& grid, const QString& folder);

}  // namespace margin
