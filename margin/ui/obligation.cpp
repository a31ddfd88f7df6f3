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
    clientBox = controls::textBox(QStringLiteral("Text1"), 15);
    addRow(QStringLiteral("Selective Client"), Text1);
    buildReportWindow();
    reportGrid->horizontalHeader()->setMinimumHeight(25);
    resize(1000, 600);
}

QString Obligation::reportTitle() const {
    return obligationTitle();
}

QList<ui::GridColumn> Obligation::gridColumns() const {
    QList<ui::GridColumn> columns;
    const QList<core::report::Column> fields = obligationColumns();
    for (const core::report::Column& field : fields) {
        ui::GridColumn column;
        column.caption = field.caption;
        if (field.number) {
            column.kind = ui::GridKind::Number;
            column.decimals = 2;
            column.width = ui::characterWidth(12);
        } else {
            column.width = ui::characterWidth(15);
        }
        columns << column;
    }
    return columns;
}

core::report::Report Obligation::fetchReport() {
    return obligationReport(readObligation(database(), clientBox->text()));
}

}  // namespace margin
