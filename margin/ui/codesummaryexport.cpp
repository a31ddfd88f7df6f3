#include "margin/ui/codesummaryexport.h"

#include "core/gui/gridexport.h"

namespace margin {

QString codeSummaryDialogTitle() {
    return QStringLiteral("Open File To Import");
}

QString codeSummaryDialogFilter() {
    return QStringLiteral("Excel Files (*.xlsx);;All Files (*.*)");
}

core::Outcome exportCodeSummary(const QString& chosen, const ui::GridModel& grid, const QString& folder) {
    return gridexport::exportChosenXlsx(chosen, grid, folder, QStringLiteral("CodeSummary"));
}

}  // namespace margin
