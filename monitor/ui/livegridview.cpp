#include "monitor/ui/livegridview.h"

#include <QHeaderView>

#include <algorithm>

#include "core/messagesink.h"
#include "monitor/ui/main.h"

namespace {

constexpr int kHeaderHeight = 25;
constexpr int kTotalRowHeight = 17;

QColor textColour(livegrid::TextColour colour) {
    switch (colour) {
        case livegrid::TextColour::Red:
            return QColor(255, 0, 0);
        case livegrid::TextColour::Blue:
            return QColor(0, 0, 255);
        case livegrid::TextColour::Black:
            break;
    }
    return QColor(0, 0, 0);
}

QVariant displayCell(const Decimal& figure) {
    return figure.isNull() ? QVariant() : QVariant(livegrid::displayValue(figure));
}

GridRow gridRow(const livegrid::Row& row) {
    GridRow out;
    out.values.reserve(livegrid::kColumns);
    out.values.append(QVariant());
    out.values.append(row.clientCode);
    bool coloured = false;
    // The exact figures become the widget's doubles for display; NULL is an empty cell.
    for (int c = livegrid::Span; c < livegrid::kColumns; ++c) out.values.append(displayCell(row.figures[c]));
    for (livegrid::TextColour colour : row.colours)
        coloured = coloured || colour != livegrid::TextColour::Black;
    // Black cells keep the grid's own text colour; only the marked ones carry a colour.
    if (coloured) {
        out.styles.resize(livegrid::kColumns);
        for (int c = 0; c < livegrid::kColumns; ++c)
            if (row.colours[c] != livegrid::TextColour::Black)
                out.styles[c].foreground = textColour(row.colours[c]);
    }
    return out;
}

void setText(QLineEdit* box, const QString& text) {
    if (box != nullptr) box->setText(text);
}

}  // namespace

LiveGridControls LiveGridControls::of(Main& w) {
    LiveGridControls c;
    c.window = &w;
    c.Grid1 = w.Grid1;
    c.GridTotal = w.GridTotal;
    c.Label4 = w.Label4;
    c.Check2 = w.Check2;
    c.Check3 = w.Check3;
    c.Text2 = w.Text2;
    c.Text15 = w.Text15;
    c.Text17 = w.Text17;
    c.Text8 = w.Text8;
    c.Text1 = w.Text1;
    c.Text25 = w.Text25;
    c.Check10 = w.Check10;
    c.Text7 = w.Text7;
    c.Text14 = w.Text14;
    c.Text9 = w.Text9;
    c.Text13 = w.Text13;
    c.Label19 = w.Label19;
    c.Text16 = w.Text16;
    c.Text10 = w.Text10;
    c.Text12 = w.Text12;
    c.Text11 = w.Text11;
    c.Text18 = w.Text18;
    c.Text19 = w.Text19;
    c.Text20 = w.Text20;
    c.Text21 = w.Text21;
    c.Text22 = w.Text22;
    c.Text23 = w.Text23;
    c.Text24 = w.Text24;
    return c;
}

LiveGridView::LiveGridView(const LiveGridControls& controls, QObject* parent)
    : QObject(parent), c_(controls) {
    // The hint promises a detail window; it shows once one can be opened.
    if (c_.Label4 != nullptr) c_.Label4->setVisible(false);
    if (c_.Grid1 != nullptr) {
        connect(c_.Grid1, &GridView::cellClicked, this,
                [this](int row, int column) { Grid1_Click(column, row); });
        connect(c_.Grid1, &GridView::cellHovered, this, &LiveGridView::Grid1_MouseMove);
        connect(c_.Grid1, &GridView::columnWidthChanged, this, [this] { Grid1_ColWidthChange(); });
    }
}

QList<GridColumn> LiveGridView::gridColumns() {
    const QStringList captions = livegrid::captions();
    QList<GridColumn> columns;
    for (int c = 0; c < livegrid::kColumns; ++c) {
        GridColumn column;
        column.caption = captions[c];
        if (c == livegrid::ClickColumn) {
            column.width = 18;
        } else if (c == livegrid::Code) {
            column.width = 95;  // client codes of up to 15 characters
        } else {
            column.kind = GridKind::Number;
            column.decimals = livegrid::showsTwoDecimals(c) ? 2 : -1;
            column.width = captions[c].size() > 12 ? 120 : 95;
        }
        columns.append(column);
    }
    return columns;
}

void LiveGridView::layoutGrids(GridView& grid1, GridView& gridTotal) {
    const QList<GridColumn> columns = gridColumns();
    grid1.grid()->setColumns(columns);
    grid1.grid()->setRowCount(livegrid::kMinimumRows);
    grid1.horizontalHeader()->setFixedHeight(kHeaderHeight);
    // The totals are shown as they are summed: whole numbers, or lakhs not rounded.
    QList<GridColumn> totalColumns = columns;
    for (GridColumn& column : totalColumns) column.decimals = -1;
    gridTotal.grid()->setColumns(totalColumns);
    gridTotal.grid()->setRowCount(1);
    gridTotal.followColumnsOf(&grid1);
    // The one row and the frame, nothing more: the totals grid scrolls with Grid1 and shows no
    // horizontal scroll bar of its own. A font taller than the row widens it.
    const int rowHeight = std::max(kTotalRowHeight, gridTotal.verticalHeader()->minimumSectionSize());
    gridTotal.verticalHeader()->setDefaultSectionSize(rowHeight);
    gridTotal.setFixedHeight(rowHeight + 2 * gridTotal.frameWidth());
}

void LiveGridView::setClientDetailOpener(std::function<void(const QString&)> opener) {
    openClientDetail_ = std::move(opener);
    if (c_.Label4 != nullptr) c_.Label4->setVisible(bool(openClientDetail_));
}

// --- the grid stage --------------------------------------------------------------------------

livegrid::Request LiveGridView::gridRequest() const {
    livegrid::Request r;
    r.workingClientsOnly = c_.Check2->isChecked();
    r.optionPlInSpan = c_.Check3->isChecked();
    r.clientCode = c_.Text2->text();
    r.branch = c_.Text15->text();
    r.group = c_.Text17->text();
    return r;
}

void LiveGridView::applyGrid(livegrid::Result result) {
    QList<GridRow> rows;
    rows.reserve(result.rowCount);
    for (const livegrid::Row& row : result.rows) rows.append(gridRow(row));
    while (rows.size() < result.rowCount) rows.append(GridRow{});
    // One refill in place: the sort in force, the scroll position and the current cell stay.
    c_.Grid1->grid()->replaceRows(rows);
    shown_ = std::move(result);
}

void LiveGridView::fillGrid(db::Database& db) {
    applyGrid(livegrid::Fill(db, gridRequest()));
}

void LiveGridView::Grid_sort() {
    c_.Grid1->setSortable(true);
}

void LiveGridView::ShowGridTotal() {
    totals_ = livegrid::ShowGridTotal(shown_.rows, functions::gDetFigureIn, functions::gFigureIn);
    QVariantList values;
    for (const Decimal& total : totals_) values.append(displayCell(total));
    c_.GridTotal->grid()->replaceRows(QList<QVariantList>{values});
    c_.GridTotal->viewport()->update();
}

void LiveGridView::applyStatus(const livegrid::Status& status) {
    setText(c_.Text8, QString::number(status.trades));
    setText(c_.Text1, status.lastTradeTime);
    setText(c_.Text25, status.lastCloseTime);
}

void LiveGridView::showStatus(db::Database& db, const QDate& businessDate) {
    applyStatus(livegrid::readStatus(db, businessDate));
}

// --- the exchange margin summary -------------------------------------------------------------

exchangesummary::Request LiveGridView::summaryRequest() const {
    exchangesummary::Request r;
    r.limitText = c_.Text7->text();
    r.expoBodText = c_.Text14->text();
    r.depositText = c_.Text18->text();
    r.tradingCodeBasis = c_.Check10->isChecked();
    // The totals as GridTotal shows them, exactly; before any totals (and for an empty cell) 0.
    auto total = [this](int column) { return nvl(totals_[static_cast<std::size_t>(column)], 0); };
    r.totals.span = total(livegrid::Span);
    r.totals.premiumMargin = total(livegrid::PremiumMargin);
    r.totals.profitLoss = total(livegrid::ProfitLoss);
    r.totals.optPrem = total(livegrid::OptPrem);
    return r;
}

void LiveGridView::applySummary(const exchangesummary::Result& result) {
    setText(c_.Text24, result.text24);
    if (result.text7) setText(c_.Text7, *result.text7);
    setText(c_.Text11, result.text11);
    if (result.caption && c_.window != nullptr) c_.window->setWindowTitle(*result.caption);
    if (const auto& b = result.boxes) {
        setText(c_.Text9, b->text9);
        setText(c_.Text10, b->text10);
        setText(c_.Text16, b->text16);
        setText(c_.Text12, b->text12);
        setText(c_.Text13, b->text13);
        setText(c_.Text19, b->text19);
        setText(c_.Text20, b->text20);
        setText(c_.Text21, b->text21);
        setText(c_.Text22, b->text22);
        setText(c_.Text23, b->text23);
    }
    if (result.hideUsedNew) {
        if (c_.Label19 != nullptr) c_.Label19->hide();
        if (c_.Text13 != nullptr) c_.Text13->hide();
    }
    for (const QString& text : result.invalidBoxes)
        msg::show(text, QStringLiteral("Validate"), msg::Icon::Information);
}

void LiveGridView::showExchangeSummary(db::Database& db) {
    applySummary(exchangesummary::Show(db, summaryRequest()));
}

// --- the grid's events -----------------------------------------------------------------------

void LiveGridView::Grid1_Click(int column, int row) {
    if (column != livegrid::ClickColumn || !openClientDetail_) return;
    openClientDetail_(c_.Grid1->grid()->text(row, livegrid::Code));
}

void LiveGridView::Grid1_ColWidthChange() {
    if (c_.GridTotal != nullptr) c_.GridTotal->setColumnWidths(c_.Grid1->columnWidths());
}

void LiveGridView::Grid1_MouseMove(int /*row*/, int column) {
    const bool clickable = column == livegrid::ClickColumn && openClientDetail_;
    c_.Grid1->setPointer(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}
