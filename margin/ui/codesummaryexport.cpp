#include "margin/ui/codesummaryexport.h"

#include <QDir>

#include "core/base/messagesink.h"
#include "core/functions.h"
#include "core/gui/gridexport.h"

namespace margin {

QString codeSummaryDialogTitle() {
    return QStringLiteral("Open File To Import");
}

QString codeSummaryDialogFilter() {
    return QStringLiteral("Excel Files (*.xlsx);;All Files (*.*)");
}

void exportCodeSummary(const QString& chosen, const ui::GridModel& grid, const QString& folder) {
    if (chosen.isEmpty()) {
        msg::show(QStringLiteral("Enter Filename to Export"), QStringLiteral("Validate"),
                  msg::Icon::Information);
        return;
    }
    const QString path = gridexport::xlsxFileName(QDir(folder).filePath(chosen));
    QString error;
    if (!gridexport::exportXlsx(grid, path, QStringLiteral("CodeSummary"), &error)) {
        functions::ShowError(error);
        return;
    }
    msg::show(QStringLiteral("File Exported Successfully"), QStringLiteral("Message"),
              msg::Icon::Information);
}

}  // namespace margin
