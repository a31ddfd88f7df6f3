/*
 * Builds the common report window and turns the read its subclass supplies into grid rows, a text
 * file or a viewer. Show, View and the text export each take a fresh read from reportRead and pass
 * it through runReadOf with a sink of their own: the grid keeps data rows in memory, the other two
 * use a spooled report. Dos Print builds on the text export and starts the print command only when
 * that succeeded. A subclass calls buildReportWindow itself, after adding its own filter rows.
 */
#include "core/ui/reportwindow.h"

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <exception>
#include <memory>

#include "core/appsettings.h"
#include "core/report/printing.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "core/ui/reportviewer.h"

namespace ui {

int characterWidth(int characters) {
    // Measured with the application's default font, plus 12 pixels: at an average width of 7, ten
    // characters take 82 pixels.
    const QFontMetrics metrics{QFont()};
    return characters * metrics.averageCharWidth() + 12;
}

ReportWindow::ReportWindow(db::Database& db, const QString& caption, QWidget* parent)
    : Form(db, caption, parent) {}

ReportWindow::~ReportWindow() = default;

void ReportWindow::buildReportWindow() {
    reportGrid = controls::gridView(QStringLiteral("Grid1"));
    // gridColumns is virtual, so this cannot move into the base constructor, where the subclass's
    // override would not be reached.
    reportGrid->grid()->setColumns(gridColumns());
    reportGrid->grid()->setRowCount(core::report::gridRowCount(0, designedRows_));
    reportGrid->setFitsFigures(true);
    addWide(reportGrid);
    showButton = addButton(QStringLiteral("Command1"), QStringLiteral("Show(F8)"));
    viewButton = addButton(QStringLiteral("Command2"), QStringLiteral("View(F11)"));
    dosPrintButton = addButton(QStringLiteral("Command3"), QStringLiteral("Dos Print(F12)"));
    exitButton = addButton(QStringLiteral("Command4"), QStringLiteral("Exit (Esc)"));
    connect(showButton, &QPushButton::clicked, this, [this] { showRows(); });
    connect(viewButton, &QPushButton::clicked, this, [this] { viewReport(); });
    connect(dosPrintButton, &QPushButton::clicked, this, [this] { dosPrint(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { exitWindow(); });
    setEscapeButton(exitButton);

    // The menu's commands run the buttons, so F8, F11 and F12 work wherever the focus is.
    optionsMenu = addMenu(QStringLiteral("&Options"));
    optionsMenu->setObjectName(QStringLiteral("mnuOptions"));
    connect(addMenuEntry(optionsMenu, QStringLiteral("Show"), QStringLiteral("mnuShow"), Qt::Key_F8),
            &QAction::triggered, this, [this] { showRows(); });
    connect(addMenuEntry(optionsMenu, QStringLiteral("View"), QStringLiteral("mnuView"), Qt::Key_F11),
            &QAction::triggered, this, [this] { viewReport(); });
    connect(
        addMenuEntry(optionsMenu, QStringLiteral("Dos Print"), QStringLiteral("mnuDosPrint"), Qt::Key_F12),
        &QAction::triggered, this, [this] { dosPrint(); });
    // This entry has no shortcut key; Escape is handled by the escape button set above.
    connect(addMenuEntry(optionsMenu, QStringLiteral("Exit"), QStringLiteral("mnuExit")), &QAction::triggered,
            this, [this] { exitWindow(); });
}

QList<core::report::Column> ReportWindow::gridReportColumns() const {
    QList<core::report::Column> columns;
    const QList<GridColumn> grid = gridColumns();
    // Both number kinds set the first flag, but the second needs a grouped column of kind Number:
    // an Integer column leaves it false even when it is grouped.
    for (const GridColumn& column : grid)
        columns << core::report::Column{column.caption,
                                        column.kind == GridKind::Number || column.kind == GridKind::Integer,
                                        column.kind == GridKind::Number && column.grouped};
    return columns;
}

QString ReportWindow::outputFolder() const {
    // A folder set to an empty string still counts as set; only an unset one falls back to the
    // settings, which are consulted afresh on each call.
    return outputFolder_ ? *outputFolder_ : core::AppSettings().outputFolder();
}

QString ReportWindow::printCommand() const {
    return printCommand_ ? *printCommand_ : core::AppSettings().printCommand();
}

namespace {

// The report's data rows as they are handed over; group headings and totals are the printed
// report's only.
class DataRows final : public core::report::ReportSink {
public:
    // The title and columns are ignored because the grid has its own, and clearing lets a sink be
    // filled again from the start.
    void begin(const QString&, const QList<core::report::Column>&) override { rows.clear(); }
    void add(const QStringList& cells, core::report::RowKind kind) override {
        if (kind == core::report::RowKind::Data) rows << cells;
    }
    QList<QStringList> rows;
};

// The grid with the rows, and the designed empty rows after them (none: the designed rows alone).
void fillGrid(GridModel& grid, const QList<QStringList>& rows, int designedRows) {
    // The old sort and cells go before the new rows are written, so that these stand in the
    // report's own order.
    grid.clearSort();
    grid.clear();
    // With ten designed rows, 9 records leave ten rows and 10 records leave eleven.
    grid.setRowCount(core::report::gridRowCount(int(rows.size()), designedRows));
    // Rows and grid may differ in width: in a grid of 4 columns, a row of 6 cells loses its last
    // two and a row of 2 leaves two cells blank.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < grid.columnCount() && c < rows[r].size(); ++c) grid.setText(r, c, rows[r][c]);
}

}  // namespace

void ReportWindow::showRows() {
    // Filled by the read through a reference and used only after runReadOf has returned, so the
    // two threads do not touch it at the same time.
    DataRows rows;
    // A control the report cannot go by (a date that is none) fails the read, as one "Error".
    if (runReadOf([this] { return reportRead(); },
                  [&](db::Database& db, const ReportRead& read) {
                      read(db, rows);
                      return core::Outcome();
                  })) {
        fillGrid(*reportGrid->grid(), rows.rows, designedRows_);
        reportGrid->viewport()->update();
        rowsShown(int(rows.rows.size()));
    } else {
        // Rows that arrived before the failure are discarded, so a partial result is not taken for
        // the whole. The -1 tells a failed read from one that found 0 records.
        fillGrid(*reportGrid->grid(), {}, designedRows_);
        rowsShown(-1);
    }
    makeGridSortable();
}

void ReportWindow::makeGridSortable() {
    reportGrid->setSortable(true);
    reportGrid->horizontalHeader()->setSortIndicatorShown(true);
    // A negative sort column means no sort is in force, and the arrow then goes on the first
    // column, ascending; otherwise it follows the grid's current sort.
    reportGrid->horizontalHeader()->setSortIndicator(
        reportGrid->grid()->sortColumn() < 0 ? 0 : reportGrid->grid()->sortColumn(),
        reportGrid->grid()->sortColumn() < 0 ? Qt::AscendingOrder : reportGrid->grid()->sortOrder());
}

bool ReportWindow::writeReportText() {
    // Worked out before the read starts, so the job uses a ready path and does not go back to the
    // window or its settings.
    const QString path = core::report::reportTextPath(outputFolder());
    return runReadOf([this] { return reportRead(); },
                     [&](db::Database& db, const ReportRead& read) {
                         // Reading and writing the text share one job, so a failure in either
                         // makes the whole call return false.
                         core::report::SpooledReport report;
                         read(db, report);
                         core::report::writeText(report, path);
                         return core::Outcome();
                     });
}

bool ReportWindow::viewReport() {
    // Made here, so that its file belongs to the window's thread, which shows it and lets it go.
    std::shared_ptr<core::report::SpooledReport> report;
    // Making the spooled report can fail too, so it runs under runLocal. The order of the
    // conditions matters: the read dereferences report and must not run when it was not made.
    if (!runLocal([&] {
            report = std::make_shared<core::report::SpooledReport>();
            return core::Outcome();
        }) ||
        !runReadOf([this] { return reportRead(); },
                   [&](db::Database& db, const ReportRead& read) {
                       read(db, *report);
                       return core::Outcome();
                   }))
        return false;
    ReportViewer viewer(this);
    viewer.setWindowTitle(viewerCaption(report->title()));
    // The report is complete by now, and the viewer shares its ownership. An empty printers_ makes
    // the viewer ask the system for its list.
    viewer.setReportSource(report, printers_);
    viewer.showReport();
    // Emitted before exec, which blocks until the viewer closes. The pointer is to a local object,
    // so a receiver must not keep it after viewReport returns.
    emit viewerOpened(&viewer);
    viewer.exec();
    return true;
}

bool ReportWindow::dosPrint() {
    // Without a fresh file the command would print an earlier report or none, so a failed export
    // ends here.
    if (!writeReportText()) return false;
    return runLocal([&] {
        // The path is worked out again from outputFolder() and must match the one writeReportText
        // used.
        core::report::startPrintCommand(printCommand(), core::report::reportTextPath(outputFolder()));
        return core::Outcome();
    });
}

void ReportWindow::exitWindow() {
    // Closing sends a close event, so a handler can still refuse it.
    close();
}

}  // namespace ui
