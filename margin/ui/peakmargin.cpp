/*
 * Shows peak margins in two grids with totals and exports them to two files, running its queries
 * directly in the click handler. Command1_Click fills the upper grid, then the lower one, in a
 * single try block; an exception from either empties both grids and totals, so they are shown
 * together or not at all. Each fill method reads its own filters, queries, resets its grid and
 * writes rows and total from the same list. Picture1_Click writes whatever the grids hold at that
 * moment.
 */
#include "margin/ui/peakmargin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>

#include "core/appsettings.h"
#include "core/base/messagesink.h"
#include "core/busycursor.h"
#include "core/functions.h"
#include "core/gui/gridexport.h"
#include "core/report/printing.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "core/ui/reportwindow.h"
#include "margin/reports/peakmargin.h"

namespace margin {

namespace {

// An invalid time leaves the cell blank. The hours run from 00 to 23, so half past three in the
// afternoon ends in 15:30:00.
QString timeText(const QDateTime& time) {
    return time.isValid() ? time.toString(QStringLiteral("dd-MM-yyyy HH:mm:ss")) : QString();
}

// `decimals` is left at -1 for the figures of Grid1 and set to 2 for those of Grid2.
ui::GridColumn column(const QString& caption, int characters, ui::GridKind kind = ui::GridKind::Text,
                      int decimals = -1) {
    ui::GridColumn c;
    c.caption = caption;
    c.kind = kind;
    c.decimals = decimals;
    c.width = ui::characterWidth(characters);
    return c;
}

// A grid emptied for `records` rows (ten at least, as the report grids), its sort undone and a
// header click sorting it.
void resetGrid(ui::GridView* view, int records) {
    // Must run before the cells are written: they are set by row number, and clear() would remove
    // them afterwards.
    ui::GridModel* grid = view->grid();
    grid->clearSort();
    grid->clear();
    grid->setRowCount(core::report::gridRowCount(records));
    view->setSortable(true);
}

// Read-only, as the figure comes from the fill methods; the width is limited to 20 characters.
QLineEdit* totalBox(const QString& name) {
    QLineEdit* box = controls::textBox(name);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignRight);
    box->setMaximumWidth(ui::characterWidth(20));
    return box;
}

}  // namespace

Max_Margindetail::Max_Margindetail(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Max Margin Detail"), parent) {
    setObjectName(QStringLiteral("Max_Margindetail"));
    Text1 = controls::textBox(QStringLiteral("Text1"), 15);
    addRow(QStringLiteral("Client Code"), Text1);
    Text1->setMaximumWidth(ui::characterWidth(20));
    // Only Text1 is put in capitals; Text3, the filter of the lower grid, keeps what is typed.
    upperCase({Text1});
    Combo1 = controls::fixedList(QStringLiteral("Combo1"),
                                 {QString(), QStringLiteral("HO"), QStringLiteral("TR")});
    // The empty first entry is the choice at the start, so no branch is picked until the user does
    // so.
    Combo1->setCurrentIndex(0);
    Combo1->setMinimumWidth(ui::characterWidth(6));
    addBeside(QStringLiteral("Branch"), Combo1);
    Check1 = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Check1"));
    addBeside(QString(), Check1);

    Grid1 = controls::gridView(QStringLiteral("Grid1"));
    // fillGrid1 writes by these positions: code 0, time 1, peak 2, deposit 3, branch 4.
    Grid1->grid()->setColumns({column(QStringLiteral("Code"), 15), column(QStringLiteral("Time"), 24),
                               column(QStringLiteral("Max Margin"), 14, ui::GridKind::Number),
                               column(QStringLiteral("Deposit"), 14, ui::GridKind::Number),
                               column(QStringLiteral("Branchind"), 10)});
    Grid1->grid()->setRowCount(core::report::gridRowCount(0));
    Grid1->horizontalHeader()->setMinimumHeight(25);
    addWide(Grid1);
    Text4 = totalBox(QStringLiteral("Text4"));
    addRow(QStringLiteral("Total Client Margin"), Text4);

    Text3 = controls::textBox(QStringLiteral("Text3"), 15);
    Text3->setMaximumWidth(ui::characterWidth(20));
    addRow(QStringLiteral("Client Code"), Text3);
    Grid2 = controls::gridView(QStringLiteral("Grid2"));
    // The column "Exp. Margin" at position 2 takes the mtm field of the rows in fillGrid2.
    Grid2->grid()->setColumns({column(QStringLiteral("Code"), 15),
                               column(QStringLiteral("Span"), 14, ui::GridKind::Number, 2),
                               column(QStringLiteral("Exp. Margin"), 14, ui::GridKind::Number, 2),
                               column(QStringLiteral("Max Margin"), 14, ui::GridKind::Number, 2),
                               column(QStringLiteral("Time"), 24), column(QStringLiteral("Branch"), 10)});
    Grid2->grid()->setRowCount(core::report::gridRowCount(0));
    addWide(Grid2);
    Text2 = totalBox(QStringLiteral("Text2"));
    addRow(QStringLiteral("Total Max Margin"), Text2);

    Command1 = addButton(QStringLiteral("Command1"), QStringLiteral("Show(F8)"));
    Picture1 = addButton(QStringLiteral("Picture1"), QString());
    Picture1->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    Picture1->setToolTip(QStringLiteral("Export to Excel"));
    Command4 = addButton(QStringLiteral("Command4"), QStringLiteral("Exit (Esc)"));
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Picture1, &QPushButton::clicked, this, [this] { Picture1_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    setEscapeButton(Command4);
    // F8, as the caption says, wherever the focus is in the window.
    auto* showKey = new QShortcut(QKeySequence(Qt::Key_F8), this);
    // Keeps the key to this form and its children, so that another form in the same top-level
    // window can use F8 as well.
    showKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(showKey, &QShortcut::activated, this, [this] { Command1_Click(); });
    resize(900, 700);
}

// A folder set in outputFolder_ wins, even an empty one; otherwise the application settings are
// asked at each call.
QString Max_Margindetail::outputFolder() const {
    return outputFolder_ ? *outputFolder_ : core::AppSettings().outputFolder();
}

QString Max_Margindetail::exportPath(int grid) const {
    return QDir(outputFolder()).filePath(QStringLiteral("MaxMargin%1.xlsx").arg(grid));
}

// The query comes before resetGrid, so if it throws, the grid is still untouched; the exception
// goes on to Command1_Click.
void Max_Margindetail::fillGrid1() {
    const QList<PeakClientRow> rows = readPeakClients(database(), Text1->text(), controls::chosen(Combo1));
    resetGrid(Grid1, int(rows.size()));
    ui::GridModel* grid = Grid1->grid();
    int at = 0;
    for (const PeakClientRow& row : rows) {
        grid->setText(at, 0, row.code);
        grid->setText(at, 1, timeText(row.maxTime));
        // Null figures are skipped and their cells stay blank, so they do not read as zero.
        if (!row.maxMargin.isNull())
            grid->setText(at, 2, QString::fromStdString(row.maxMargin.toShortString()));
        if (!row.deposit.isNull()) grid->setText(at, 3, QString::fromStdString(row.deposit.toShortString()));
        grid->setText(at, 4, row.branch);
        ++at;
    }
    // Uses the short text of the sum as it is, while the total of the lower grid goes through
    // peakAmountText like its cells.
    Text4->setText(QString::fromStdString(peakClientTotal(rows).toShortString()));
}

// Runs when Grid1 already holds its new rows; if the query here throws, Command1_Click empties
// that grid as well.
void Max_Margindetail::fillGrid2() {
    const QList<PeakDetailRow> rows = readPeakDetail(database(), Check1->isChecked(), Text3->text());
    resetGrid(Grid2, int(rows.size()));
    ui::GridModel* grid = Grid2->grid();
    int at = 0;
    for (const PeakDetailRow& row : rows) {
        grid->setText(at, 0, row.code);
        grid->setText(at, 1, peakAmountText(row.span));
        grid->setText(at, 2, peakAmountText(row.mtm));
        grid->setText(at, 3, peakAmountText(row.maxMargin));
        grid->setText(at, 4, timeText(row.maxTime));
        ++at;
    }
    Text2->setText(peakAmountText(peakDetailTotal(rows)));
}

void Max_Margindetail::Command1_Click() {
    try {
        // Ends with the try block, before the handler shows the error.
        const core::BusyCursor busy;
        fillGrid1();
        fillGrid2();
    } catch (const std::exception& error) {
        // The grids are emptied before the error is shown, so no half-finished result stands
        // behind the message.
        resetGrid(Grid1, 0);
        resetGrid(Grid2, 0);
        Text4->clear();
        Text2->clear();
        functions::ShowError(error);
    }
    // Reached after success and after a handled error alike. Scroll areas paint on their viewport,
    // so the update is asked of that and not of the view.
    Grid1->viewport()->update();
    Grid2->viewport()->update();
}

void Max_Margindetail::Command4_Click() {
    close();
}

void Max_Margindetail::Picture1_Click() {
    // The order sets the file numbers: Grid1 goes to MaxMargin1.xlsx and Grid2 to MaxMargin2.xlsx.
    const ui::GridView* grids[] = {Grid1, Grid2};
    for (int i = 0; i < 2; ++i) {
        const QString path = exportPath(i + 1);
        QString error;
        bool written = false;
        {
            // The inner block ends the busy cursor before either message is shown.
            const core::BusyCursor busy;
            // A failure comes back as false with its text in `error`. It is shown and the loop
            // goes on, so the second file is tried even if the first failed.
            written = gridexport::exportXlsx(*grids[i]->grid(), path, {}, &error);
        }
        if (written)
            msg::show(QStringLiteral("File Export to ") + QDir::toNativeSeparators(path),
                      QStringLiteral("Message"), msg::Icon::Information);
        else
            functions::ShowError(error);
    }
}

}  // namespace margin
