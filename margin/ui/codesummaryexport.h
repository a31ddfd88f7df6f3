#pragma once

#include <QString>

#include "core/base/outcome.h"

namespace core {
class Progress;
}
namespace ui {
class GridContents;
}

namespace margin {

// The save dialog of the margin windows' "Export to Excel": its title and the files it offers.
QString codeSummaryDialogTitle();
QString codeSummaryDialogFilter();

// Writes the grid to the spreadsheet named in the save dialog, sheet "CodeSummary" (".xlsx" made
// sure of; a name without a folder goes into `folder`), then "File Exported Successfully" (title
// "Message"). No name (the dialog cancelled): "Enter Filename to Export" (title "Validate") and
// nothing written. The messages come back in the outcome; a failing write throws with its reason,
// for the window's short work to show as one "Error" message. The grid's contents are taken before
// (GridModel::contents), the rows written told to `progress`: the window runs it aside.
core::Outcome exportCodeSummary(const QString& chosen, const ui::GridContents& grid, const QString& folder,
                                core::Progress& progress);

}  // namespace margin
