/*
 * Compares client margins in a grid, starts the next-day generation and writes the grid to a
 * workbook. The constructor adds the two filter boxes before buildReportWindow and touches Grid1
 * after it. The columns from gridColumns have to stand in the order of the rows that fetchReport
 * returns. The report and the generation both take their day from businessDate, so they agree as
 * long as gCurDate stays the same between them.
 */
#include "margin/ui/compmargin.h"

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

CompMarginFrm::CompMarginFrm(db::Database& db, QWidget* parent)
    : ReportWindow(db, QStringLiteral("Comparative Margin"), parent) {
    setObjectName(QStringLiteral("CompMarginFrm"));
    Text1 = controls::textBox(QStringLiteral("Text1"), 15);
    addRow(QStringLiteral("Selective Client"), Text1);
    Text2 = controls::textBox(QStringLiteral("Text2"), 15);
    addRow(QStringLiteral("Selective Group"), Text2);
    buildReportWindow();
    Command5 = addButton(QStringLiteral("Command5"), QStringLiteral("Generate for Next Day"));
    Command6 = addButton(QStringLiteral("Command6"), QStringLiteral("Export"));
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    Grid1->horizontalHeader()->setMinimumHeight(25);
    resize(800, 600);
}

QString CompMarginFrm::reportTitle() const {
    return compMarginTitle();
}

QDate CompMarginFrm::businessDate() {
    // The pattern wants a two-digit day and month and a four-digit year; a text that does not fit
    // it gives an invalid QDate, not an exception.
    return QDate::fromString(functions::gCurDate, QStringLiteral("dd-MM-yyyy"));
}

QList<ui::GridColumn> CompMarginFrm::gridColumns() const {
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
        ui::GridColumn figure;
        figure.caption = caption;
        figure.kind = ui::GridKind::Number;
        figure.decimals = 2;
        figure.width = ui::characterWidth(caption == QLatin1String("Difference") ? 10 : 12);
        columns << figure;
    }
    return columns;
}

core::report::Report CompMarginFrm::fetchReport() {
    const QDate business = businessDate();
    // The boxes are read at this moment, so a filter typed later counts from the next fetch. The
    // one date goes to both the read and the report.
    return compMarginReport(readCompMargin(database(), business, Text1->text(), Text2->text()), business);
}

void CompMarginFrm::Command5_Click() {
    const core::BusyCursor busy;
    core::showMessages(generateNextDayMargin(database(), businessDate()));
}

QString CompMarginFrm::exportPath() const {
    return QDir(outputFolder()).filePath(QStringLiteral("CompMargin.xlsx"));
}

void CompMarginFrm::Command6_Click() {
    const QString path = exportPath();
    QString error;
    {
        // The inner braces end the busy cursor before the success message comes up. A failed write
        // returns from inside them, so that message is reached only after exportXlsx has reported
        // success.
        const core::BusyCursor busy;
        if (!gridexport::exportXlsx(*Grid1->grid(), path, QStringLiteral("Compare Margin"), &error)) {
            functions::ShowError(error);
            return;
        }
    }
    msg::show(QStringLiteral("File Exported Successfully"), QStringLiteral("Message"),
              msg::Icon::Information);
}

}  // namespace margin
