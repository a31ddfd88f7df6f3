#include "margin/ui/codesummaryexport.h"

#include <QDir>

#include "core/base/messagesink.h"
#include "core/gui/gridexport.h"

namespace margin {

QString codeSummaryDialogTitle() {
    return QStringLiteral("Open File To Import");
}

QString codeSummaryDialogFilter() {
    return QStringLiteral("Excel Files (*.xlsx);;All Files (*.*)");
}

core::Outcome exportCodeSummary(const QString& chosen, const ui::GridModel& grid, const QString& folder) {
    core::Outcome outcome;
    if (chosen.isEmpty()) {
        outcome.addMessage(QStringLiteral("Enter Filename to Export"), QStringLiteral("Validate"),
                           msg::Icon::Information);
        return outcome;
    }
    const QString path = gridexport::xlsxFileName(QDir(folder).filePath(chosen));
    gridexport::exportXlsx(grid, path, QStringLiteral("CodeSummary"));
    outcome.changed = true;
    outcome.addMessage(QStringLiteral("File Exported Successfully"), QStringLiteral("Message"),
                       msg::Icon::Information);
    return outcome;
}

}  // namespace margin
