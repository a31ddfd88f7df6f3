/*
 * Shows positions by client, symbol and contract in a grid, with a one-row grid of totals below
 * it. The controls are turned into a filter by readFilter, which both the screen and the report
 * use. On Show the rows are read, totalled and prepared inside the read callback, and only then
 * handed to the grid and to totals_. The export writes what the grid holds, while the report reads
 * the database again. The column order of compPositionsHeaders ties all of this together, since
 * columns are addressed by number throughout.
 */
#include "margin/ui/comparativepositionswindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <stdexcept>

#include "core/base/messagesink.h"
#include "core/busycursor.h"
#include "core/dates.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "margin/ui/codesummaryexport.h"

namespace margin {

namespace {

// The positions grid keeps at least this many rows, before the first read, after a failed one and
// for short results.
constexpr int kMinimumRows = 15;
// Figure f of a row stands in column kFirstFigure + f, so figure 6 is column 11, "Index Pos". The
// columns before it are the key of the position.
constexpr int kFirstFigure = 5;  // "BF Position"

// An empty text becomes an invalid QVariant, so the cell counts as empty and does not hold an
// empty string.
QVariant text(const QString& value) {
    return value.isEmpty() ? QVariant() : QVariant(value);
}

// Serves both grids and the report, so their columns cannot differ. The kinds, decimals and widths
// go by column number and must be changed along with the headers.
QList<ui::GridColumn> positionColumns() {
    QList<ui::GridColumn> columns;
    const QStringList headers = compPositionsHeaders();
    for (int c = 0; c < headers.size(); ++c) {
        ui::GridColumn column;
        column.caption = headers[c];
        if (c == 2) {
            column.kind = ui::GridKind::Date;
            column.width = ui::characterWidth(12);
        } else if (c == 3 || c >= kFirstFigure) {
            column.kind = ui::GridKind::Number;
            // Quantities as they are; the rate and the percentage with two decimals; the value
            // and the exposure are amounts.
            column.decimals = (c == 8 || c == 14) ? 2 : -1;
            if (c == 9 || c == 10) column.showAsAmount();
            column.negativesRed = true;
            column.width = ui::characterWidth(c == 6 ? 16 : 13);
        } else {
            column.width = ui::characterWidth(c == 0 ? 12 : 10);
            // The code and the symbol widen to their widest value, as the figures do.
            column.fitsValues = c <= 1;
        }
        columns << column;
    }
    return columns;
}

// The grid's cells read from the rows where they are, as the grid shows them: the report's rows,
// then empty rows, one at least and 15 rows in all at least.
class PositionRows final : public ui::GridRowSource {
public:
    // Shares ownership of the rows, because the grid asks for cells long after the read callback
    // that made them has ended.
    explicit PositionRows(std::shared_ptr<const CompPositions> rows) : rows_(std::move(rows)) {}

    // No rows or 14 rows give 15, 15 rows give 16 and 20 give 21.
    int rowCount() const override { return std::max(kMinimumRows, rows_->size() + 1); }
    QVariant value(int row, int column) const override {
        // Rows past the data are the blank filling; without this check they would index beyond the
        // positions.
        if (row >= rows_->size()) return {};
        switch (column) {
            case 0:
                return text(rows_->code(row));
            case 1:
                return text(rows_->symbol(row));
            case 2: {
                // An invalid expiry leaves the cell empty.
                const QDate expiry = rows_->expiry(row);
                return expiry.isValid() ? QVariant(expiry) : QVariant();
            }
            case 3:
                return ui::figureValue(rows_->strike(row));
            case 4:
                return text(rows_->optionType(row));
            default:
                // Columns 5 and up map to figures from 0; a column outside that range gives an
                // empty value and no out-of-range read.
                return column > 4 && column < kFirstFigure + kCompTotalColumns
                           ? ui::figureValue(rows_->figure(row, column - kFirstFigure))
                           : QVariant();
        }
    }

private:
    const std::shared_ptr<const CompPositions> rows_;
};

}  // namespace

// The position in this list is what the rest of the code relies on: 2 is a date, 3 and everything
// from 5 on are numbers, and showTotals takes the index position from 11.
QStringList compPositionsHeaders() {
    return {"Code",        "Symbol",      "Expiry Date",       "Stirkprice",
            "Option Type", "BF Position", "IntraDay Position", "Net Qty",
            "CLOSE RATE",  "VALUE",       "Exposure",          "Index Pos",
            "Contracts",   "Open Int",    "Net_Qty %"};
}

// Builds the controls first, then the connections and the key handling, since these need the
// finished widgets. loadChoices comes after them because it writes to the lists and to the totals
// grid.
ComparativePositionsWindow::ComparativePositionsWindow(db::Database& db, QWidget* parent)
    : ReportWindow(db, QStringLiteral("Comparative Positions"), parent) {
    setObjectName(QStringLiteral("Comp_Positions"));
    clientBox = controls::clientCodeBox(QStringLiteral("Text1"));
    addRow(QStringLiteral("Client Code"), clientBox);
    symbolBox = new QComboBox;
    symbolBox->setObjectName(QStringLiteral("Combo1"));
    symbolBox->setEditable(true);
    // A typed symbol is used as filter text, but Enter does not add it to the list.
    symbolBox->setInsertPolicy(QComboBox::NoInsert);
    symbolBox->setMinimumWidth(ui::characterWidth(14));
    addBeside(QStringLiteral("Symbol"), symbolBox);
    expiryBox = controls::textBox(QStringLiteral("Text2"), 10);
    addBeside(QStringLiteral("Expiry Date"), expiryBox);
    strikeBox = controls::textBox(QStringLiteral("Text3"), 12);
    addBeside(QStringLiteral("Strikeprice"), strikeBox);
    optionTypeList = controls::fixedList(QStringLiteral("Combo2"), {"CA", "PA", "CE", "PE", "ALL"});
    addRow(QStringLiteral("Option Type"), optionTypeList);
    instrumentTypeList =
        controls::fixedList(QStringLiteral("Combo3"), {"FUTIDX", "FUTSTK", "OPTIDX", "OPTSTK", "ALL"});
    addBeside(QStringLiteral("Ins Type"), instrumentTypeList);
    scripwiseCheck = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Scripwise Summarized"));
    addBeside(QString(), scripwiseCheck);
    orgClientCheck = controls::checkBox(QStringLiteral("Check2"), QStringLiteral("Include OrgClientId"));
    addBeside(QString(), orgClientCheck);
    openInterestCheck =
        controls::checkBox(QStringLiteral("Check3"), QStringLiteral("Symbol Summary - Open Int"));
    addRow(QString(), openInterestCheck);

    positionsGrid = controls::gridView(QStringLiteral("Grid1"));
    positionsGrid->grid()->setColumns(positionColumns());
    positionsGrid->grid()->setRowCount(kMinimumRows);
    positionsGrid->setFitsFigures(true);
    positionsGrid->horizontalHeader()->setMinimumHeight(25);
    addWide(positionsGrid);
    totalsGrid = controls::gridView(QStringLiteral("Grid2"));
    // The same columns as the positions grid, with the header hidden and the columns following the
    // grid above, so a sum stands under the figures it adds.
    totalsGrid->grid()->setColumns(positionColumns());
    totalsGrid->setSortable(false);
    totalsGrid->horizontalHeader()->hide();
    totalsGrid->followColumnsOf(positionsGrid);
    addWide(totalsGrid);
    // Only for display: showTotals fills it from the totals row.
    indexPositionBox = controls::textBox(QStringLiteral("Text4"));
    indexPositionBox->setReadOnly(true);
    indexPositionBox->setAlignment(Qt::AlignRight);
    addRow(QStringLiteral("Index Position"), indexPositionBox);

    showButton = addButton(QStringLiteral("Command1"), QStringLiteral("Show(F8)"));
    exportButton = new QToolButton;
    exportButton->setObjectName(QStringLiteral("Picture1"));
    exportButton->setToolTip(QStringLiteral("Export to Excel"));
    exportButton->setText(QStringLiteral("Export to Excel"));
    exportButton->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    exportButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addAfter(exportButton);
    exitButton = addButton(QStringLiteral("Command2"), QStringLiteral("Exit(Esc)"));
    connect(showButton, &QPushButton::clicked, this, [this] { showRows(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { exitWindow(); });
    connect(exportButton, &QToolButton::clicked, this, [this] { exportGrid(); });

    // F8 anywhere in the window; every typed letter a capital; Enter moves on; Esc exits.
    auto* f8 = new QShortcut(QKeySequence(Qt::Key_F8), this);
    f8->setContext(Qt::WindowShortcut);
    connect(f8, &QShortcut::activated, this, [this] { showRows(); });
    upperCase({clientBox, symbolBox->lineEdit(), expiryBox, strikeBox});
    enterMovesOn({clientBox, symbolBox, expiryBox, strikeBox, optionTypeList, instrumentTypeList,
                  scripwiseCheck, orgClientCheck, openInterestCheck});
    setEscapeButton(exitButton);
    checkDateOnLeave(expiryBox);

    loadChoices();
    resize(1200, 650);
}

// Puts both lists on "ALL" and prepares the single totals row.
void ComparativePositionsWindow::loadChoices() {
    controls::choose(instrumentTypeList, QStringLiteral("ALL"));
    controls::choose(optionTypeList, QStringLiteral("ALL"));
    totalsGrid->grid()->setRowCount(1);
    totalsGrid->verticalHeader()->setDefaultSectionSize(25);
    // Just high enough for the one row of 25: a frame width of 1 gives 25 + 2 + 2 = 29.
    totalsGrid->setFixedHeight(25 + 2 * totalsGrid->frameWidth() + 2);
    // Written once. showTotals writes only from column 5 on, so the label stays.
    totalsGrid->grid()->setValue(0, 0, QStringLiteral("TOTALS"));
}

// Returns an empty text when the filter is good, otherwise the message to show. Callers must look
// at the text before they use the filter.
QString ComparativePositionsWindow::readFilter(CompPositionsFilter* filter) const {
    CompPositionsTexts texts;
    texts.client = clientBox->text();
    texts.symbol = symbolBox->currentText();
    texts.expiry = expiryBox->text();
    texts.strike = strikeBox->text();
    texts.optionType = controls::chosen(optionTypeList);
    texts.instrumentType = controls::chosen(instrumentTypeList);
    texts.check1 = scripwiseCheck->isChecked();
    texts.check2 = orgClientCheck->isChecked();
    texts.check3 = openInterestCheck->isChecked();
    return compPositionsFilter(texts, dates::fromText(functions::gCurDate), filter);
}

// Clears the grid and the totals before reading, so a failed read leaves no figures of an earlier
// filter looking like the answer to the new one.
void ComparativePositionsWindow::showRows() {
    CompPositionsFilter filter;
    const QString problem = readFilter(&filter);
    if (!problem.isEmpty()) {
        // The box to correct is found by comparing the message: "Invalid Date" leads to the expiry
        // date, any other text to the strike price. Rewording that message means changing it here
        // too.
        msg::show(problem, QStringLiteral("Validate"), msg::Icon::Information);
        (problem == QLatin1String("Invalid Date") ? expiryBox : strikeBox)->setFocus(Qt::OtherFocusReason);
        return;
    }

    ui::GridModel* grid = positionsGrid->grid();
    grid->clearSort();
    grid->clear();
    // Set to the totals of no rows now, because the failure branch below shows totals_ without a
    // new result.
    totals_ = compPositionTotals(CompPositions());
    // The rows are made ready where they are read, with where each column's widest text is, and
    // totalled there: the window only hands them to the grid.
    ui::PreparedRows rows;
    std::array<core::Decimal, kCompTotalColumns> totals;
    // The columns and text widths are taken from the grid before the read and captured by value,
    // so the callback need not touch a widget. Rows and totals come back through references, which
    // is why they are declared outside.
    if (!runRead([&, columns = grid->columns(), widths = positionsGrid->textWidths()](db::Database& db) {
            auto read = std::make_shared<const CompPositions>(readCompPositions(db, filter));
            // Has to come before the next statement, which moves the pointer away and leaves it
            // null.
            totals = compPositionTotals(*read);
            rows = ui::prepareRows(std::make_shared<const PositionRows>(std::move(read)), columns, widths);
            return core::Outcome();
        })) {
        grid->setRowCount(kMinimumRows);
        showTotals();
        return;
    }
    // Taken over only after a successful read, together with the rows they belong to.
    totals_ = totals;
    grid->takeRows(std::move(rows));
    positionsGrid->setSortable(true);
    positionsGrid->horizontalHeader()->setSortIndicatorShown(true);
    positionsGrid->viewport()->update();
    showTotals();
}

void ComparativePositionsWindow::showTotals() {
    // From the exact figures of the rows, not the shown doubles; empty cells count 0.
    ui::GridModel* grid = totalsGrid->grid();
    for (int i = 0; i < kCompTotalColumns; ++i) {
        // A null total has no meaningful sum, so its cell is left alone instead of showing 0.
        if (totals_[static_cast<std::size_t>(i)].isNull()) continue;  // the close rate
        grid->setValue(0, kFirstFigure + i, ui::figureValue(totals_[static_cast<std::size_t>(i)]));
    }
    totalsGrid->viewport()->update();
    // Column 11 is "Index Pos"; taking the cell's text gives the box the same formatting as the
    // grid.
    indexPositionBox->setText(grid->text(0, 11));
}

// Writes the positions grid only, without the totals row. A cancelled dialog is not handled here:
// the empty name goes on to exportCodeSummary, which answers with its message.
void ComparativePositionsWindow::exportGrid() {
    const QString chosen =
        chooseFileToSave(codeSummaryDialogTitle(), outputFolder(), codeSummaryDialogFilter());
    // Everything the work needs is captured by value, with the grid's contents taken beforehand,
    // so it does not reach back into the window while running.
    runLocalAside([chosen, rows = positionsGrid->grid()->contents(),
                   folder = outputFolder()](core::Progress& progress) {
        return exportCodeSummary(chosen, *rows, folder, progress);
    });
}

// Reads the controls now and returns a function that works later from its own copies. Changing a
// filter box in between therefore does not alter a report already asked for.
ui::ReportWindow::ReportRead ComparativePositionsWindow::reportRead() {
    CompPositionsFilter filter;
    const QString problem = readFilter(&filter);
    QList<core::report::Column> columns;
    const QList<ui::GridColumn> shown = positionColumns();
    for (const ui::GridColumn& column : shown)
        columns << core::report::Column{column.caption, column.kind == ui::GridKind::Number, column.grouped};
    return [problem, filter, title = windowTitle(), columns](db::Database& db,
                                                             core::report::ReportSink& report) {
        // A bad filter is reported only when the function runs, and before anything is begun or
        // read with it.
        if (!problem.isEmpty()) throw std::runtime_error(problem.toStdString());
        // The exact decimal as text, and an empty cell for null.
        const auto figure = [](const core::Decimal& value) {
            return value.isNull() ? QString() : QString::fromStdString(value.toShortString());
        };
        report.begin(title, columns);
        // Reads afresh, so the report follows the database at that moment and not the rows or the
        // sorting on the screen.
        const CompPositions rows = readCompPositions(db, filter);
        QStringList cells;
        for (int r = 0; r < rows.size(); ++r) {
            // Five key cells and then the figures, in the order of the columns given to begin. The
            // assignment also drops the cells of the row before.
            cells = {rows.code(r), rows.symbol(r), dates::toText(rows.expiry(r)), figure(rows.strike(r)),
                     rows.optionType(r)};
            for (int f = 0; f < kCompTotalColumns; ++f) cells << figure(rows.figure(r, f));
            report.add(cells);
        }
    };
}

}  // namespace margin
