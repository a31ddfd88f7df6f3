/*
 * Shows the obligation report with a filter for one client. The grid's columns are derived from
 * obligationColumns(), so captions and number fields have one source outside this window, and
 * reportRead passes the rows read on to the report sink.
 */
#include "margin/ui/obligation.h"

#include <QHeaderView>
#include <QLineEdit>

#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "margin/reports/obligation.h"

namespace margin {

Obligation::Obligation(db::Database& db, QWidget* parent)
    : ReportWindow(db, QStringLiteral("Obligation Report"), parent) {
    setObjectName(QStringLiteral("Obligation"));
    clientBox = controls::clientCodeBox(QStringLiteral("Text1"));
    addRow(QStringLiteral("Selective Client"), clientBox);
    // Runs after the client row is added and before reportGrid is first used.
    buildReportWindow();
    reportGrid->horizontalHeader()->setMinimumHeight(25);
    resize(1000, 600);
}

QList<ui::GridColumn> Obligation::gridColumns() const {
    QList<ui::GridColumn> columns;
    const QList<core::report::Column> fields = obligationColumns();
    for (const core::report::Column& field : fields) {
        ui::GridColumn column;
        column.caption = field.caption;
        // Number fields are shown as amounts, 12 characters wide; the others stay text with 15.
        if (field.number) {
            column.showAsAmount();
            column.width = ui::characterWidth(12);
        } else {
            column.width = ui::characterWidth(15);
        }
        columns << column;
    }
    return columns;
}

ui::ReportWindow::ReportRead Obligation::reportRead() {
    // The client is copied, so the returned function does not need the text box when it runs.
    return [client = clientBox->text()](db::Database& db, core::report::ReportSink& report) {
        core::report::handOver(obligationReport(readObligation(db, client)), report);
    };
}

}  // namespace margin
