/*
 * Keeps the save dialog's texts and the sheet name in one place, so the windows exporting this way
 * stay alike; the writing itself is left to gridexport.
 */
#include "margin/ui/codesummaryexport.h"

#include "core/gui/gridexport.h"

namespace margin {

QString codeSummaryDialogTitle() {
    return QStringLiteral("Open File To Import");
}

QString codeSummaryDialogFilter() {
    return QStringLiteral("Excel Files (*.xlsx);;All Files (*.*)");
}

core::Outcome exportCodeSummary(const QString& chosen, const ui::GridContents& grid, const QString& folder,
                                core::Progress& progress) {
    return gridexport::exportChosenXlsx(chosen, grid, folder, QStringLiteral("CodeSummary"), progress);
}

}  // namespace margin
