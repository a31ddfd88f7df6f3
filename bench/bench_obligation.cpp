// The obligation report over 10,000 live-margin clients: Show (query, exact figures, grid),
// View (the report built afresh and laid out in the viewer's pages) and Dos Print (the report
// built afresh, written as paginated text and the print command started), beside the floor: a
// plain read of the same livemargin rows. Medians of five, on SQLite and on PostgreSQL.
#include <QApplication>
#include <QTemporaryDir>
#include <QTextDocument>

#include "bench/benchsupport.h"
#include "core/db/query.h"
#include "core/report/report.h"
#include "core/ui/gridview.h"
#include "core/ui/reportviewer.h"
#include "margin/reports/obligation.h"
#include "margin/ui/obligation.h"

namespace {

constexpr int kClients = 10000;

// One live margin row per client with figures of two decimals; every 50th row has no PL.
void fill(db::Database& database) {
    schema::PrepareDatabase(database);
    db::Transaction tx(database);
    database.exec(QStringLiteral("delete from sysadm.livemargin"));
    db::BulkInserter insert(database, QStringLiteral("sysadm.livemargin"),
                            {"CLIENTCD", "SPAN", "MTMVALUE", "FINBAL", "PL", "OPT_PREM"});
    std::mt19937 random(27);
    std::uniform_int_distribution<int> cents(-5000000, 50000000);
    auto amount = [&] { return core::Decimal::fromParts(cents(random), 2); };
    for (int i = 0; i < kClients; ++i) {
        insert.text(benchsupport::clientCode(i)).decimal(amount()).decimal(amount()).decimal(amount());
        if (i % 50 == 0)
            insert.null();
        else
            insert.decimal(amount());
        insert.decimal(amount()).endRow();
    }
    insert.finish();
    tx.commit();
    if (database.backend() == db::Backend::Postgres) database.exec(QStringLiteral("ANALYZE"));
}

void runShow(benchmark::State& state, db::Database& database) {
    margin::Obligation window(database);
    for (auto _ : state) window.Command1_Click();
    state.counters["rows"] = window.Grid1->grid()->rowCount();
}

void runView(benchmark::State& state, db::Database& database) {
    margin::Obligation window(database);
    window.setInstalledPrinters({QStringLiteral("Office")});
    for (auto _ : state) {
        window.showmbills();
        ui::ReportViewer viewer;
        viewer.setWindowTitle(window.currentReport().title);
        viewer.setReportSource(window.currentReport(), {QStringLiteral("Office")});
        viewer.showReport();  // lays the first page out
        state.counters["pages"] = viewer.pageCount();
    }
}

void runDosPrint(benchmark::State& state, db::Database& database) {
    QTemporaryDir folder;
    margin::Obligation window(database);
    window.setOutputFolder(folder.path());
    window.setPrintCommand(QStringLiteral("/bin/true"));
    for (auto _ : state) window.Command3_Click();
}

// The floor: the same rows read as they are, no figures derived, nothing shown.
void runFloor(benchmark::State& state, db::Database& database) {
    for (auto _ : state) {
        db::Query q(
            database,
            QStringLiteral("select CLIENTCD, PL, OPT_PREM, SPAN, MTMVALUE, FINBAL from sysadm.livemargin"));
        q.exactNumbers().exec();
        int rows = 0;
        while (q.next()) {
            benchmark::DoNotOptimize(q.text(0));
            for (int c = 1; c < 6; ++c) benchmark::DoNotOptimize(q.decimal(c));
            ++rows;
        }
        state.counters["rows"] = rows;
    }
}

template <class Run>
void onBackend(benchmark::State& state, db::Backend backend, Run run) {
    try {
        benchsupport::ScratchDatabase database(backend, QStringLiteral("obligation"));
        fill(database.db());
        run(state, database.db());
    } catch (const db::DbError& e) {
        state.SkipWithError(e.what());
    }
}

void ShowSqlite(benchmark::State& state) {
    onBackend(state, db::Backend::Sqlite, &runShow);
}
void ViewSqlite(benchmark::State& state) {
    onBackend(state, db::Backend::Sqlite, &runView);
}
void DosPrintSqlite(benchmark::State& state) {
    onBackend(state, db::Backend::Sqlite, &runDosPrint);
}
void FloorSqlite(benchmark::State& state) {
    onBackend(state, db::Backend::Sqlite, &runFloor);
}
void ShowPostgres(benchmark::State& state) {
    onBackend(state, db::Backend::Postgres, &runShow);
}
void ViewPostgres(benchmark::State& state) {
    onBackend(state, db::Backend::Postgres, &runView);
}
void DosPrintPostgres(benchmark::State& state) {
    onBackend(state, db::Backend::Postgres, &runDosPrint);
}
void FloorPostgres(benchmark::State& state) {
    onBackend(state, db::Backend::Postgres, &runFloor);
}

#define OBLIGATION_BENCHMARK(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)

OBLIGATION_BENCHMARK(ShowSqlite);
OBLIGATION_BENCHMARK(ViewSqlite);
OBLIGATION_BENCHMARK(DosPrintSqlite);
OBLIGATION_BENCHMARK(FloorSqlite);
OBLIGATION_BENCHMARK(ShowPostgres);
OBLIGATION_BENCHMARK(ViewPostgres);
OBLIGATION_BENCHMARK(DosPrintPostgres);
OBLIGATION_BENCHMARK(FloorPostgres);

}  // namespace

int main(int argc, char** argv) {
    benchsupport::useOffscreenPlatform();
    QApplication app(argc, argv);
    return benchsupport::runBenchmarks(argc, argv);
}
