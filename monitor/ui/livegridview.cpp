#include "monitor/ui/livegridview.h"

#include <QHeaderView>

#include <algorithm>
#include <stdexcept>

#include "core/base/decimalvariant.h"
#include "core/base/messagesink.h"

using ui::GridColumn;
using ui::GridRow;
using ui::GridView;

namespace monitor {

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

QVariant displayCell(const core::Decimal& figure) {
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

// The grid's rows of a result, made ready for a grid of `columns` drawing texts as `widths` tell: a
// row per client, then empty rows up to the result's count.
ui::PreparedRows readyRows(const livegrid::Result& result, const QList<GridColumn>& columns,
                           const ui::TextWidths& widths) {
    QList<GridRow> rows;
    rows.reserve(result.rowCount);
    for (const livegrid::Row& row : result.rows) rows.append(gridRow(row));
    while (rows.size() < result.rowCount) rows.append(GridRow{});
    return ui::prepareRows(std::move(rows), columns, widths);
}

// Finds a window's controls by their names and remembers those it could not find (a control
// of another class under the name counts as missing).
class ControlFinder {
public:
    explicit ControlFinder(QWidget& window) : window_(window) {}

    template <typename T>
    void operator()(T*& control, const char* name) {
        control = window_.findChild<T*>(QString::fromLatin1(name));
        if (control == nullptr)
            missing_ << QStringLiteral("%1 (%2)").arg(QLatin1String(name), className<T>());
    }

    // Throws naming every control that was not found.
    void requireAll() const {
        if (missing_.isEmpty()) return;
        throw std::invalid_argument(
            QStringLiteral("The live margin grid cannot find these controls on its window %1: %2")
                .arg(window_.objectName(), missing_.join(QStringLiteral(", ")))
                .toStdString());
    }

private:
    // The control's class as the message names it: without its namespace ("GridView").
    template <typename T>
    static QString className() {
        const QString qualified = QLatin1String(T::staticMetaObject.className());
        const qsizetype colons = qualified.lastIndexOf(QLatin1String("::"));
        return colons < 0 ? qualified : qualified.mid(colons + 2);
    }

    QWidget& window_;
    QStringList missing_;
};

// An amount box's figure as the desk shows amounts: its digits grouped in the Indian way.
QString amountText(const QString& figure) {
    return core::groupedFigure(figure);
}

}  // namespace

LiveGridView::Controls LiveGridView::Controls::find(QWidget& window) {
    ControlFinder find(window);
    Controls c;
    c.window = &window;
    find(c.marginGrid, "Grid1");
    find(c.totalsGrid, "GridTotal");
    find(c.detailHintLabel, "Label4");
    find(c.workingClientsOnlyCheck, "Check2");
    find(c.optionPlInSpanCheck, "Check3");
    find(c.clientCodeBox, "Text2");
    find(c.branchBox, "Text15");
    find(c.clientGroupBox, "Text17");
    find(c.tradeCountBox, "Text8");
    find(c.lastTradeTimeBox, "Text1");
    find(c.lastCloseTimeBox, "Text25");
    find(c.tradingCodeBasisCheck, "Check10");
    find(c.totalMarginBox, "Text7");
    find(c.exposureBodBox, "Text14");
    find(c.usedPercentBox, "Text9");
    find(c.usedNewPercentBox, "Text13");
    find(c.usedNewPercentLabel, "Label19");
    find(c.usedSpanPercentBox, "Text16");
    find(c.usedInitialPercentBox, "Text10");
    find(c.exposurePercentBox, "Text12");
    find(c.initialAndPreviousPercentBox, "Text11");
    find(c.depositBox, "Text18");
    find(c.usedInitialMarginBox, "Text19");
    find(c.availableDepositBox, "Text20");
    find(c.exposureMarginBox, "Text21");
    find(c.usedInitialOfDepositBox, "Text22");
    find(c.usedExposureOfDepositBox, "Text23");
    find(c.mtmBox, "Text24");
    find.requireAll();
    return c;
}

LiveGridView::LiveGridView(QWidget& window, QObject* parent) : QObject(parent), c_(Controls::find(window)) {
    // The hint promises a detail window; it shows once one can be opened.
    c_.detailHintLabel->setVisible(false);
    baseCaption_ = window.windowTitle();
    hint_ = c_.detailHintLabel->text();
    connect(c_.marginGrid, &GridView::cellClicked, this,
            [this](int row, int column) { gridClicked(column, row); });
    connect(c_.marginGrid, &GridView::cellDoubleClicked, this,
            [this](int row, int column) { gridDoubleClicked(column, row); });
    connect(c_.marginGrid, &GridView::cellHovered, this, &LiveGridView::pointerOverCell);
    connect(c_.marginGrid, &GridView::columnWidthChanged, this, [this] { followColumnWidths(); });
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
            column.width = 95;
            column.fitsValues = true;  // a client code of up to 15 characters shows whole
        } else {
            // As the desk reads amounts: 1,23,45,678.90, two decimals in every column. A figure
            // written as read keeps its value (-1) and is shown with two decimals.
            column.showAsAmount(livegrid::showsTwoDecimals(c) ? 2 : -1);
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
    // Every figure shown whole: a column widens to its widest figure, the total under it included.
    grid1.setFitsFigures(true);
    // The totals keep their values as they are summed (whole numbers, or lakhs not rounded) and
    // are shown as the grid's amounts.
    QList<GridColumn> totalColumns = columns;
    for (GridColumn& column : totalColumns)
        if (column.kind == ui::GridKind::Number) column.showAsAmount(-1);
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
    c_.detailHintLabel->setVisible(bool(openClientDetail_));
}

// --- the grid stage --------------------------------------------------------------------------

livegrid::Request LiveGridView::gridRequest() const {
    livegrid::Request r;
    r.workingClientsOnly = c_.workingClientsOnlyCheck->isChecked();
    r.optionPlInSpan = c_.optionPlInSpanCheck->isChecked();
    r.clientCode = c_.clientCodeBox->text();
    r.branch = c_.branchBox->text();
    r.group = c_.clientGroupBox->text();
    return r;
}

void LiveGridView::applyGrid(livegrid::Result result) {
    ui::PreparedRows rows = readyRows(result, c_.marginGrid->grid()->columns(), c_.marginGrid->textWidths());
    showRows(std::move(result), std::move(rows));
}

void LiveGridView::showRows(livegrid::Result&& result, ui::PreparedRows&& rows) {
    // One refill in place: the sort in force, the scroll position and the current cell stay.
    c_.marginGrid->grid()->takeRows(std::move(rows));
    shown_ = std::move(result);
}

void LiveGridView::fillGrid(db::Database& db) {
    applyGrid(livegrid::Fill(db, gridRequest()));
}

void LiveGridView::allowSorting() {
    c_.marginGrid->setSortable(true);
}

void LiveGridView::showGridTotals() {
    applyTotals(livegrid::ShowGridTotal(shown_.rows, functions::gDetFigureIn, functions::gFigureIn));
}

void LiveGridView::applyTotals(const livegrid::Figures& totals) {
    totals_ = totals;
    QVariantList values;
    for (const core::Decimal& total : totals_) values.append(displayCell(total));
    c_.totalsGrid->grid()->replaceRows(QList<QVariantList>{values});
    c_.totalsGrid->viewport()->update();
}

void LiveGridView::applyStatus(const livegrid::Status& status) {
    c_.tradeCountBox->setText(QString::number(status.trades));
    c_.lastTradeTimeBox->setText(status.lastTradeTime);
    c_.lastCloseTimeBox->setText(status.lastCloseTime);
}

void LiveGridView::showStatus(db::Database& db, const QDate& businessDate) {
    applyStatus(livegrid::readStatus(db, businessDate));
}

// --- the exchange margin summary -------------------------------------------------------------

exchangesummary::Request LiveGridView::summaryRequest() const {
    exchangesummary::Request r;
    r.limitText = c_.totalMarginBox->text();
    r.expoBodText = c_.exposureBodBox->text();
    r.depositText = c_.depositBox->text();
    r.tradingCodeBasis = c_.tradingCodeBasisCheck->isChecked();
    // The totals as GridTotal shows them, exactly; before any totals (and for an empty cell) 0.
    auto total = [this](int column) { return core::nvl(totals_[static_cast<std::size_t>(column)], 0); };
    r.totals.span = total(livegrid::Span);
    r.totals.premiumMargin = total(livegrid::PremiumMargin);
    r.totals.profitLoss = total(livegrid::ProfitLoss);
    r.totals.optPrem = total(livegrid::OptPrem);
    return r;
}

void LiveGridView::applySummary(const exchangesummary::Result& result) {
    c_.mtmBox->setText(amountText(result.text24));
    if (result.text7) c_.totalMarginBox->setText(*result.text7);
    c_.initialAndPreviousPercentBox->setText(result.text11);
    if (result.caption) c_.window->setWindowTitle(*result.caption);
    if (const auto& b = result.boxes) {
        c_.usedPercentBox->setText(b->text9);
        c_.usedInitialPercentBox->setText(b->text10);
        c_.usedSpanPercentBox->setText(b->text16);
        c_.exposurePercentBox->setText(b->text12);
        c_.usedNewPercentBox->setText(b->text13);
        c_.usedInitialMarginBox->setText(amountText(b->text19));
        c_.availableDepositBox->setText(amountText(b->text20));
        c_.exposureMarginBox->setText(amountText(b->text21));
        c_.usedInitialOfDepositBox->setText(b->text22);
        c_.usedExposureOfDepositBox->setText(b->text23);
    }
    if (result.hideUsedNew) {
        c_.usedNewPercentLabel->hide();
        c_.usedNewPercentBox->hide();
    }
    for (const QString& text : result.invalidBoxes)
        msg::show(text, QStringLiteral("Validate"), msg::Icon::Information);
}

void LiveGridView::showExchangeSummary(db::Database& db) {
    applySummary(exchangesummary::Show(db, summaryRequest()));
}

// --- a refresh on the job thread ------------------------------------------------------------

std::shared_ptr<LiveGridView::RefreshData> LiveGridView::startRefresh() const {
    auto data = std::make_shared<RefreshData>();
    data->grid = gridRequest();
    data->summary = summaryRequest();
    data->detFigureIn = functions::gDetFigureIn;
    data->figureIn = functions::gFigureIn;
    data->keptStatus = keptStatus_;
    data->keptGrid = keptGrid_;
    data->keptMargins = keptMargins_;
    data->columns = c_.marginGrid->grid()->columns();
    data->widths = c_.marginGrid->textWidths();
    return data;
}

void LiveGridView::plugInto(RefreshStages& stages, const std::shared_ptr<RefreshData>& data) {
    // Kept between incremental refreshes (the refresh's own setting), and only once the refresh
    // committed; dropped otherwise.
    stages.fillGrid = [data](const RefreshContext& c) {
        // The margin tables as the run leaves them when it commits: the clients it computed.
        if (data->keptMargins)
            data->keptMargins->expect(c.request.incremental ? c.changed : nullptr, c.marginsRewritten,
                                      c.leftOut);
        if (data->keptGrid && c.request.incremental) {
            data->rows = data->keptGrid->fill(c.db, data->grid, c.changed);
        } else {
            if (data->keptGrid) data->keptGrid->clear();
            data->rows = livegrid::Fill(c.db, data->grid);
        }
        // Made ready for the grid here, with where each column's widest text is: the window only
        // hands them over.
        data->gridRows = readyRows(*data->rows, data->columns, data->widths);
    };
    stages.sortGrid = [data](const RefreshContext&) {
        if (data->keptGrid) data->keptGrid->commit();
    };
    stages.showGridTotals = [data](const RefreshContext& c) {
        if (data->rows)
            data->totals = livegrid::ShowGridTotal(data->rows->rows, data->detFigureIn, data->figureIn);
        // Kept between incremental refreshes (the refresh's own setting); dropped otherwise.
        data->status = livegrid::refreshStatus(c.db, c.businessDate, c.request.incremental,
                                               data->keptStatus.get(), c.tradeTally);
    };
    stages.exchangeSummary = [data](const RefreshContext& c) {
        // The totals this refresh shows; without new rows, those the grid showed when it began.
        if (data->totals) {
            auto total = [&](int column) {
                return core::nvl((*data->totals)[static_cast<std::size_t>(column)], 0);
            };
            data->summary.totals.span = total(livegrid::Span);
            data->summary.totals.premiumMargin = total(livegrid::PremiumMargin);
            data->summary.totals.profitLoss = total(livegrid::ProfitLoss);
            data->summary.totals.optPrem = total(livegrid::OptPrem);
        }
        data->summaryResult = exchangesummary::Show(c.db, data->summary, data->keptMargins.get());
    };
}

void LiveGridView::showRefresh(RefreshData& data) {
    if (data.rows) {
        showRows(std::move(*data.rows), std::move(data.gridRows));
        allowSorting();
    }
    if (data.totals) applyTotals(*data.totals);
    if (data.status) applyStatus(*data.status);
    if (data.summaryResult) {
        exchangesummary::Result shown = *data.summaryResult;
        shown.invalidBoxes.clear();  // reported with the refresh's outcome
        applySummary(shown);
    }
    const bool filtered =
        !data.grid.clientCode.isEmpty() || !data.grid.branch.isEmpty() || !data.grid.group.isEmpty();
    showNoClientMatches(data.rows && shown_.rows.empty() && filtered);
}

void LiveGridView::showNoClientMatches(bool none) {
    if (none) {
        for (QLineEdit* box :
             {c_.usedPercentBox, c_.usedNewPercentBox, c_.usedSpanPercentBox, c_.usedInitialPercentBox,
              c_.exposurePercentBox, c_.initialAndPreviousPercentBox, c_.usedInitialMarginBox,
              c_.availableDepositBox, c_.exposureMarginBox, c_.usedInitialOfDepositBox,
              c_.usedExposureOfDepositBox, c_.mtmBox})
            box->clear();
        c_.window->setWindowTitle(baseCaption_);
        c_.detailHintLabel->setText(QStringLiteral("No client matches"));
        c_.detailHintLabel->setVisible(true);
    } else {
        c_.detailHintLabel->setText(hint_);
        c_.detailHintLabel->setVisible(bool(openClientDetail_));
    }
}

// --- the grid's events -----------------------------------------------------------------------

void LiveGridView::gridClicked(int column, int row) {
    if (column != livegrid::ClickColumn || !openClientDetail_) return;
    openClientDetail_(c_.marginGrid->grid()->text(row, livegrid::Code));
}

void LiveGridView::gridDoubleClicked(int column, int row) {
    if (column == livegrid::ClickColumn || !openClientDetail_) return;
    const QString code = c_.marginGrid->grid()->text(row, livegrid::Code);
    if (!code.isEmpty()) openClientDetail_(code);
}

void LiveGridView::followColumnWidths() {
    c_.totalsGrid->setColumnWidths(c_.marginGrid->columnWidths());
}

void LiveGridView::pointerOverCell(int /*row*/, int column) {
    const bool clickable = column == livegrid::ClickColumn && openClientDetail_;
    c_.marginGrid->setPointer(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

}  // namespace monitor
