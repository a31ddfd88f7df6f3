/*
 * Shows one client's positions per contract beside the client's margins per symbol. load drives
 * the window: it sets the captions, reads the positions through the read that reportRead makes,
 * then the margins, fills or blanks each grid, and lets showTotals append the totals rows last.
 * The window keeps no figures beside the grids, so totals, export and margin clicks all work from
 * the grid contents. The order of the position columns is shared by the column setup, reportRead
 * and PositionColumn, and has to change in all three together.
 */
#include "monitor/ui/clientdetailwindow.h"

#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "core/base/decimalvariant.h"
#include "core/base/messagesink.h"
#include "core/clock.h"
#include "core/functions.h"
#include "core/gui/gridexport.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "monitor/clientdetail.h"

namespace monitor {

namespace {

// The minimum width and the kind of one grid column. Only the Number kind gets red negatives here:
// an Integer column such as Net Qty keeps the grid's default for them.
ui::GridColumn column(const char* caption, int characters, ui::GridKind kind = ui::GridKind::Text) {
    ui::GridColumn c;
    c.caption = QString::fromLatin1(caption);
    // Wide enough for its characters and for its caption.
    c.width =
        std::max(ui::characterWidth(characters), QFontMetrics(QFont()).horizontalAdvance(c.caption) + 16);
    c.kind = kind;
    if (kind == ui::GridKind::Number) c.negativesRed = true;
    return c;
}

// An amount column: the figure as it is (its exact text is what the export writes), digits
// grouped, negatives in red.
ui::GridColumn amount(const char* caption, int characters) {
    return column(caption, characters, ui::GridKind::Number).showAsAmount(-1);
}

// Both fillMargins and the position read turn decimals into cell text through this one function,
// and showTotals turns the cells back with decimalOf, so the text has to stay readable as a
// number.
QString figure(const core::Decimal& value) {
    return core::decimalText(value);
}

// Position grid columns.
enum PositionColumn {
    // The values are grid column indexes counted from 0, so BfQty is 4 and Mtm is 10. showTotals
    // reads and writes by these names while the rows are filled by position; a column put in on
    // one side alone would make it sum the wrong figures.
    Symbol,
    Expiry,
    Strike,
    OptionType,
    BfQty,
    BuyQty,
    SaleQty,
    NetQty,
    NetValue,
    ClosRate,
    Mtm
};

// The position rows as they are handed over.
class PositionCells final : public core::report::ReportSink {
public:
    // One list of cell texts per position, in grid column order. begin empties it, so a sink used
    // for a second read does not keep the rows of the first.
    std::vector<QStringList> rows;
    void begin(const QString&, const QList<core::report::Column>&) override { rows.clear(); }
    void add(const QStringList& cells, core::report::RowKind) override { rows.push_back(cells); }
};

}  // namespace

ClientDetailWindow::ClientDetailWindow(db::Database& db, const QString& clientCode, QWidget* parent)
    : ReportWindow(db, QStringLiteral("Client Position & Margin Detail"), parent), client(clientCode) {
    setObjectName(QStringLiteral("ClientDetail"));
    positionCaption = controls::label(QStringLiteral("Label4"), QString());
    positionGrid = controls::gridView(QStringLiteral("Grid2"));
    openOnlyCheck = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Open Position Only"));
    exportButton = controls::button(QStringLiteral("Command7"), QStringLiteral("Export Position"));
    marginCaption = controls::label(QStringLiteral("Label8"), QString());
    marginGrid = controls::gridView(QStringLiteral("Grid3"));
    // The positions and the symbol-wise margins side by side, each as tall as the window, the
    // margins as wide as their columns and the positions taking the rest (the user may move the
    // split): at 1366 x 768 both show many rows and every column whole.
    auto* positions = new QWidget;
    auto* positionsLayout = new QVBoxLayout(positions);
    positionsLayout->setContentsMargins(0, 0, 0, 0);
    positionsLayout->addWidget(positionCaption);
    positionsLayout->addWidget(positionGrid, 1);
    auto* positionButtons = new QHBoxLayout;
    positionButtons->addWidget(openOnlyCheck);
    positionButtons->addStretch();
    positionButtons->addWidget(exportButton);
    positionsLayout->addLayout(positionButtons);
    auto* margins = new QWidget;
    auto* marginsLayout = new QVBoxLayout(margins);
    marginsLayout->setContentsMargins(0, 0, 0, 0);
    marginsLayout->addWidget(marginCaption);
    marginsLayout->addWidget(marginGrid, 1);
    auto* split = new QSplitter(Qt::Horizontal);
    split->setObjectName(QStringLiteral("detailSplit"));
    split->addWidget(positions);
    split->addWidget(margins);
    // Neither side can be dragged down to nothing, so both grids stay in sight wherever the user
    // puts the split.
    split->setChildrenCollapsible(false);
    // Extra width goes to the positions (factor 1) and none to the margins (factor 0), which rely
    // on the minimum width set by fitMargins.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    addWide(split);

    using K = ui::GridKind;
    positionGrid->grid()->setColumns(
        {column("Symbol", 12), column("Expiry Date", 10), column("Strike Price", 7, K::Number),
         column("Option Type", 6), column("BF Qty", 7, K::Integer), column("Buy Qty", 7, K::Integer),
         column("Sale Qty", 7, K::Integer), column("Net Qty", 7, K::Integer), amount("Net Value", 10),
         column("Clos. Rate", 10, K::Number), amount("MTM", 10)});
    marginGrid->grid()->setColumns(
        {column("Symbol", 12), amount("SPAN", 10), amount("Exposure/MTM", 10), amount("Total", 10)});
    for (ui::GridView* grid : {positionGrid, marginGrid}) {
        grid->horizontalHeader()->setMinimumHeight(20);
        grid->setFitsFigures(true);
    }
    // The margins stay as wide as their columns, which widen to their widest figure.
    const auto fitMargins = [this] {
        // Frame on both sides, room for the vertical scroll bar, then the columns. With a frame of
        // 1, a scroll bar of 17 and four columns of 100 the minimum is 2 + 17 + 400 = 419. The
        // scroll bar is counted even when it is hidden, so its appearing does not cover a column.
        int width = 2 * marginGrid->frameWidth() + marginGrid->verticalScrollBar()->sizeHint().width();
        for (int c = 0; c < marginGrid->grid()->columnCount(); ++c) width += marginGrid->columnWidth(c);
        marginGrid->setMinimumWidth(width);
    };
    // Run once by hand, because the signal connected next reports only later changes of width.
    fitMargins();
    connect(marginGrid, &ui::GridView::columnWidthChanged, this, fitMargins);

    // Opened modally: Esc or the Close button gives the desk back.
    exitButton = addButton(QStringLiteral("closeButton"), QStringLiteral("Close (Esc)"));
    connect(exitButton, &QPushButton::clicked, this, [this] { exitWindow(); });
    setEscapeButton(exitButton);

    // clicked comes from the user alone; setting the tick from code does not reload the grids.
    connect(openOnlyCheck, &QCheckBox::clicked, this, [this] { load(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportPosition(); });
    // The grid hands over row and then column, marginRowClicked takes column and then row, hence
    // the swap.
    connect(marginGrid, &ui::GridView::cellClicked, this,
            [this](int row, int c) { marginRowClicked(c, row); });
    setWindowState(Qt::WindowMaximized);
}

// Rebuilds both grids from nothing. The two reads are independent: when one fails its grid goes
// blank and the other is still read and filled. Both grids are emptied before the first read, so
// figures of an earlier load never stand beside new ones.
void ClientDetailWindow::load() {
    positionGrid->grid()->clear();
    positionGrid->grid()->setRowCount(8);
    marginGrid->grid()->clear();
    marginGrid->grid()->setRowCount(8);
    // Has to be set before the positions are read, since reportRead takes this text as the title
    // of the report.
    positionCaption->setText(QStringLiteral(" Client Position: ") + client);
    marginCaption->setText(QStringLiteral("Client's Symbol Wise Margin: ") + client);
    // A failing query is one message; its grid stays blank with its totals.
    const auto blank = [](ui::GridView* view) {
        view->grid()->clear();
        view->grid()->setRowCount(8);
    };
    PositionCells positions;
    // The rows go into the local sink and not straight into the grid, so a read that fails part
    // way leaves no half-filled grid behind.
    if (runReadOf([this] { return reportRead(); },
                  [&](db::Database& db, const ReportRead& readPositions) {
                      readPositions(db, positions);
                      return core::Outcome();
                  }))
        fillPositions(positions.rows);
    else
        blank(positionGrid);
    QList<SymbolMarginRow> margins;
    // The client code is copied into the read, which therefore does not reach back to the window's
    // own field.
    if (runRead([&, code = client](db::Database& db) {
            margins = readSymbolMargins(db, code);
            return core::Outcome();
        }))
        fillMargins(margins);
    else
        blank(marginGrid);
    // Runs after success and failure alike and once per load. A second call without a refill would
    // count the first totals row of the positions as one more position.
    showTotals();
}

// Takes the title, the columns and the parameters out of the widgets now and hands back a function
// that holds them by value. That function uses only its database and its sink, so a later click on
// the tick box does not alter a read already made.
ui::ReportWindow::ReportRead ClientDetailWindow::reportRead() {
    QList<core::report::Column> columns;
    const QList<ui::GridColumn> shown = positionGrid->grid()->columns();
    // Number and Integer columns are both passed on as numeric, whatever their look in the grid.
    for (const ui::GridColumn& c : shown)
        columns << core::report::Column{
            c.caption, c.kind == ui::GridKind::Number || c.kind == ui::GridKind::Integer, c.grouped};
    return [title = positionCaption->text(), columns,
            params = ClientPositionParams::fromGlobals(client, openOnlyCheck->isChecked())](
               db::Database& db, core::report::ReportSink& report) {
        report.begin(title, columns);
        const QList<ClientPositionRow> rows = readClientPositions(db, params);
        // Eleven cells in the order of the grid's columns; fillPositions puts them into the grid
        // by their place in this list.
        for (const ClientPositionRow& p : rows)
            report.add({p.symbol, p.expiry, figure(p.strike), p.optionType, figure(p.bfQty), figure(p.buyQty),
                        figure(p.saleQty), figure(p.netQty), figure(p.netValue), figure(p.closRate),
                        figure(p.mtm)});
    };
}

void ClientDetailWindow::fillPositions(const std::vector<QStringList>& rows) {
    ui::GridModel* grid = positionGrid->grid();
    grid->setRowCount(positionGridRows(static_cast<int>(rows.size())) - 1);  // the totals row comes last
    for (int r = 0; r < int(rows.size()); ++r) {
        const QStringList& cells = rows[std::size_t(r)];
        for (int c = 0; c < cells.size(); ++c) grid->setText(r, c, cells[c]);
    }
}

void ClientDetailWindow::fillMargins(const QList<SymbolMarginRow>& rows) {
    ui::GridModel* grid = marginGrid->grid();
    // One row fewer than marginGridRows gives, because showTotals appends the totals row itself.
    grid->setRowCount(marginGridRows(static_cast<int>(rows.size())) - 1);
    for (int r = 0; r < rows.size(); ++r) {
        grid->setText(r, 0, rows[r].symbol);
        grid->setText(r, 1, figure(rows[r].span));
        grid->setText(r, 2, figure(rows[r].exposure));
        grid->setText(r, 3, figure(rows[r].total));
    }
}

// Reads the figures back from the cells, sums them and appends one row to each grid. Net
// quantities of 75 and -25 with a blank row between them give 50. After a failed read the eight
// blank rows are summed the same way and the totals become the ninth row.
void ClientDetailWindow::showTotals() {
    // Sums of what the grids hold: an empty cell counts 0, the margin rows only with a symbol.
    ui::GridModel* positions = positionGrid->grid();
    // Only the six summed figures are filled in; symbol, expiry, strike and closing rate have no
    // total and are left at their defaults.
    QList<ClientPositionRow> shown;
    for (int r = 0; r < positions->rowCount(); ++r) {
        ClientPositionRow row;
        row.bfQty = core::decimalOf(positions->value(r, BfQty));
        row.buyQty = core::decimalOf(positions->value(r, BuyQty));
        row.saleQty = core::decimalOf(positions->value(r, SaleQty));
        row.netQty = core::decimalOf(positions->value(r, NetQty));
        row.netValue = core::decimalOf(positions->value(r, NetValue));
        row.mtm = core::decimalOf(positions->value(r, Mtm));
        shown << row;
    }
    const PositionTotals pt = positionTotals(shown);
    // Appended only after the loop has read the rows, so the totals row is not part of its own
    // sum.
    const int last = positions->appendRow();
    positions->setText(last, BfQty, figure(pt.bfQty));
    positions->setText(last, BuyQty, figure(pt.buyQty));
    positions->setText(last, SaleQty, figure(pt.saleQty));
    positions->setText(last, NetQty, figure(pt.netQty));
    positions->setText(last, NetValue, figure(pt.netValue));
    positions->setText(last, Mtm, figure(pt.mtm));

    ui::GridModel* margins = marginGrid->grid();
    QList<SymbolMarginRow> rows;
    // The Total column is not read back: marginTotals receives the symbol, span and exposure, with
    // null in the place of the total.
    for (int r = 0; r < margins->rowCount(); ++r)
        rows << SymbolMarginRow{margins->text(r, 0), core::decimalOf(margins->value(r, 1)),
                                core::decimalOf(margins->value(r, 2)), core::Decimal::null()};
    const MarginTotals mt = marginTotals(rows);
    // The symbol cell of this row stays empty, which is how marginRowClicked tells it from a
    // margin row.
    const int total = margins->appendRow();
    margins->setText(total, 1, figure(mt.span));
    margins->setText(total, 2, figure(mt.exposure));
    margins->setText(total, 3, figure(mt.total));
}

void ClientDetailWindow::exportPosition() {
    const QString path = QDir(outputFolder()).filePath(QStringLiteral("Position.xlsx"));
    // The grid's contents are asked for before the job starts, so the job touches no widget. By
    // then the totals row is in the grid and goes into the file with the positions.
    runLocalAside([&, rows = positionGrid->grid()->contents()](core::Progress& progress) {
        gridexport::exportXlsx(*rows, path, QStringLiteral("Position File"), progress);
        core::Outcome written;
        written.changed = true;
        written.addMessage(
            QStringLiteral("Client Net Position Exported to ") + QDir::toNativeSeparators(path),
            QStringLiteral("Message"), msg::Icon::Information);
        return written;
    });
}

// The column does not matter, a click anywhere in the row counts. The row is checked against the
// grid first, so a call with -1 or a row past the end does nothing. The window only emits the
// signal; opening the calculator is left to whoever is connected.
void ClientDetailWindow::marginRowClicked(int /*column*/, int row) {
    if (row < 0 || row >= marginGrid->grid()->rowCount()) return;
    const QString symbol = marginGrid->grid()->text(row, 0);
    if (symbol.isEmpty()) return;
    emit marginSymbolChosen(symbol, client,
                            core::Clock::current().today().toString(QStringLiteral("dd-MM-yyyy")));
}

}  // namespace monitor
