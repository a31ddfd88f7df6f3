#include "core/ui/reportwindow.h"

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>

#include "core/appsettings.h"
#include "core/busycursor.h"
#include "core/functions.h"
#include "core/report/printing.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "core/ui/reportviewer.h"

namespace ui {

int characterWidth(int characters) {
    const QFontMetrics metrics{QFont()};
    return characters * metrics.averageCharWidth() + 12;
}

ReportWindow::ReportWindow(db::Database& db, const QString& caption, QWidget* parent)
    : Form(db, caption, parent) {}

ReportWindow::~ReportWindow() = default;

void ReportWindow::buildReportWindow() {
    reportGrid = controls::gridView(QStringLiteral("Grid1"));
    reportGrid->grid()->setColumns(gridColumns());
    reportGrid->grid()->setRowCount(core::report::gridRowCount(0));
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
    connect(addMenuEntry(optionsMenu, QStringLiteral("Exit"), QStringLiteral("mnuExit")), &QAction::triggered,
            this, [this] { exitWindow(); });
}

QString ReportWindow::outputFolder() const {
    return outputFolder_ ? *outputFolder_ : core::AppSettings().outputFolder();
}

QString ReportWindow::printCommand() const {
    return printCommand_ ? *printCommand_ : core::AppSettings().printCommand();
}

void ReportWindow::fillGrid(const core::report::Report& report) {
    GridModel* grid = reportGrid->grid();
    grid->clearSort();
    grid->clear();
    int records = 0;  // the row counter
    for (const core::report::Row& row : report.rows) {
        if (row.kind != core::report::RowKind::Data) continue;
        ++records;
    }
    grid->setRowCount(core::report::gridRowCount(records));
    int at = 0;
    for (const core::report::Row& row : report.rows) {
        if (row.kind != core::report::RowKind::Data) continue;
        for (int c = 0; c < grid->columnCount() && c < row.cells.size(); ++c)
            grid->setText(at, c, row.cells.at(c));
        ++at;
    }
}

void ReportWindow::showRows() {
    try {
        const core::BusyCursor busy;
        fillGrid(fetchReport());
    } catch (const std::exception& error) {
        fillGrid({});
        functions::ShowError(error);
    }
    reportGrid->viewport()->update();
    makeGridSortable();
}

void ReportWindow::makeGridSortable() {
    reportGrid->setSortable(true);
    reportGrid->horizontalHeader()->setSortIndicatorShown(true);
    reportGrid->horizontalHeader()->setSortIndicator(
        reportGrid->grid()->sortColumn() < 0 ? 0 : reportGrid->grid()->sortColumn(),
        reportGrid->grid()->sortColumn() < 0 ? Qt::AscendingOrder : reportGrid->grid()->sortOrder());
}

bool ReportWindow::buildReport() {
    try {
        const core::BusyCursor busy;
        core::report::Report report = fetchReport();
        report.title = reportTitle();
        report_ = std::move(report);
        return true;
    } catch (const std::exception& error) {
        functions::ShowError(error);
        return false;
    }
}

bool ReportWindow::writeReportText() {
    if (!buildReport()) return false;
    const core::BusyCursor busy;
    QString error;
    if (!core::report::writeText(report_, core::report::reportTextPath(outputFolder()), &error)) {
        functions::ShowError(error);
        return false;
    }
    return true;
}

void ReportWindow::viewReport() {
    if (!buildReport()) return;
    FrmMG13 viewer(this);
    viewer.setWindowTitle(report_.title);
    viewer.setReportSource(report_, printers_);
    viewer.ViewReport();
    emit viewerOpened(&viewer);
    viewer.exec();
}

void ReportWindow::dosPrint() {
    if (!writeReportText()) return;
    QString error;
    if (!core::report::startPrintCommand(printCommand(), core::report::reportTextPath(outputFolder()),
                                         &error))
        functions::ShowError(error);
}

void ReportWindow::exitWindow() {
    close();
}

}  // namespace ui
