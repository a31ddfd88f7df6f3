/*
 * Lists the contracts whose closing rate is missing or doubled, lets rates be typed into a grid,
 * and saves or deletes them for the business date. The grid is the only store between steps:
 * showRates fills it, saveRates and deleteRate read their input back from it as trimmed text. The
 * database work is left to MissingRates, called inside runRead, and the date is taken afresh from
 * the global business date at each action.
 */
#include "imports/market/ui/missingrateswindow.h"

#include <QPushButton>
#include <QRadioButton>

#include "core/dates.h"
#include "core/globals.h"
#include "core/gui/gridmodel.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "imports/market/missingrates.h"

namespace market {

namespace {

// Positions in the grid, which must keep the order of the captions in columns() and of the cells
// showRates builds; a mismatch would send, say, a strike as a rate.
enum Column { kName, kType, kStrike, kRate };

QList<ui::GridColumn> columns() {
    QList<ui::GridColumn> list;
    for (const auto& [caption, width] : {std::pair{"Security Name", 200}, std::pair{"Option Type", 80},
                                         std::pair{"Strikeprice", 90}, std::pair{"Rate", 90}}) {
        ui::GridColumn column;
        column.caption = QLatin1String(caption);
        column.width = width;
        column.editable = true;
        column.sortable = false;
        list << column;
    }
    return list;
}

// A null figure becomes an empty cell, so a contract without a rate shows a blank to type into.
QString figureText(const core::Decimal& value) {
    return value.isNull() ? QString() : QString::fromStdString(value.toShortString());
}

// The business date the window works on.
QDate businessDate() {
    return dates::fromText(functions::gCurDate);
}

// Takes the row as the grid holds it now, including what the user has typed over the listed
// values. Blanks around each text are dropped; nothing is parsed or checked here.
RateCells cellsOf(const ui::GridModel& grid, int row) {
    return {grid.text(row, kName).trimmed(), grid.text(row, kType).trimmed(),
            grid.text(row, kStrike).trimmed(), grid.text(row, kRate).trimmed()};
}

}  // namespace

MissingRatesWindow::MissingRatesWindow(db::Database& db, QWidget* parent)
    : ui::Form(db, QStringLiteral("Missing Rates"), parent) {
    setObjectName(QStringLiteral("Miss_Rate"));
    missingOption = controls::radio(QStringLiteral("Option1"), QStringLiteral("Missing Rate"), true);
    doubleOption = controls::radio(QStringLiteral("Option2"), QStringLiteral("Double Rate"));
    addRow(QString(), missingOption);
    addBeside(QString(), doubleOption);
    ratesGrid = controls::gridView(QStringLiteral("Grid1"));
    ratesGrid->grid()->setColumns(columns());
    // The four columns whole, and room for a screenful of contracts.
    ratesGrid->setMinimumSize(500, 300);
    addWide(ratesGrid);
    showButton = addButton(QStringLiteral("Command1"), QStringLiteral("Show"));
    saveButton = addButton(QStringLiteral("Command2"), QStringLiteral("Save"));
    exitButton = addButton(QStringLiteral("Command3"), QStringLiteral("Exit(Esc)"));
    setEscapeButton(exitButton);

    // The clicked signal comes from a user's click, not from setChecked(), so code that switches
    // the options must set the Save button itself.
    connect(missingOption, &QRadioButton::clicked, saveButton, [this] { saveButton->setEnabled(true); });
    connect(doubleOption, &QRadioButton::clicked, saveButton, [this] { saveButton->setEnabled(false); });
    connect(showButton, &QPushButton::clicked, this, &MissingRatesWindow::showRates);
    connect(saveButton, &QPushButton::clicked, this, &MissingRatesWindow::saveRates);
    connect(exitButton, &QPushButton::clicked, this, &MissingRatesWindow::exitWindow);
    connect(ratesGrid, &ui::GridView::cellClicked, this, &MissingRatesWindow::deleteRate);
}

void MissingRatesWindow::showRates() {
    const MissingRates::Listing listing =
        missingOption->isChecked() ? MissingRates::Listing::Missing : MissingRates::Listing::Double;
    std::vector<ContractRate> rows;
    const QDate day = businessDate();
    // The lambda fills rows by reference. When runRead reports failure, the method returns before
    // touching the grid, and the earlier listing stays.
    if (!runRead([&](db::Database& db) {
            rows = MissingRates(db).show(listing, day);
            return core::Outcome();
        }))
        return;
    // The rows, then one blank row for a rate typed by hand.
    QList<QVariantList> cells;
    // Three contracts found give four grid rows; none found still gives one, the blank row.
    for (const ContractRate& row : rows)
        cells << QVariantList{row.contractName, row.optionType, figureText(row.strike), figureText(row.rate)};
    cells << QVariantList{QVariant(), QVariant(), QVariant(), QVariant()};
    ratesGrid->grid()->replaceRows(cells);
}

void MissingRatesWindow::saveRates() {
    // Must come before the cells are read: a rate still open in a cell editor would otherwise be
    // missed by the loop below.
    ratesGrid->commitEdit();
    QList<RateCells> rows;
    const ui::GridModel& grid = *ratesGrid->grid();
    // Every grid row is handed over, the blank last one included; nothing is filtered or validated
    // in this window.
    for (int row = 0; row < grid.rowCount(); ++row) rows << cellsOf(grid, row);
    const QDate day = businessDate();
    runRead([&](db::Database& db) { return MissingRates(db).save(day, rows); });
}

void MissingRatesWindow::deleteRate(int row, int column) {
    // Clicks in the other columns, where strike and rate are edited, must not raise the delete
    // question. The chosen radio button plays no part, so deleting is offered in both listings.
    if (column != kName || row < 0) return;
    if (!msg::confirm(QStringLiteral("Are You sure to delete Rate for this Contract"),
                      QStringLiteral("Confirm")))
        return;
    const RateCells cells = cellsOf(*ratesGrid->grid(), row);
    // No message, and the row stays listed until the next Show.
    const QDate day = businessDate();
    runRead([&](db::Database& db) { return MissingRates(db).remove(day, cells); });
}

void MissingRatesWindow::exitWindow() {
    close();
}

}  // namespace market
