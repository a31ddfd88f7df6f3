// Time of a whole refill of the shared grid: the live margin grid's 18 columns, all rows replaced
// with a header sort in force, on the model alone and with a shown grid repainting. Then a report
// grid's fill with its figures shown whole (the columns of numbers and dates widened to their
// widest cell once the fill's events have run) beside the same fill without it: the live margin
// columns refilled, and 50,000 rows of the option Greeks detail's shape handed over as a row
// source.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <memory>

#include "bench/desktime.h"
#include "core/ui/gridview.h"

using ui::GridColumn;

namespace {

QList<GridColumn> liveColumns() {
    QList<GridColumn> columns{GridColumn{.caption = QString()},
                              GridColumn{.caption = QStringLiteral("Code")}};
    for (int c = 2; c < 18; ++c) {
        columns.append(GridColumn{.caption = QStringLiteral("Figure %1").arg(c),
                                  .kind = ui::GridKind::Number,
                                  .decimals = 2,
                                  .negativesRed = true});
    }
    return columns;
}

QList<QVariantList> liveRows(int count, int pass) {
    QList<QVariantList> rows;
    rows.reserve(count);
    for (int r = 0; r < count; ++r) {
        QVariantList values{QVariant(), QStringLiteral("C%1").arg(r, 6, 10, QLatin1Char('0'))};
        for (int c = 2; c < 18; ++c) values.append(((r * 7919 + c * 104729 + pass) % 200001) - 100000.5);
        rows.append(values);
    }
    return rows;
}

void GridModelRefill(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    ui::GridModel grid;
    grid.setColumns(liveColumns());
    grid.sort(10, Qt::DescendingOrder);
    const QList<QVariantList> batches[2] = {liveRows(count, 0), liveRows(count, 1)};
    int pass = 0;
    for (auto _ : state) {
        grid.replaceRows(batches[pass++ % 2]);
        benchmark::DoNotOptimize(grid.text(0, 10));
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(GridModelRefill)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void GridViewRefill(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    ui::GridView view;
    view.grid()->setColumns(liveColumns());
    view.grid()->sort(10, Qt::DescendingOrder);
    view.resize(1200, 700);
    view.show();
    const QList<QVariantList> batches[2] = {liveRows(count, 0), liveRows(count, 1)};
    int pass = 0;
    for (auto _ : state) {
        view.grid()->replaceRows(batches[pass++ % 2]);
        view.viewport()->repaint();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(GridViewRefill)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Arguments: rows, and 1 to fit the figure columns (0: the fill alone, the floor).
void GridViewRefillFitted(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    ui::GridView view;
    view.grid()->setColumns(liveColumns());
    view.grid()->sort(10, Qt::DescendingOrder);
    view.setFitsFigures(state.range(1) != 0);
    view.resize(1200, 700);
    view.show();
    const QList<QVariantList> batches[2] = {liveRows(count, 0), liveRows(count, 1)};
    int pass = 0;
    for (auto _ : state) {
        view.grid()->replaceRows(batches[pass++ % 2]);
        QCoreApplication::processEvents();  // the fit, then the repaint
    }
    state.counters["width"] = view.columnWidth(10);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(GridViewRefillFitted)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond);

// The detail of the option Greeks window: code, name, symbol, expiry, strike, option type, then
// net quantity to vega value (four decimals for the rates, none for the values, amounts grouped).
QList<GridColumn> detailColumns() {
    QList<GridColumn> columns{
        GridColumn{.caption = QStringLiteral("Code")},
        GridColumn{.caption = QStringLiteral("Name")},
        GridColumn{.caption = QStringLiteral("Symbol")},
        GridColumn{.caption = QStringLiteral("Expiry"), .kind = ui::GridKind::Date},
        GridColumn{.caption = QStringLiteral("Strike"), .kind = ui::GridKind::Number, .decimals = 2},
        GridColumn{.caption = QStringLiteral("Type")}};
    for (const int decimals : {0, 2, 2}) {
        columns.append(GridColumn{
            .caption = QStringLiteral("Rate"), .kind = ui::GridKind::Number, .decimals = decimals});
    }
    columns.append(GridColumn::amount(QStringLiteral("MTM"), 100));
    columns.append(GridColumn::amount(QStringLiteral("Intrinsic"), 100));
    for (const int decimals : {4, 4, 0, 4, 0, 4, 0, 4, 0}) {
        columns.append(GridColumn{.caption = QStringLiteral("Greek"),
                                  .kind = ui::GridKind::Number,
                                  .decimals = decimals,
                                  .negativesRed = true});
    }
    return columns;
}

// Rows made from their number when the grid asks for a cell, as a read report hands them over.
class DetailRows final : public ui::GridRowSource {
public:
    DetailRows(int count, int pass) : count_(count), pass_(pass) {}
    int rowCount() const override { return count_; }
    QVariant value(int row, int column) const override {
        const int n = row * 7919 + column * 104729 + pass_;
        switch (column) {
            case 0:
                return QStringLiteral("C%1").arg(row / 10, 6, 10, QLatin1Char('0'));
            case 1:
                return QStringLiteral("Client %1").arg(row / 10);
            case 2:
                return QStringLiteral("SYM%1").arg(row % 100);
            case 3:
                return QDate(2024, 7, 25).addDays(35 * (row % 2));
            case 5:
                return row % 2 ? QStringLiteral("CE") : QStringLiteral("PE");
            default:
                return double(n % 2000001 - 1000000) * (column < 9 ? 0.01 : 13.7);
        }
    }

private:
    int count_;
    int pass_;
};

// Arguments: rows, and how: 0 the fill alone (the floor); 1 the figure columns fitted, every
// row read on the grid's thread; 2 the same with the rows made ready where they were made
// (ui::prepareRows, untimed), so that the fit measures a few cells of each column.
void GridViewSourceFill(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int how = static_cast<int>(state.range(1));
    ui::GridView view;
    view.grid()->setColumns(detailColumns());
    view.setFitsFigures(how != 0);
    view.resize(1200, 700);
    view.show();
    const std::shared_ptr<const ui::GridRowSource> sources[2] = {std::make_shared<DetailRows>(count, 0),
                                                                 std::make_shared<DetailRows>(count, 1)};
    int pass = 0;
    for (auto _ : state) {
        const std::shared_ptr<const ui::GridRowSource>& source = sources[pass++ % 2];
        if (how == 2) {
            state.PauseTiming();
            ui::PreparedRows ready = ui::prepareRows(source, detailColumns(), view.textWidths());
            state.ResumeTiming();
            view.grid()->takeRows(std::move(ready));
        } else {
            view.grid()->takeRows(source);
        }
        QCoreApplication::processEvents();  // the fit, then the repaint
    }
    state.counters["width"] = view.columnWidth(9);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(GridViewSourceFill)
    ->Args({50000, 0})
    ->Args({50000, 1})
    ->Args({50000, 2})
    ->Args({300000, 0})
    ->Args({300000, 2})
    ->Args({2500000, 0})
    ->Args({2500000, 2})
    ->Unit(benchmark::kMillisecond);

// A user's click on a column's header of a grid of `rows` rows of a source shown at the screen's
// size (the press selects the column, the release sorts), then the grid closed. range(1): the
// column, 0 a code (text), 9 an amount. Counters: the event loop's longest stall from the click
// until the rows stand in the new order, and its floor idle_ms, the same grid shown for as long
// without a click, measured just before; close_stall_ms, while the grid is closed and lets go of
// its rows; the time is the click's until the order is in.
void GridViewHeaderClick(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int column = static_cast<int>(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<ui::GridView>();
        view->grid()->setColumns(detailColumns());
        view->setSortable(true);
        view->setFitsFigures(true);
        view->resize(1366, 768);
        view->show();
        view->grid()->takeRows(std::make_shared<DetailRows>(count, 0));
        benchsupport::runEventsFor(500);  // the fit, found aside
        const double idle = benchsupport::longestStallMs([] { benchsupport::runEventsFor(1500); });
        state.ResumeTiming();
        bool inOrder = false;
        const double stall = benchsupport::longestStallMs([&] {
            benchsupport::clickHeader(*view, column);
            inOrder = benchsupport::waitForSort(*view->grid());
        });
        state.PauseTiming();
        if (!inOrder || view->grid()->sortColumn() != column ||
            !view->selectionModel()->isColumnSelected(column, {})) {
            state.SkipWithError("the click did not sort the grid with its column selected");
            return;
        }
        const double closing = benchsupport::longestStallMs([&] {
            view->close();
            view.reset();
            benchsupport::runEventsFor(300);
        });
        state.counters["stall_ms"] = stall;
        state.counters["idle_ms"] = idle;
        state.counters["close_stall_ms"] = closing;
        state.ResumeTiming();
    }
}
BENCHMARK(GridViewHeaderClick)
    ->Args({1000000, 9})
    ->Args({1000000, 0})
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
