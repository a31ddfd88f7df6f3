/*
 * Reads the client positions that match the filter boxes and shows them in one grid, with a
 * one-row totals grid below. Command1_Click turns the boxes into a filter, reads the rows into
 * rows_ and gives the grid a row source that shares them. ShowGridTotal then adds up the same
 * rows_, so grid and totals come from one read. The column positions set by compPositionsHeaders
 * tie together the column formats, the cell lookup and the index position box.
 */
#include "margin/ui/comppositions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "core/appsettings.h"
#include "core/base/messagesink.h"
#include "core/busycursor.h"
#include "core/dates.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "core/ui/reportwindow.h"
#include "margin/ui/codesummaryexport.h"
#include "margin/ui/datecheck.h"

namespace margin {

namespace {

// With 0 to 14 data rows the grid has 15 rows; from 15 on it has one more than the data, so 15
// rows give 16 and 40 give 41.
constexpr int kMinimumRows = 15;
// Maps grid columns to figures: column 5 is figure 0, column 8 is figure 3 and column 14 is figure
// 9. Moving a column in front of the figures means changing this and the cases of
// PositionRows::value.
constexpr int kFirstFigure = 5;  // "BF Position"

// A null figure becomes an empty cell, which keeps it apart from a real zero. The double is for
// display; sums are made from the Decimal values.
QVariant number(const core::Decimal& value) {
    return value.isNull() ? QVariant() : QVariant(value.toDouble());
}

QVariant text(const QString& value) {
    return value.isEmpty() ? QVariant() : QVariant(value);
}

// Serves both grids, so each total has the same format as the figures above it. The formats go by
// column index, which has to be kept in step with compPositionsHeaders.
QList<ui::GridColumn> gridColumns() {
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
            // Quantities as they are; the rate, the amounts and the percentage with two decimals.
            column.decimals = (c == 8 || c == 9 || c == 10 || c == 14) ? 2 : -1;
            column.negativesRed = true;
            // Column 6, "IntraDay Position", has the longest caption of the figures and gets the
            // extra width.
            column.width = ui::characterWidth(c == 6 ? 16 : 13);
        } else {
            column.width = ui::characterWidth(c == 0 ? 12 : 10);
        }
        columns << column;
    }
    return columns;
}

// The grid's cells read from the rows where they are, as the grid shows them: the report's rows,
// then empty rows, one at least and 15 rows in all at least.
class PositionRows final : public ui::GridRowSource {
public:
    // Takes a share in the rows instead of copying them. The pointer must not be null, because
    // rowCount and value use it without a test.
    explicit PositionRows(std::shared_ptr<const CompPositions> rows) : rows_(std::move(rows)) {}

    int rowCount() const override { return std::max(kMinimumRows, rows_->size() + 1); }
    QVariant value(int row, int column) const override {
        // Rows past the data are the empty ones rowCount adds. Without this return they would
        // index beyond the end of the positions.
        if (row >= rows_->size()) return {};
        switch (column) {
            case 0:
                return text(rows_->code(row));
            case 1:
                return text(rows_->symbol(row));
            case 2: {
                const QDate expiry = rows_->expiry(row);
                // An expiry that is not a valid date is shown as an empty cell.
                return expiry.isValid() ? QVariant(expiry) : QVariant();
            }
            case 3:
                return number(rows_->strike(row));
            case 4:
                return text(rows_->optionType(row));
            default:
                // The upper bound keeps a column without a figure from reaching figure(); such a
                // column is empty.
                return column > 4 && column < kFirstFigure + kCompTotalColumns
                           ? number(rows_->figure(row, column - kFirstFigure))
                           : QVariant();
        }
    }

private:
    // Keeps the rows alive for as long as the grid holds this source, even after Command1_Click
    // has reset the window's own pointer. Both pointers are to const, so neither side can change
    // what the other sees.
    const std::shared_ptr<const CompPositions> rows_;
};

}  // namespace

// The order is part of the code's logic: gridColumns, PositionRows::value and ShowGridTotal
// address these columns by number. "Index Pos" has to stay at index 11, where ShowGridTotal reads
// it.
QStringList compPositionsHeaders() {
    return {"Code",        "Symbol",      "Expiry Date",       "Stirkprice",
            "Option Type", "BF Position", "IntraDay Position", "Net Qty",
            "CLOSE RATE",  "VALUE",       "Exposure",          "Index Pos",
            "Contracts",   "Open Int",    "Net_Qty %"};
}

Comp_Positions::Comp_Positions(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Comparative Positions"), parent) {
    setObjectName(QStringLiteral("Comp_Positions"));
    Text1 = controls::textBox(QStringLiteral("Text1"), 15);
    addRow(QStringLiteral("Client Code"), Text1);
    Combo1 = new QComboBox;
    Combo1->setObjectName(QStringLiteral("Combo1"));
    // Has to come before the upperCase call below, because lineEdit() gives null for a combo box
    // that is not editable.
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setMinimumWidth(ui::characterWidth(14));
    addBeside(QStringLiteral("Symbol"), Combo1);
    Text2 = controls::textBox(QStringLiteral("Text2"), 10);
    addBeside(QStringLiteral("Expiry Date"), Text2);
    Text3 = controls::textBox(QStringLiteral("Text3"), 12);
    addBeside(QStringLiteral("Strikeprice"), Text3);
    Combo2 = controls::fixedList(QStringLiteral("Combo2"), {"CA", "PA", "CE", "PE", "ALL"});
    addRow(QStringLiteral("Option Type"), Combo2);
    Combo3 = controls::fixedList(QStringLiteral("Combo3"), {"FUTIDX", "FUTSTK", "OPTIDX", "OPTSTK", "ALL"});
    addBeside(QStringLiteral("Ins Type"), Combo3);
    Check1 = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Scripwise Summarized"));
    addBeside(QString(), Check1);
    Check2 = controls::checkBox(QStringLiteral("Check2"), QStringLiteral("Include OrgClientId"));
    addBeside(QString(), Check2);
    Check3 = controls::checkBox(QStringLiteral("Check3"), QStringLiteral("Symbol Summary - Open Int"));
    addRow(QString(), Check3);

    Grid1 = controls::gridView(QStringLiteral("Grid1"));
    Grid1->grid()->setColumns(gridColumns());
    Grid1->grid()->setRowCount(kMinimumRows);
    Grid1->horizontalHeader()->setMinimumHeight(25);
    addWide(Grid1);
    Grid2 = controls::gridView(QStringLiteral("Grid2"));
    Grid2->grid()->setColumns(gridColumns());
    Grid2->setSortable(false);
    Grid2->horizontalHeader()->hide();
    // The totals grid has no visible header to drag, so it takes its column layout from Grid1 to
    // keep each total under its column.
    Grid2->followColumnsOf(Grid1);
    addWide(Grid2);
    Text4 = controls::textBox(QStringLiteral("Text4"));
    Text4->setReadOnly(true);
    Text4->setAlignment(Qt::AlignRight);
    addRow(QStringLiteral("Index Position"), Text4);

    Command1 = addButton(QStringLiteral("Command1"), QStringLiteral("Show(F8)"));
    Picture1 = new QToolButton;
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setToolTip(QStringLiteral("Export to Excel"));
    Picture1->setText(QStringLiteral("Export to Excel"));
    Picture1->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    Picture1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addAfter(Picture1);
    Command2 = addButton(QStringLiteral("Command2"), QStringLiteral("Exit(Esc)"));
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Picture1, &QToolButton::clicked, this, [this] { Picture1_Click(); });

    // F8 anywhere in the window; every typed letter a capital; Enter moves on; Esc exits.
    auto* f8 = new QShortcut(QKeySequence(Qt::Key_F8), this);
    f8->setContext(Qt::WindowShortcut);
    connect(f8, &QShortcut::activated, this, [this] { Command1_Click(); });
    upperCase({Text1, Combo1->lineEdit(), Text2, Text3});
    enterMovesOn({Text1, Combo1, Text2, Text3, Combo2, Combo3, Check1, Check2, Check3});
    setEscapeButton(Command2);
    checkDateOnLeaving(Text2);

    // Runs after the widgets exist, since it sets both lists and fills the totals grid.
    Form_Load();
    resize(1200, 650);
}

void Comp_Positions::Form_Load() {
    controls::choose(Combo3, QStringLiteral("ALL"));
    controls::choose(Combo2, QStringLiteral("ALL"));
    Grid2->grid()->setRowCount(1);
    Grid2->verticalHeader()->setDefaultSectionSize(25);
    // Room for exactly one row: the 25 pixel section, the frame at top and bottom and 2 pixels
    // more. A frame of 1 pixel gives 29.
    Grid2->setFixedHeight(25 + 2 * Grid2->frameWidth() + 2);
    // Written once: ShowGridTotal fills cells from column 5 on, so this caption stays through
    // later runs.
    Grid2->grid()->setValue(0, 0, QStringLiteral("TOTALS"));
}

QString Comp_Positions::outputFolder() const {
    return outputFolder_.isEmpty() ? core::AppSettings().outputFolder() : outputFolder_;
}

void Comp_Positions::Command1_Click() {
    CompPositionsTexts texts;
    texts.client = Text1->text();
    texts.symbol = Combo1->currentText();
    texts.expiry = Text2->text();
    texts.strike = Text3->text();
    texts.optionType = controls::chosen(Combo2);
    texts.instrumentType = controls::chosen(Combo3);
    texts.check1 = Check1->isChecked();
    texts.check2 = Check2->isChecked();
    texts.check3 = Check3->isChecked();
    CompPositionsFilter filter;
    // Checked before the grid is touched, so a refused filter leaves the rows and totals of the
    // last run on screen.
    const QString problem = compPositionsFilter(texts, dates::fromText(functions::gCurDate), &filter);
    if (!problem.isEmpty()) {
        msg::show(problem, QStringLiteral("Validate"), msg::Icon::Information);
        (problem == QLatin1String("Invalid Date") ? Text2 : Text3)->setFocus(Qt::OtherFocusReason);
        return;
    }

    ui::GridModel* grid = Grid1->grid();
    // The old sort and rows go before the read starts, so a failed read cannot leave earlier
    // positions looking like the answer to the new filter.
    grid->clearSort();
    grid->clear();
    rows_.reset();
    try {
        const core::BusyCursor busy;
        rows_ = std::make_shared<const CompPositions>(readCompPositions(database(), filter));
    } catch (const std::exception& error) {
        // With no rows held, ShowGridTotal adds up an empty set, and the totals match the emptied
        // grid. The busy cursor has already ended here, as it belongs to the try block.
        rows_.reset();
        grid->setRowCount(kMinimumRows);
        ShowGridTotal();
        functions::ShowError(error);
        return;
    }
    // The source and rows_ point to the same positions, so no cell is copied into the grid.
    grid->takeRows(std::make_shared<const PositionRows>(rows_));
    Grid1->setSortable(true);
    Grid1->horizontalHeader()->setSortIndicatorShown(true);
    Grid1->viewport()->update();
    ShowGridTotal();
}

void Comp_Positions::ShowGridTotal() {
    // From the exact figures of the rows, not the shown doubles; empty cells count 0.
    const CompPositions none;
    // Before the first successful run, or after a failed one, the empty set stands in for the
    // missing rows.
    const auto totals = compPositionTotals(rows_ ? *rows_ : none);
    ui::GridModel* grid = Grid2->grid();
    for (int i = 0; i < kCompTotalColumns; ++i) {
        if (totals[static_cast<std::size_t>(i)].isNull()) continue;  // the close rate
        grid->setValue(0, kFirstFigure + i, number(totals[static_cast<std::size_t>(i)]));
    }
    Grid2->viewport()->update();
    // Column 11 is total 6, "Index Pos". Taking the cell's text gives the box the grid's own
    // number format, so it has to follow the loop that fills the cell.
    Text4->setText(grid->text(0, 11));
}

void Comp_Positions::Picture1_Click() {
    exportCodeSummary(chooseFileToSave(codeSummaryDialogTitle(), outputFolder(), codeSummaryDialogFilter()),
                      *Grid1->grid(), outputFolder());
}

void Comp_Positions::Command2_Click() {
    close();
}

}  // namespace margin
