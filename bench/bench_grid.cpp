// Time of a whole refill of the shared grid: the live margin grid's 18 columns, all rows replaced
// with a header sort in force, on the model alone and with a shown grid repainting.
#include <benchmark/benchmark.h>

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

}  // namespace
