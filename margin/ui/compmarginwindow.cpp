/*
 * Shows the margin comparison and hands its database and file work to the base window as closures.
 * reportRead, generateForNextDay and exportGrid first take what they need from the boxes, the
 * global date or the grid, and the closure then works on those values instead of the widgets.
 * Messages travel back in the returned outcome, so these methods show none themselves.
 */
#include "margin/ui/compmarginwindow.h"

#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

#include "core/base/messagesink.h"
#include "core/busycursor.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/gui/gridexport.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "margin/reports/compmargin.h"

namespace margin {

CompMarginWindow::CompMarginWindow(db::Database& db, QWidget* parent)
    : ReportWindow(db, QStringLiteral("Comparative Margin"), parent) {
    // The object names differ from the member names, here and on the boxes and buttons below. A
    // search by object name has to use these strings, for example Text2 for groupBox.
    setObjectName(QStringLiteral("CompMarginFrm"));
    clientBox = controls::clientCodeBox(QStringLiteral("Text1"));
    addRow(QStringLiteral("Selective Client"), clientBox);
    groupBox = controls::textBox(QStringLiteral("Text2"), 15);
    addRow(QStringLiteral("Selective Group"), groupBox);
    buildReportWindow();
    generateButton = addButton(QStringLiteral("Command5"), QStringLiteral("Generate for Next Day"));
    exportButton = addButton(QStringLiteral("Command6"), QStringLiteral("Export"));
    connect(generateButton, &QPushButton::clicked, this, [this] { generateForNextDay(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportGrid(); });
    reportGrid->horizontalHeader()->setMinimumHeight(25);
    resize(800, 600);
}

QDate CompMarginWindow::businessDate() {
    return QDate::fromString(functions::gCurDate, QStringLiteral("dd-MM-yyyy"));
}

QList<ui::GridColumn> CompMarginWindow::gridColumns() const {
    // The report's rows lead with the business date, which the grid keeps out of sight (and out
    // of the export); the four visible columns follow.
    QList<ui::GridColumn> columns;
    ui::GridColumn date;
    date.caption = QStringLiteral("Date");
    date.hidden = true;
    columns << date;
    ui::GridColumn code;
    code.caption = QStringLiteral("Code");
    code.width = ui::characterWidth(15);
    columns << code;
    for (const QString& caption :
         {QStringLiteral("Prev Margin"), QStringLiteral("Today Margin"), QStringLiteral("Difference")}) {
        columns << ui::GridColumn::amount(
            caption, ui::characterWidth(caption == QLatin1String("Difference") ? 10 : 12));
    }
    return columns;
}

ui::ReportWindow::ReportRead CompMarginWindow::reportRead() {
    // The init captures copy the date and both texts when reportRead is called. Typing in the
    // boxes while the report is being read therefore cannot change its filter.
    return [business = businessDate(), client = clientBox->text(), group = groupBox->text()](
               db::Database& db, core::report::ReportSink& report) {
        core::report::handOver(compMarginReport(readCompMargin(db, business, client, group), business),
                               report);
    };
}

void CompMarginWindow::generateForNextDay() {
    const QDate business = businessDate();
    // The date is fixed before the run starts, and the result goes back to runRead instead of
    // being shown here.
    runRead([business](db::Database& db) { return generateNextDayMargin(db, business); });
}

QString CompMarginWindow::exportPath() const {
    return QDir(outputFolder()).filePath(QStringLiteral("CompMargin.xlsx"));
}

void CompMarginWindow::exportGrid() {
    const QString path = exportPath();
    // The capture list is evaluated before runLocalAside is entered, so the rows are those the
    // grid held when Export was pressed.
    runLocalAside([&, rows = reportGrid->grid()->contents()](core::Progress& progress) {
        gridexport::exportXlsx(*rows, path, QStringLiteral("Compare Margin"), progress);
        // Built after exportXlsx has returned: if that call throws, no success message is made.
        core::Outcome written;
        written.changed = true;
        written.addMessage(QStringLiteral("File Exported Successfully"), QStringLiteral("Message"),
                           msg::Icon::Information);
        return written;
    });
}

}  // namespace margin
