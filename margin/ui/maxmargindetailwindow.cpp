/*
 * Shows peak margins in two grids with a total under each, and writes them to files or a report.
 * showRows copies the filters, reads both lists in one runRead call and hands them to the two fill
 * methods; if the read fails, both grids and totals are emptied instead. The export takes what the
 * grids hold at that moment, so it follows the last showRows and not later edits of the filters.
 * reportRead works apart from the grid rows: it runs its own client query and borrows only the
 * upper grid's columns.
 */
#include "margin/ui/maxmargindetailwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>

#include "core/base/decimalvariant.h"
#include "core/base/messagesink.h"
#include "core/busycursor.h"
#include "core/functions.h"
#include "core/gui/gridexport.h"
#include "core/report/printing.h"
#include "core/report/report.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "margin/reports/peakmargin.h"

namespace margin {

namespace {

// An invalid time gives an empty text, so its cell stays blank. 5 March 2024, 14:07:09 becomes
// "05-03-2024 14:07:09"; the day comes first, so comparing these texts does not give the order in
// time.
QString timeText(const QDateTime& time) {
    return time.isValid() ? time.toString(QStringLiteral("dd-MM-yyyy HH:mm:ss")) : QString();
}

// The calls in this file pass only a caption and a width, so the columns made here are text; the
// figures use amount().
ui::GridColumn column(const QString& caption, int characters, ui::GridKind kind = ui::GridKind::Text,
                      int decimals = -1) {
    ui::GridColumn c;
    c.caption = caption;
    c.kind = kind;
    c.decimals = decimals;
    c.width = ui::characterWidth(characters);
    return c;
}

// An amount column; `decimals` -1 keeps the stored figure as it is (the peaks of the client grid,
// which its export writes exactly) and shows it with two decimals.
ui::GridColumn amount(const QString& caption, int decimals = 2) {
    return ui::GridColumn::amount(caption, ui::characterWidth(14), decimals);
}

// A grid emptied for `records` rows (ten at least, as the report grids), its sort undone and a
// header click sorting it.
void resetGrid(ui::GridView* view, int records) {
    // The fill methods write cells by row number straight after this call, so the old sort and the
    // old cells have to be gone before new rows arrive.
    ui::GridModel* grid = view->grid();
    grid->clearSort();
    grid->clear();
    // The row count can exceed the records: 3 records give 10 rows, and rows 3 to 9 stay blank.
    grid->setRowCount(core::report::gridRowCount(records));
    view->setSortable(true);
}

// A total box: as wide as a client code box while its figure fits, wider for a longer figure,
// which it always shows whole.
QLineEdit* totalBox(const QString& name) {
    QLineEdit* box = controls::figureBox(name, ui::characterWidth(20));
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignRight);
    return box;
}

}  // namespace

// The add calls run in the order client filters, upper grid, its total, lower filter, lower grid,
// its total, buttons. branchWiseCheck stands beside the upper filters but is used for the lower
// grid's query.
MaxMarginDetailWindow::MaxMarginDetailWindow(db::Database& db, QWidget* parent)
    : ReportWindow(db, QStringLiteral("Max Margin Detail"), parent) {
    setObjectName(QStringLiteral("Max_Margindetail"));
    clientBox = controls::clientCodeBox(QStringLiteral("Text1"));
    addRow(QStringLiteral("Client Code"), clientBox);
    clientBox->setMaximumWidth(ui::characterWidth(20));
    // detailClientBox is not passed here, so the lower query gets its text in the case it was
    // typed.
    upperCase({clientBox});
    branchList = controls::fixedList(QStringLiteral("Combo1"),
                                     {QString(), QStringLiteral("HO"), QStringLiteral("TR")});
    branchList->setCurrentIndex(0);
    branchList->setMinimumWidth(ui::characterWidth(6));
    addBeside(QStringLiteral("Branch"), branchList);
    branchWiseCheck = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Check1"));
    addBeside(QString(), branchWiseCheck);

    clientGrid = controls::gridView(QStringLiteral("Grid1"));
    // fillClientGrid writes these columns by position, 0 for the code to 4 for the branch, and
    // reportRead adds its values in the same order. A column moved here must be moved in both.
    clientGrid->grid()->setColumns({column(QStringLiteral("Code"), 15), column(QStringLiteral("Time"), 24),
                                    amount(QStringLiteral("Max Margin"), -1),
                                    amount(QStringLiteral("Deposit"), -1),
                                    column(QStringLiteral("Branchind"), 10)});
    clientGrid->grid()->setRowCount(core::report::gridRowCount(0));
    clientGrid->setFitsFigures(true);
    clientGrid->horizontalHeader()->setMinimumHeight(25);
    addWide(clientGrid);
    clientTotalBox = totalBox(QStringLiteral("Text4"));
    addRow(QStringLiteral("Total Client Margin"), clientTotalBox);

    detailClientBox = controls::textBox(QStringLiteral("Text3"), 15);
    detailClientBox->setMaximumWidth(ui::characterWidth(20));
    addRow(QStringLiteral("Client Code"), detailClientBox);
    detailGrid = controls::gridView(QStringLiteral("Grid2"));
    // Positions matter here too: fillDetailGrid puts the span in 1, the row's mtm under "Exp.
    // Margin" in 2, the peak in 3 and the time in 4.
    detailGrid->grid()->setColumns({column(QStringLiteral("Code"), 15), amount(QStringLiteral("Span")),
                                    amount(QStringLiteral("Exp. Margin")),
                                    amount(QStringLiteral("Max Margin")), column(QStringLiteral("Time"), 24),
                                    column(QStringLiteral("Branch"), 10)});
    detailGrid->grid()->setRowCount(core::report::gridRowCount(0));
    detailGrid->setFitsFigures(true);
    addWide(detailGrid);
    detailTotalBox = totalBox(QStringLiteral("Text2"));
    addRow(QStringLiteral("Total Max Margin"), detailTotalBox);

    showButton = addButton(QStringLiteral("Command1"), QStringLiteral("Show(F8)"));
    exportButton = addButton(QStringLiteral("Picture1"), QString());
    exportButton->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    exportButton->setToolTip(QStringLiteral("Export to Excel"));
    exitButton = addButton(QStringLiteral("Command4"), QStringLiteral("Exit (Esc)"));
    connect(showButton, &QPushButton::clicked, this, [this] { showRows(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportGrids(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { exitWindow(); });
    setEscapeButton(exitButton);
    // F8, as the caption says, wherever the focus is in the window.
    auto* showKey = new QShortcut(QKeySequence(Qt::Key_F8), this);
    // Limits the key to this window and its child widgets. With Qt's default context it would act
    // across the whole top-level window, and the same key in two embedded windows would be
    // ambiguous and trigger neither action.
    showKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(showKey, &QShortcut::activated, this, [this] { showRows(); });
    resize(900, 700);
}

// `grid` counts from 1, so exportPath(2) ends in MaxMargin2.xlsx. The names are fixed, so a later
// export to the same folder targets the same two files.
QString MaxMarginDetailWindow::exportPath(int grid) const {
    return QDir(outputFolder()).filePath(QStringLiteral("MaxMargin%1.xlsx").arg(grid));
}

// Makes no query itself: it expects the finished list from showRows. The total is added up from
// that list, not from the cell texts, so the grid's display form has no effect on it.
void MaxMarginDetailWindow::fillClientGrid(const QList<PeakClientRow>& rows) {
    resetGrid(clientGrid, int(rows.size()));
    ui::GridModel* grid = clientGrid->grid();
    int at = 0;
    for (const PeakClientRow& row : rows) {
        grid->setText(at, 0, row.code);
        grid->setText(at, 1, timeText(row.maxTime));
        // A null margin or deposit writes nothing and leaves the cell as resetGrid cleared it, so
        // a missing figure stays distinct from a zero.
        if (!row.maxMargin.isNull())
            grid->setText(at, 2, QString::fromStdString(row.maxMargin.toShortString()));
        if (!row.deposit.isNull()) grid->setText(at, 3, QString::fromStdString(row.deposit.toShortString()));
        grid->setText(at, 4, row.branch);
        ++at;
    }
    // Shown as the grid shows the peaks: two decimals, grouped.
    clientTotalBox->setText(core::groupedFigure(core::report::amountText(peakClientTotal(rows))));
}

// There is no null test here as in fillClientGrid; the amounts go straight to peakAmountText,
// which decides the text of a null one.
void MaxMarginDetailWindow::fillDetailGrid(const QList<PeakDetailRow>& rows) {
    resetGrid(detailGrid, int(rows.size()));
    ui::GridModel* grid = detailGrid->grid();
    int at = 0;
    for (const PeakDetailRow& row : rows) {
        grid->setText(at, 0, row.code);
        grid->setText(at, 1, peakAmountText(row.span));
        grid->setText(at, 2, peakAmountText(row.mtm));
        grid->setText(at, 3, peakAmountText(row.maxMargin));
        grid->setText(at, 4, timeText(row.maxTime));
        ++at;
    }
    detailTotalBox->setText(core::groupedFigure(peakAmountText(peakDetailTotal(rows))));
}

void MaxMarginDetailWindow::showRows() {
    QList<PeakClientRow> clients;
    QList<PeakDetailRow> details;
    // The filters are copied before the read, so the lambda below works on plain values and
    // touches no widget.
    const QString client = clientBox->text();
    const QString branch = controls::chosen(branchList);
    const bool branchWise = branchWiseCheck->isChecked();
    const QString detailClient = detailClientBox->text();
    // Both queries belong to one read: if the second fails, the clients already read are not shown
    // either. The lambda fills locals by reference, which relies on it having finished when
    // runRead returns.
    if (runRead([&](db::Database& db) {
            clients = readPeakClients(db, client, branch);
            details = readPeakDetail(db, branchWise, detailClient);
            return core::Outcome();
        })) {
        fillClientGrid(clients);
        fillDetailGrid(details);
    } else {
        // Old rows are removed after a failed read, so that earlier figures do not stand under the
        // new filters.
        resetGrid(clientGrid, 0);
        resetGrid(detailGrid, 0);
        clientTotalBox->clear();
        detailTotalBox->clear();
    }
    clientGrid->viewport()->update();
    detailGrid->viewport()->update();
}

// Title, columns and filters are captured by value, because the returned function runs after this
// method has ended. It uses no widget, and edits made after this call do not reach it.
ui::ReportWindow::ReportRead MaxMarginDetailWindow::reportRead() {
    QList<core::report::Column> columns;
    const QList<ui::GridColumn> shown = clientGrid->grid()->columns();
    for (const ui::GridColumn& column : shown)
        columns << core::report::Column{column.caption, column.kind == ui::GridKind::Number, column.grouped};
    return [title = windowTitle(), columns, client = clientBox->text(),
            branch = controls::chosen(branchList)](db::Database& db, core::report::ReportSink& report) {
        // Follows the null rule of fillClientGrid: an empty text, not a zero.
        const auto figure = [](const core::Decimal& value) {
            return value.isNull() ? QString() : QString::fromStdString(value.toShortString());
        };
        report.begin(title, columns);
        for (const PeakClientRow& row : readPeakClients(db, client, branch))
            report.add(
                {row.code, timeText(row.maxTime), figure(row.maxMargin), figure(row.deposit), row.branch});
    };
}

void MaxMarginDetailWindow::exportGrids() {
    const ui::GridView* grids[] = {clientGrid, detailGrid};
    // Each grid its own file and its own message: a failure with the first still writes the second.
    for (int i = 0; i < 2; ++i) {
        // The array counts from 0 and the file names from 1.
        const QString path = exportPath(i + 1);
        // contents() is called while the lambda is being made, so the writing works on `rows` and
        // does not go through the grid widget.
        runLocalAside([&, rows = grids[i]->grid()->contents()](core::Progress& progress) {
            gridexport::exportXlsx(*rows, path, {}, progress);
            // Reached only when exportXlsx returns. An exception from it skips the lines below, so
            // no message claims a file that was not written.
            core::Outcome written;
            written.changed = true;
            written.addMessage(QStringLiteral("File Export to ") + QDir::toNativeSeparators(path),
                               QStringLiteral("Message"), msg::Icon::Information);
            return written;
        });
    }
}

}  // namespace margin
