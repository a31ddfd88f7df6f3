/*
 * Lists per-lot margins for an expiry, running its database work through the base class's runRead
 * and runReadOf. The constructor builds the widgets, and loadChoices then fills the expiry list,
 * preselects one and sets the grid's columns. For Show, reportRead packs the chosen expiry into a
 * function that writes rows to a sink; showRows runs it with a GridValues sink and moves the
 * collected rows into the grid. Print and export take the grid's contents, not a new read. When a
 * read yields no rows, a line below the grid says so.
 */
#include "margin/ui/spanperlotwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <algorithm>

#include "core/base/messagesink.h"
#include "core/dates.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/gui/gridexport.h"
#include "core/report/printing.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "core/ui/statuslabel.h"
#include "margin/reports/spanper.h"

namespace margin {

namespace {

// This chooser is local to this source file and shared by all windows of the class. While it is
// empty, printGrid shows the print dialog.
SpanPerLotWindow::PrinterChooser& printerChooser() {
    static SpanPerLotWindow::PrinterChooser chooser;
    return chooser;
}

// A figure as the grid holds it: its decimal text, or nothing for NULL.
QString figure(const core::Decimal& value) {
    return value.isNull() ? QString() : QString::fromStdString(value.toShortString());
}

}  // namespace

void SpanPerLotWindow::setPrinterChooser(PrinterChooser chooser) {
    printerChooser() = std::move(chooser);
}

SpanPerLotWindow::SpanPerLotWindow(db::Database& db, QWidget* parent)
    : ReportWindow(db, QStringLiteral("Symbol Wise Margin (Per Lot)"), parent) {
    // The object names differ from the member names: expiryList is "Combo1" and showButton is
    // "Command1". Code that finds widgets by object name depends on these strings, so renaming a
    // member should not change them.
    setObjectName(QStringLiteral("SPAN_PER"));
    expiryList = controls::fixedList(QStringLiteral("Combo1"), {});
    addRow(QStringLiteral("Near Month Expiry"), expiryList);
    marginGrid = controls::gridView(QStringLiteral("Grid1"));
    addWide(marginGrid);
    emptyResultLine = controls::statusLabel(QStringLiteral("emptyResult"));
    emptyResultLine->setVisible(false);
    addWide(emptyResultLine);
    showButton = addButton(QStringLiteral("Command1"), QStringLiteral("Show(F8)"));
    printButton = addButton(QStringLiteral("Command3"), QStringLiteral("Print(F12)"));
    exportButton = addButton(QStringLiteral("Command4"), QStringLiteral("Export to Excel"));
    exitButton = addButton(QStringLiteral("Command2"), QStringLiteral("Exit(Esc)"));
    connect(showButton, &QPushButton::clicked, this, [this] { showRows(); });
    connect(printButton, &QPushButton::clicked, this, [this] { printGrid(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportGrid(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { exitWindow(); });

    optionsMenu = addMenu(QStringLiteral("&Options"));
    optionsMenu->setObjectName(QStringLiteral("mnuOptions"));
    connect(addMenuEntry(optionsMenu, QStringLiteral("Show"), QStringLiteral("m_show"), Qt::Key_F8),
            &QAction::triggered, this, [this] { showRows(); });
    connect(addMenuEntry(optionsMenu, QStringLiteral("Print"), QStringLiteral("m_print"), Qt::Key_F12),
            &QAction::triggered, this, [this] { printGrid(); });
    connect(addMenuEntry(optionsMenu, QStringLiteral("Exit"), QStringLiteral("m_exit")), &QAction::triggered,
            this, [this] { exitWindow(); });
    // This comes last because it uses expiryList and marginGrid, which must exist by then.
    loadChoices();
    resize(1000, 600);
}

void SpanPerLotWindow::loadChoices() {
    QList<QDate> expiries;
    // The lambda only fills the local list; the widgets are touched after runRead returns. If the
    // read does not deliver, expiries stays empty and the loop below adds nothing.
    runRead([&expiries](db::Database& db) {
        expiries = perLotExpiries(db);
        return core::Outcome();
    });
    // The items go in without sorting or skipping, because perLotNearExpiry is given the same list
    // and its result is used directly as a row of the box.
    for (const QDate& expiry : expiries) expiryList->addItem(perLotExpiryText(expiry));
    // The near month chosen, so the box is never blank while it has expiries and Show lists the
    // table at once.
    expiryList->setCurrentIndex(perLotNearExpiry(expiries, dates::fromText(functions::gCurDate)));

    marginGrid->grid()->setColumns(gridColumns());
    marginGrid->horizontalHeader()->setMinimumHeight(20);
    marginGrid->setSortable(true);
    marginGrid->setFitsFigures(true);
    marginGrid->grid()->setRowCount(core::report::gridRowCount(0));
}

QList<ui::GridColumn> SpanPerLotWindow::gridColumns() const {
    // The price as it is; the margins and Span per Share are amounts; the percentages have two
    // decimals.
    enum Figure { Text, Price, Amount, Percent };
    const auto column = [](const char* caption, int characters, Figure figure) {
        ui::GridColumn c;
        c.caption = QString::fromLatin1(caption);
        // The width is the larger of the wanted characters and the caption plus two: "Total %" has
        // 7 characters and gets 9, while "Total Margin" gets 14 instead of 12.
        c.width = ui::characterWidth(std::max(characters, int(c.caption.size()) + 2));
        if (figure == Amount) c.showAsAmount();
        if (figure == Price || figure == Percent) c.kind = ui::GridKind::Number;
        if (figure == Percent) c.decimals = 2;
        return c;
    };
    // The order has to match the cells that reportRead adds, since showRows passes them on by
    // position without looking at captions.
    return {column("Symbol", 15, Text),         column("LotSize", 7, Text),
            column("Price", 10, Price),         column("Span", 10, Amount),
            column("Span %", 7, Percent),       column("Expo. Margin", 10, Amount),
            column("Expo. Mgn %", 7, Percent),  column("Total %", 7, Percent),
            column("Total Margin", 12, Amount), column("Span per Share", 12, Amount)};
}

// The title, the columns and the expiry are taken from the window now and copied into the returned
// function. That function uses no widget and no this, so changing the list afterwards does not
// affect a read already prepared.
ui::ReportWindow::ReportRead SpanPerLotWindow::reportRead() {
    // The list's text, read back as a day; nothing chosen finds no rows.
    const std::optional<QDate> expiry = dates::parseFileDate(expiryList->currentText());
    return [title = windowTitle(), columns = gridReportColumns(), expiry](db::Database& db,
                                                                          core::report::ReportSink& report) {
        // begin comes before the test for an expiry, so the sink is started even when no rows will
        // follow.
        report.begin(title, columns);
        if (!expiry) return;
        for (const PerLotRow& row : readPerLot(db, *expiry))
            report.add({row.symbol, figure(row.lotSize), figure(row.price), figure(row.span),
                        figure(row.spanPercent), figure(row.exposure), figure(row.exposurePercent),
                        figure(row.totalPercent), figure(row.totalMargin), figure(row.spanPerShare)});
    };
}

QString SpanPerLotWindow::exportPath() const {
    return QDir(outputFolder()).filePath(QStringLiteral("SymbolMargin.xlsx"));
}

namespace {

// The rows handed over, as the grid's values.
class GridValues final : public core::report::ReportSink {
public:
    // A sink that keeps the cells in memory. begin drops rows from an earlier run, so reusing the
    // object does not append to them. The title and columns are ignored because the grid has its
    // own, and so is the row kind.
    QList<QVariantList> rows;
    void begin(const QString&, const QList<core::report::Column>&) override { rows.clear(); }
    void add(const QStringList& cells, core::report::RowKind) override {
        rows << QVariantList(cells.cbegin(), cells.cend());
    }
};

}  // namespace

// Everything from the previous run, the sort and the empty-result line included, is cleared before
// reading, so an early return leaves a blank grid and no outdated text.
void SpanPerLotWindow::showRows() {
    ui::GridModel* grid = marginGrid->grid();
    grid->clearSort();
    grid->clear();
    grid->setRowCount(core::report::gridRowCount(0));
    emptyResultLine->clear();
    emptyResultLine->setVisible(false);
    GridValues values;
    bool lotSizeMissing = false;
    const bool read =
        runReadOf([this] { return reportRead(); },
                  [&](db::Database& db, const ReportRead& perLot) {
                      core::Outcome outcome;
                      // The symbols are fetched instead of a plain yes or no so that the message
                      // can be built from them. If there is at least one, perLot is not called and
                      // values stays empty. The message travels in the outcome rather than being
                      // shown from inside the read.
                      const QStringList withoutLotSize = perLotSymbolsWithoutLotSize(db);
                      lotSizeMissing = !withoutLotSize.isEmpty();
                      if (lotSizeMissing)
                          outcome.addMessage(perLotLotSizeMissingText(withoutLotSize),
                                             QStringLiteral("Validate"), msg::Icon::Information);
                      else
                          perLot(db, values);
                      return outcome;
                  });
    // A missing lot size needs its own flag, because the read itself counts as done and values is
    // empty; without it the code below would also show the text for an expiry without rows.
    if (!read || lotSizeMissing) return;
    grid->replaceRows(values.rows);
    grid->setRowCount(core::report::gridRowCount(int(values.rows.size())));
    if (!values.rows.isEmpty()) {
        printButton->setFocus();
        return;
    }
    // An empty result has two causes. With an expiry chosen, the line names it and the focus goes
    // to Print as after a full listing. With none, the text depends on the number of entries in
    // the list, and the focus goes to the list so that one can be picked.
    const bool chosen = dates::parseFileDate(expiryList->currentText()).has_value();
    emptyResultLine->setText(chosen ? perLotNoRowsText(expiryList->currentText())
                                    : perLotNoExpiryText(expiryList->count()));
    emptyResultLine->setVisible(true);
    (chosen ? static_cast<QWidget*>(printButton) : expiryList)->setFocus();
}

void SpanPerLotWindow::printGrid() {
    QPrinter printer(QPrinter::HighResolution);
    // The chooser or the dialog sets up the same printer object that printGrid then prints on; a
    // refusal ends here with nothing printed.
    const bool chosen = printerChooser() ? printerChooser()(printer, this) : [&] {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    }();
    if (!chosen) return;
    gridexport::printGrid(*marginGrid->grid(), &printer, windowTitle());
}

void SpanPerLotWindow::exportGrid() {
    const QString path = exportPath();
    QDir().mkpath(outputFolder());
    // contents() is evaluated while the lambda is being created, so the rows are fetched from the
    // grid before the work starts. path is borrowed by reference, so the work has to end before
    // exportGrid returns.
    runLocalAside([&, rows = marginGrid->grid()->contents()](core::Progress& progress) {
        gridexport::exportXlsx(*rows, path, QStringLiteral("Margin"), progress);
        core::Outcome written;
        written.changed = true;
        // Reached only when exportXlsx returns normally, so an exception from it skips the success
        // message.
        written.addMessage(QStringLiteral("File Successfully Exported : ") + QDir::toNativeSeparators(path),
                           QStringLiteral("Message"), msg::Icon::Information);
        return written;
    });
}

}  // namespace margin
