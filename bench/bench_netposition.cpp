// The Net Position view of the expiry position window over the window's generated day
// (bench/expiryday.h: 10,000 clients, 1,000,000 trade rows, the client master, a full price
// table): the position lines of segment "FO" at the business date's closes with the trade date
// (about 200,000 lines); the fill of those lines (valuation at eighteen prices, subtotal rows,
// the grid's model ready to paint); and the whole View, lines and fill together. Beside them
// the floor, a plain read of the same trade rows and nothing else. On SQLite and, when
// BRENIT_BENCH_PG_URL (or BRENIT_TEST_PG_URL) names a server, on PostgreSQL.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "bench/benchsupport.h"
#include "bench/expiryday.h"
#include "core/db/dberror.h"
#include "core/db/rowreader.h"
#include "core/gui/gridmodel.h"
#include "scenarios/expiryheader.h"
#include "scenarios/positionsource.h"
#include "scenarios/ui/netpositionrows.h"
#include "scenarios/valuation.h"

namespace {

using core::Decimal;

// One generated day per backend (bench/expiryday.h), built on first use.
using benchsupport::expiryday::day;

scenarios::PositionFilter filter() {
    scenarios::PositionFilter f;
    f.segment = QStringLiteral("FO");
    f.priceDate = benchsupport::refreshday::kToday;
    f.dateWise = true;
    return f;
}

scenarios::ValuationSettings settings() {
    scenarios::ValuationSettings s;
    for (int k = 0; k < scenarios::kLadderSize; ++k) {
        s.prices[k] = Decimal(5200 + 50 * k);
        s.eurPrices[k] = Decimal(60) + Decimal::fromParts(25, 2) * Decimal(k);
    }
    return s;
}

// The grid's model as the window lays it out: 43 columns, three header rows.
std::unique_ptr<ui::GridModel> model() {
    auto grid = std::make_unique<ui::GridModel>();
    QList<ui::GridColumn> columns;
    for (int c = 0; c <= scenarios::kReportColumns; ++c) {
        ui::GridColumn column;
        column.kind = c <= 6 ? ui::GridKind::Text : (c == 8 ? ui::GridKind::Date : ui::GridKind::Number);
        columns << column;
    }
    grid->setColumns(columns);
    grid->setHeaderRowCount(scenarios::kHeaderRows);
    return grid;
}

// The window's fill: the lines handed over to the grid's row source.
void fill(ui::GridModel& grid, scenarios::PositionLineTable lines) {
    grid.takeRows(scenarios::netPositionSource(settings(), std::move(lines), true));
}

void runLines(benchmark::State& state, db::Database& database) {
    std::size_t count = 0;
    for (auto _ : state)
        count = scenarios::positionSourceFor(database, QStringLiteral("FO"))->lineTable(filter()).size();
    state.counters["lines"] = double(count);
}

void runFill(benchmark::State& state, db::Database& database) {
    const scenarios::PositionLineTable lines =
        scenarios::positionSourceFor(database, QStringLiteral("FO"))->lineTable(filter());
    for (auto _ : state) {
        // The window hands over the lines it read; the copy made here for the next round is not
        // part of the fill.
        state.PauseTiming();
        scenarios::PositionLineTable handed = lines;
        state.ResumeTiming();
        auto grid = model();
        fill(*grid, std::move(handed));
        benchmark::DoNotOptimize(grid->rowCount());
        state.counters["rows"] = double(grid->rowCount());
    }
    state.counters["lines"] = double(lines.size());
}

void runView(benchmark::State& state, db::Database& database) {
    for (auto _ : state) {
        auto grid = model();
        fill(*grid, scenarios::positionSourceFor(database, QStringLiteral("FO"))->lineTable(filter()));
        state.counters["rows"] = double(grid->rowCount());
    }
}

// The floor: the trade rows the source reads, each value read once as text.
void runFloor(benchmark::State& state, db::Database& database) {
    std::size_t rows = 0;
    for (auto _ : state) {
        db::Transaction tx(database);
        db::RowReader read(
            database, QStringLiteral("SELECT T.CLIENTCODE, P.GROUPCLIENT, P.PAR_NAME, T.TRADE_DATE, T.SYMBOL,"
                                     " T.OPTIONTYPE, T.STRIKEPRICE, T.EXPIRYDATE, T.SECURITYNAME, T.TRN_QTY,"
                                     " T.NETPRICE, T.TRN_BROK FROM sysadm.fotrnmast T JOIN sysadm.PARTYMST P"
                                     " ON T.CLIENTCODE = P.PAR_CODE"));
        std::size_t length = 0;
        rows = 0;
        while (read.next()) {
            for (int c = 0; c < 12; ++c) length += read.text(c).size();
            ++rows;
        }
        benchmark::DoNotOptimize(length);
        tx.commit();
    }
    state.counters["rows"] = double(rows);
}

const benchsupport::AtStart registered([] {
    benchsupport::registerOnKept<db::Database>(
        {{"Lines", &runLines}, {"Fill", &runFill, true}, {"View", &runView}, {"Floor", &runFloor}}, day);
});

}  // namespace
