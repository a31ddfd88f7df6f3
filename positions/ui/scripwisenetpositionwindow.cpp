/*
 * Shows futures and options positions per contract and client, narrowed by the window's filter
 * controls, either in a grid or as a report. Both routes start from filter(), which copies the
 * controls into a plain value before any query runs. For the grid, the read adds each row to a
 * ScripwiseGridRows, which packs it and sums its figures on the way; fillGrid then hands that
 * object to the grid model and appends the totals row. For the report, reportRead gives the base
 * window a closure that reads the rows and builds the report. The column numbers are shared by the
 * column setup, the packed rows and the totals, so they have to change together.
 */
#include "positions/ui/scripwisenetpositionwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <cmath>
#include <deque>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "core/base/messagesink.h"
#include "core/busycursor.h"
#include "core/dates.h"
#include "core/db/query.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/gui/gridmodel.h"
#include "core/report/printing.h"
#include "core/ui/controls.h"
#include "core/ui/datebox.h"
#include "core/ui/gridview.h"
#include "core/ui/reportwindow.h"

namespace positions {

using core::Decimal;

namespace {

// The grid's column of each figure (from 0).
constexpr int kOpenPos = 5;
constexpr int kNetValue = 9;
// Column 10 between the two is the closing rate, which has no meaningful sum. That is why the
// totals loops run from kOpenPos to kMtm but take a column only if it is at most kNetValue or
// equal to kMtm.
constexpr int kMtm = 11;

QList<ui::GridColumn> positionColumns() {
    QList<ui::GridColumn> columns;
    const QStringList captions = scripwiseColumnCaptions();
    // Indexed by caption position, so a caption added to the list needs a width added here.
    const int widths[] = {18, 12, 11, 10, 11, 9, 9, 9, 9, 13, 10, 13};
    for (int c = 0; c < captions.size(); ++c) {
        ui::GridColumn column;
        column.caption = captions[c];
        // Column 3 is the strike: a number, but not one of the figures from kOpenPos on, so it is
        // neither marked red when negative nor summed.
        column.kind = c == 3 || c >= kOpenPos ? ui::GridKind::Number : ui::GridKind::Text;
        column.width = ui::characterWidth(widths[c]);
        column.negativesRed = c >= kOpenPos;
        // The client (its code and name) and the symbol widen to their widest value, as the
        // figures do.
        column.fitsValues = c <= 1;
        // The net value and the MTM are amounts: grouped and shown with two decimals, each figure
        // kept as it is (the totals sum the figures, the exports write them).
        if (c == kNetValue || c == kMtm) column.showAsAmount(-1);
        columns << column;
    }
    return columns;
}

QString figure(const Decimal& value) {
    return value.isNull() ? QString() : QString::fromStdString(value.toShortString());
}

// A figure as the totals row reads it back from its cell: the value of the cell's text. A
// coefficient of at most 15 digits comes back from the nearest double unchanged; a longer one
// goes through the text the cell shows.
Decimal shownValue(const Decimal& value) {
    constexpr Decimal::Int128 kExact = 1000000000000000;  // 10^15
    const Decimal::Int128 coefficient = value.coefficient();
    // Both bounds are exclusive: 999999999999999 (15 digits) is returned as it is, while
    // 1000000000000000 (16 digits) takes the way through the double and its text. This keeps the
    // running totals equal to what summing the cells' text would give.
    if (coefficient < kExact && coefficient > -kExact) return value;
    return Decimal::parse(ui::GridModel::formatValue(ui::GridColumn{QString(), ui::GridKind::Number},
                                                     QVariant(value.toDouble()))
                              .toStdString())
        .value_or(Decimal::null());
}

// The rows of a list query, in order.
QStringList listOf(db::Database& db, const QString& sql) {
    // Only the first column of each row is taken, so the query should select just one.
    db::Query q(db, sql);
    q.exec();
    QStringList entries;
    while (q.next()) entries << q.text(0);
    return entries;
}

}  // namespace

// The rows of the grid kept compact, each cell given when the grid asks for it: texts once per
// run of equal texts (the rows come ordered by symbol, client and expiry), figures as the doubles
// their cells hold; and the totals of the figures as the totals row reads them from the cells.
class ScripwiseGridRows final : public ui::GridRowSource {
public:
    // Packs one row and adds its figures to the totals in the same step, so no second pass over
    // the cells is needed. Rows keep the order in which they are added.
    void add(const ScripwiseRow& r) {
        Row row;
        const QString* texts[] = {&r.client, &r.symbol, &r.expiry, &r.optionType};
        for (std::size_t t = 0; t < std::size(texts); ++t) {
            std::vector<QString>& list = texts_[t];
            // Only the last stored text is compared. Clients A, A, B, A are stored as A, B, A with
            // indexes 0, 0, 1, 2; rows that come unordered are therefore still right and only cost
            // more memory.
            if (list.empty() || list.back() != *texts[t]) list.push_back(*texts[t]);
            row.texts[t] = int(list.size()) - 1;
        }
        // The order here fixes the slots of Row::figures, strike in 0 up to MTM in 7, and kFigure
        // in value() has to follow it.
        const Decimal* figures[] = {&r.strike, &r.bfQty,    &r.buyQty,    &r.saleQty,
                                    &r.netQty, &r.netValue, &r.closeRate, &r.mtm};
        // A double has no null, so NaN stands for one; value() turns it back into an empty cell.
        for (std::size_t f = 0; f < std::size(figures); ++f)
            row.figures[f] = figures[f]->isNull() ? std::nan("") : figures[f]->toDouble();
        rows_.push_back(row);
        // Slot 0 holds the strike, hence the + 1: column 5 takes slot 1 (bfQty), column 9 slot 5
        // (netValue) and column 11 slot 7 (mtm).
        for (int c = kOpenPos; c <= kMtm; ++c)
            if (c <= kNetValue || c == kMtm)
                totals_[std::size_t(c)].add(shownValue(*figures[c - kOpenPos + 1]));
    }
    const std::array<core::DecimalSum, 12>& totals() const { return totals_; }

    int rowCount() const override { return int(rows_.size()); }
    // Expects a row from 0 to rowCount() - 1; only the column is checked here.
    QVariant value(int row, int column) const override {
        // Texts: client, symbol, expiry, option type; figures: strike, then from the open position on.
        static constexpr int kText[] = {0, 1, 2, -1, 3, -1, -1, -1, -1, -1, -1, -1};
        // For each of the 12 columns exactly one of the two tables holds an index and the other
        // -1. Once the text lookup has found -1, the figure index is therefore valid. Column 4,
        // for example, is text 3 (option type), and column 3 is figure 0 (strike).
        static constexpr int kFigure[] = {-1, -1, -1, 0, -1, 1, 2, 3, 4, 5, 6, 7};
        if (column < 0 || column >= int(std::size(kText))) return {};
        const Row& r = rows_[std::size_t(row)];
        if (const int t = kText[column]; t >= 0) {
            const QString& text = texts_[std::size_t(t)][std::size_t(r.texts[t])];
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        const double figure = r.figures[kFigure[column]];
        return std::isnan(figure) ? QVariant() : QVariant(figure);
    }

private:
    // The texts are indexes into the list of the same position in texts_, so a row has a fixed
    // size however long its names are.
    struct Row {
        int texts[4];
        double figures[8];
    };
    std::vector<QString> texts_[4];
    // A deque grows without moving the rows it already holds, which matters when a read brings
    // very many of them.
    std::deque<Row> rows_;
    // Indexed by grid column, so slots 0 to 4 and 10 are there but never added to.
    std::array<core::DecimalSum, 12> totals_;
};

ScripwiseNetPositionWindow::ScripwiseNetPositionWindow(db::Database& db, QWidget* parent)
    : ReportWindow(db, QStringLiteral("Scripwise Net Position"), parent) {
    // A lookup by object name has to use this name, not the class name.
    setObjectName(QStringLiteral("ScripwiseNetPos"));
    symbolList = controls::fixedList(QStringLiteral("Combo1"), {});
    symbolList->setEditable(true);
    // A typed symbol is used as the filter but does not become an entry of the list when Enter is
    // pressed.
    symbolList->setInsertPolicy(QComboBox::NoInsert);
    clientBox = controls::clientCodeBox(QStringLiteral("Text1"));
    expiryBox = controls::textBox(QStringLiteral("Text2"), 10);
    instrumentTypeList =
        controls::fixedList(QStringLiteral("Combo2"), {"FUTIDX", "FUTSTK", "OPTIDX", "OPTSTK", "ALL"});
    optionTypeList = controls::fixedList(QStringLiteral("Combo3"), {"CA", "PA", "CE", "PE", "FX", "ALL"});
    strikeBox = controls::textBox(QStringLiteral("Text3"));
    groupList = controls::fixedList(QStringLiteral("Combo4"), {});
    branchList = controls::fixedList(QStringLiteral("Combo5"), {});
    ctclIdBox = controls::textBox(QStringLiteral("Text4"), 25);
    positionFrame = controls::groupBox(QStringLiteral("Frame1"), QStringLiteral("Position"));
    outstandingOption = controls::radio(QStringLiteral("Option1"), QStringLiteral("Outstanding"));
    completeOption = controls::radio(QStringLiteral("Option2"), QStringLiteral("Complete"));
    allOption = controls::radio(QStringLiteral("Option3"), QStringLiteral("All"), true);
    // Adding the radio buttons to this layout makes them children of the frame, and Qt keeps radio
    // buttons of one parent mutually exclusive.
    auto* frame = new QHBoxLayout(positionFrame);
    frame->addWidget(outstandingOption);
    frame->addWidget(completeOption);
    frame->addWidget(allOption);
    ignoreBfCheck = controls::checkBox(QStringLiteral("Check2"), QStringLiteral("Ignore BF"));
    symbolSummaryCheck = controls::checkBox(QStringLiteral("Check3"), QStringLiteral("Symbol wise summary"));
    reportCheck = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Report"));

    addRow(QStringLiteral("Symbol"), symbolList);
    addBeside(QStringLiteral("Client"), clientBox);
    addBeside(QStringLiteral("Expiry Date"), expiryBox);
    addRow(QStringLiteral("Ins Type"), instrumentTypeList);
    addBeside(QStringLiteral("Opt Type"), optionTypeList);
    addBeside(QStringLiteral("Strikeprice"), strikeBox);
    addRow(QStringLiteral("Group"), groupList);
    addBeside(QStringLiteral("Branch"), branchList);
    addBeside(QStringLiteral("CTCL ID"), ctclIdBox);
    addRow(QString(), positionFrame);
    addBeside(QString(), ignoreBfCheck);
    addBeside(QString(), symbolSummaryCheck);
    addRow(QString(), reportCheck);

    positionGrid = controls::gridView(QStringLiteral("Grid1"));
    positionGrid->grid()->setColumns(positionColumns());
    positionGrid->grid()->setRowCount(core::report::gridRowCount(0));
    positionGrid->setFitsFigures(true);
    addWide(positionGrid);
    showButton = addButton(QStringLiteral("Command1"), QStringLiteral("Show(F8)"));
    exitButton = addButton(QStringLiteral("Command2"), QStringLiteral("Exit(Esc)"));
    selectAllOnFocus({expiryBox});
    onLeave(expiryBox, [this] { checkExpiry(); });

    connect(showButton, &QPushButton::clicked, this, [this] { showPositions(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { exitWindow(); });
    fillChoices();
}

void ScripwiseNetPositionWindow::fillChoices() {
    controls::choose(optionTypeList, QStringLiteral("ALL"));
    // A list whose read failed stays empty, and those after it too.
    QStringList symbols;
    QStringList groups;
    QStringList branches;
    // The three reads fill local lists, and the controls are filled afterwards whatever the
    // outcome, so "ALL" can still be chosen after a failed read.
    runRead([&](db::Database& db) {
        symbols = listOf(db, QStringLiteral("SELECT DISTINCT SYMBOL FROM sysadm.contracts"
                                            " WHERE SYMBOL IS NOT NULL ORDER BY SYMBOL"));
        groups = listOf(db, QStringLiteral("SELECT DISTINCT GROUPCLIENT FROM sysadm.partymst"
                                           " WHERE GROUPCLIENT IS NOT NULL ORDER BY 1"));
        // Parties without a branch are listed under 'HO'; DISTINCT merges them with those that
        // carry 'HO' themselves.
        branches = listOf(db, QStringLiteral("SELECT DISTINCT COALESCE(BRANCHIND, 'HO')"
                                             " FROM sysadm.partymst ORDER BY 1"));
        return core::Outcome();
    });
    symbolList->addItems(symbols);
    groupList->addItems(groups);
    branchList->addItems(branches);
    // A combo box makes its first item current when items are added to an empty list. Without this
    // reset and the empty edit text, the window would start narrowed to the first symbol.
    symbolList->setCurrentIndex(-1);
    symbolList->setEditText(QString());
    // Added after the sorted names, so it stands last and has to be chosen explicitly.
    groupList->addItem(QStringLiteral("ALL"));
    controls::choose(groupList, QStringLiteral("ALL"));
    branchList->addItem(QStringLiteral("ALL"));
    controls::choose(branchList, QStringLiteral("ALL"));
    controls::choose(instrumentTypeList, QStringLiteral("ALL"));
}

ScripwiseFilter ScripwiseNetPositionWindow::filter() const {
    // Supplies the values that no control holds; the assignments below replace the rest.
    ScripwiseFilter f = ScripwiseFilter::fromGlobals();
    f.symbol = symbolList->currentText();
    f.client = clientBox->text();
    f.expiry = dates::fromText(expiryBox->text());
    f.instrumentType = controls::chosen(instrumentTypeList);
    f.optionType = controls::chosen(optionTypeList);
    // An empty box leaves the strike as fromGlobals() set it, so that no typed strike is not taken
    // for a strike of zero.
    if (!strikeBox->text().isEmpty()) f.strike = leadingNumber(strikeBox->text());
    f.group = controls::chosen(groupList);
    f.branch = controls::chosen(branchList);
    f.ctclId = ctclIdBox->text();
    f.position = outstandingOption->isChecked() ? PositionChoice::Outstanding
                 : completeOption->isChecked()  ? PositionChoice::Complete
                                                : PositionChoice::All;
    f.ignoreBf = ignoreBfCheck->isChecked();
    f.symbolSummary = symbolSummaryCheck->isChecked();
    return f;
}

// Checks the expiry first, then either opens the report and returns without filling the grid, or
// reads the rows and fills it.
void ScripwiseNetPositionWindow::showPositions() {
    // An expiry that is no date would narrow to nothing: it is refused as on leaving the box.
    QString expiry = expiryBox->text();
    if (!functions::CheckDateString(expiry)) {
        msg::show(QStringLiteral("Invalid Date"), QStringLiteral("Validate"), msg::Icon::Information);
        expiryBox->setFocus();
        return;
    }
    // Has to come before filter() and viewReport(), since both take the expiry from the box's
    // text.
    expiryBox->setText(expiry);
    if (reportCheck->isChecked()) {
        viewReport();
        return;
    }
    const ScripwiseFilter f = filter();
    // Filled through this pointer, then passed on as a pointer to const, so the rows no longer
    // change through it once the grid has them.
    auto gridRows = std::make_shared<ScripwiseGridRows>();
    if (!runRead([&](db::Database& db) {
            if (f.symbolSummary)
                for (const ScripwiseRow& r : readScripwiseNetPosition(db, f)) gridRows->add(r);
            else  // the many rows of every client go straight into the grid's compact rows
                readScripwisePositions(db, f, [&](const ScripwiseRow& r) { gridRows->add(r); });
            return core::Outcome();
        })) {
        // Rows read before the failure are dropped with gridRows, and the result of an earlier
        // Show is removed too, so neither can be mistaken for the answer to the present filter.
        clearGrid();
        return;
    }
    fillGrid(std::move(gridRows));
}

void ScripwiseNetPositionWindow::clearGrid() {
    positionGrid->grid()->clearSort();
    positionGrid->grid()->clear();
    positionGrid->grid()->setRowCount(core::report::gridRowCount(0));
}

ui::ReportWindow::ReportRead ScripwiseNetPositionWindow::reportRead() {
    // The filter is captured by value when the closure is made, so running it later does not touch
    // the controls and does not pick up edits made since.
    return [f = filter()](db::Database& db, core::report::ReportSink& report) {
        core::report::handOver(scripwiseNetPositionReport(readScripwiseNetPosition(db, f), f), report);
    };
}

// The title passed in is ignored; the caption is the same for every report of this window.
QString ScripwiseNetPositionWindow::viewerCaption(const QString&) const {
    return scripwiseViewerCaption();
}

void ScripwiseNetPositionWindow::fillGrid(std::shared_ptr<const ScripwiseGridRows> rows) {
    const core::BusyCursor busy;
    ui::GridModel* grid = positionGrid->grid();
    grid->clearSort();
    grid->clear();
    // The count and a copy of the sums are taken before the rows are moved into the grid, because
    // the pointer is empty after that.
    const int count = rows->rowCount();
    const Totals sums = rows->totals();
    grid->takeRows(std::move(rows));
    // The rows, then empty rows up to the tenth and at least one empty row.
    grid->setRowCount(core::report::gridRowCount(count));
    // Comes after the row count is set, so the totals row lands below the blank rows and is not
    // counted among them.
    appendTotals(sums);
    // A header click sorts by that column, ascending first.
    positionGrid->setSortable(true);
    positionGrid->horizontalHeader()->setSortIndicatorShown(true);
    positionGrid->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    positionGrid->viewport()->update();
}

// Sums the text of the cells rather than the packed rows. Cells whose text does not parse as a
// number are skipped, which leaves out blank ones. It must run while no totals row is present:
// with a total of 100 already in the grid, the new row would show 200.
void ScripwiseNetPositionWindow::showTotals() {
    ui::GridModel* grid = positionGrid->grid();
    Totals sums;
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = kOpenPos; c <= kMtm; ++c)
            if (c <= kNetValue || c == kMtm)
                if (const auto value = Decimal::parse(grid->plainText(r, c).toStdString()))
                    sums[c].add(*value);
    appendTotals(sums);
}

void ScripwiseNetPositionWindow::appendTotals(const Totals& sums) {
    ui::GridModel* grid = positionGrid->grid();
    const int totalsRow = grid->appendRow();
    // The descriptive columns and the closing rate stay blank in this row. A sum that received no
    // value falls back to zero.
    for (int c = kOpenPos; c <= kMtm; ++c)
        if (c <= kNetValue || c == kMtm) grid->setText(totalsRow, c, figure(sums[c].valueOr(Decimal(0))));
    for (int c = 0; c < grid->columnCount(); ++c) grid->setBold(totalsRow, c, true);
}

// Runs when the focus leaves the expiry box; showPositions makes its own check and does not rely
// on this one having run.
void ScripwiseNetPositionWindow::checkExpiry() {
    ui::checkDate(expiryBox);
}

}  // namespace positions
