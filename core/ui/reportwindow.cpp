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
    Grid1 = controls::gridView(QStringLiteral("Grid1"));
    Grid1->grid()->setColumns(gridColumns());
    Grid1->grid()->setRowCount(core::report::gridRowCount(0));
    addWide(Grid1);
    Command1 = addButton(QStringLiteral("Command1"), QStringLiteral("Show(F8)"));
    Command2 = addButton(QStringLiteral("Command2"), QStringLiteral("View(F11)"));
    Command3 = addButton(QStringLiteral("Command3"), QStringLiteral("Dos Print(F12)"));
    Command4 = addButton(QStringLiteral("Command4"), QStringLiteral("Exit (Esc)"));
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    setEscapeButton(Command4);

    // The menu's commands run the buttons, so F8, F11 and F12 work wherever the focus is.
    mnuOptions = addMenu(QStringLiteral("&Options"));
    mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
    connect(addMenuEntry(mnuOptions, QStringLiteral("Show"), QStringLiteral("mnuShow"), Qt::Key_F8),
            &QAction::triggered, this, [this] { Command1_Click(); });
    connect(addMenuEntry(mnuOptions, QStringLiteral("View"), QStringLiteral("mnuView"), Qt::Key_F11),
            &QAction::triggered, this, [this] { Command2_Click(); });
    connect(addMenuEntry(mnuOptions, QStringLiteral("Dos Print"), QStringLiteral("mnuDosPrint"), Qt::Key_F12),
            &QAction::triggered, this, [this] { Command3_Click(); });
    connect(addMenuEntry(mnuOptions, QStringLiteral("Exit"), QStringLiteral("mnuExit")), &QAction::triggered,
            this, [this] { Command4_Click(); });
}

QString ReportWindow::outputFolder() const {
    return outputFolder_ ? *outputFolder_ : core::AppSettings().outputFolder();
}

QString ReportWindow::printCommand() const {
    return printCommand_ ? *printCommand_ : core::AppSettings().printCommand();
}

void ReportWindow::fillGrid(const core::report::Report& report) {
    GridModel* grid = Grid1->grid();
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

void ReportWindow::Command1_Click() {
    try {
        const core::BusyCursor busy;
        fillGrid(fetchReport());
    } catch (const std::exception& error) {
        fillGrid({});
        functions::ShowError(error);
    }
    Grid1->viewport()->update();
    Grid_sort();
}

void ReportWindow::Grid_sort() {
    Grid1->setSortable(true);
    Grid1->horizontalHeader()->setSortIndicatorShown(true);
    Grid1->horizontalHeader()->setSortIndicator(
        Grid1->grid()->sortColumn() < 0 ? 0 : Grid1->grid()->sortColumn(),
        Grid1->grid()->sortColumn() < 0 ? Qt::AscendingOrder : Grid1->grid()->sortOrder());
}

bool ReportWindow::showmbills() {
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

bool ReportWindow::comtm_Export() {
    if (!showmbills()) return false;
    const core::BusyCursor busy;
    QString error;
    if (!core::report::writeText(report_, core::report::reportTextPath(outputFolder()), &error)) {
        functions::ShowError(error);
        return false;
    }
    return true;
}

void ReportWindow::Command2_Click() {
    if (!showmbills()) return;
    ReportViewer viewer(this);
    viewer.setWindowTitle(report_.title);
    viewer.setReportSource(report_, printers_);
    viewer.showReport();
    emit viewerOpened(&viewer);
    viewer.exec();
}

void ReportWindow::Command3_Click() {
    if (!comtm_Export()) return;
    QString error;
    if (!core::report::startPrintCommand(printCommand(), core::report::reportTextPath(outputFolder()),
                                         &error))
        functions::ShowError(error);
}

void ReportWindow::Command4_Click() {
    close();
}

}  // namespace ui
