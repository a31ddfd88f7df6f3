// The position-limit tracker over the trade table of the refresh benchmark's generated day
// (10,000 clients, 1,000,000 trade rows) with a market-wide limit for every underlying but one:
// the tracker's rows (the contracts netted per client, the quantities per symbol, limits, MPL and
// order) and the grid filled from them. Beside it the floor, a plain read of the columns the
// tracker's query reads from the same rows. On SQLite and, when BRENIT_BENCH_PG_URL (or
// BRENIT_TEST_PG_URL) names a server, on PostgreSQL.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <map>
#include <memory>

#include "bench/benchsupport.h"
#include "core/db/dberror.h"
#include "core/db/rowreader.h"
#include "core/ui/gridview.h"
#include "margin/reports/mpltracker.h"
#include "margin/ui/mpltrackerwindow.h"

namespace {

db::Database& day(db::Backend backend) {
    return benchsupport::kept<benchsupport::ScratchDatabase>(
               backend,
               [backend] {
                   auto made =
                       std::make_unique<benchsupport::ScratchDatabase>(backend, QStringLiteral("mpl"));
                   db::Database& database = made->db();
                   schema::PrepareDatabase(database);
                   const auto all = benchsupport::refreshday::underlyings();
                   db::Transaction tx(database);
                   benchsupport::refreshday::loadTrades(database, all);
                   db::BulkInserter limits(database, QStringLiteral("sysadm.MPL"), {"SYMBOL", "AMT"});
                   for (std::size_t i = 1; i < all.size(); ++i)
                       limits.add({all[i].symbol, 20000.0 + 1000.0 * double(i)});
                   limits.finish();
                   tx.commit();
                   if (database.backend() == db::Backend::Postgres) database.exec(QStringLiteral("ANALYZE"));
                   return made;
               })
        .db();
}

void runRows(benchmark::State& state, db::Database& database) {
    qsizetype rows = 0;
    for (auto _ : state) rows = margin::readMplTracker(database).size();
    state.counters["rows"] = double(rows);
}

// Show as the window runs it: the rows, then the grid with its colours.
void runShow(benchmark::State& state, db::Database& database) {
    margin::MplTrackerWindow window(database);
    for (auto _ : state) window.showRows();
    state.counters["rows"] = double(window.mplGrid->grid()->rowCount());
}

// The floor: the trade columns the query reads, each value read once as text.
void runFloor(benchmark::State& state, db::Database& database) {
    benchsupport::runPlainRead(state, database,
                               QStringLiteral("SELECT ORGCLIENTID, CLIENTCODE, TRN_QTY, EXPIRYDATE,"
                                              " STRIKEPRICE, OPTIONTYPE, SYMBOL FROM sysadm.fotrnmast"),
                               7);
}

template <class Run>
void onBackend(benchmark::State& state, db::Backend backend, Run run) {
    try {
        run(state, day(backend));
    } catch (const db::DbError& e) {
        state.SkipWithError(e.what());
    }
}

void RowsSqlite(benchmark::State& s) {
    onBackend(s, db::Backend::Sqlite, &runRows);
}
void ShowSqlite(benchmark::State& s) {
    onBackend(s, db::Backend::Sqlite, &runShow);
}
void FloorSqlite(benchmark::State& s) {
    onBackend(s, db::Backend::Sqlite, &runFloor);
}
void RowsPostgres(benchmark::State& s) {
    onBackend(s, db::Backend::Postgres, &runRows);
}
void ShowPostgres(benchmark::State& s) {
    onBackend(s, db::Backend::Postgres, &runShow);
}
void FloorPostgres(benchmark::State& s) {
    onBackend(s, db::Backend::Postgres, &runFloor);
}

#define MPL_BENCHMARK(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)

MPL_BENCHMARK(RowsSqlite);
MPL_BENCHMARK(ShowSqlite);
MPL_BENCHMARK(FloorSqlite);
MPL_BENCHMARK(RowsPostgres);
MPL_BENCHMARK(ShowPostgres);
MPL_BENCHMARK(FloorPostgres);

}  // namespace

int main(int argc, char** argv) {
    benchsupport::useOffscreenPlatform();
    QApplication app(argc, argv);
    return benchsupport::runBenchmarks(argc, argv);
}
