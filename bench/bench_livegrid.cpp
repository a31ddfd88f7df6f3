// The live margin grid stage over a day of 10,000 clients: the statement on sysadm.livemargin with
// the holding and the "working clients" filter over 100,000 trade rows, the rows written into a
// shown Grid1 with a user's sort in force, the totals row and the status boxes. SQLite always;
// PostgreSQL too when BRENIT_BENCH_PG_URL (or BRENIT_TEST_PG_URL) names a server, on a database
// made for the run and dropped afterwards.
//
//   Fill          the statement and the rows (logic only)
//   GridStage     Fill, the rows into the grid, Grid_sort, ShowGridTotal, the status boxes;
//                 argument 1: "Show Working Clients only" (9,000 rows), 0: every client (10,000)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <memory>
#include <vector>

#include "bench/benchsupport.h"
#include "core/db/bulkinserter.h"
#include "core/db/database.h"
#include "core/db/schemaeditor.h"
#include "core/globals.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "monitor/refresh/livegrid.h"
#include "monitor/ui/livegridview.h"
#include "monitor/ui/main.h"

using monitor::LiveGridView;
namespace livegrid = monitor::livegrid;

namespace {

constexpr int kClients = 10000;
constexpr int kTradesPerClient = 10;
const QDate kToday(2022, 7, 28);

using benchsupport::clientCode;

void fill(db::Database& db) {
    db::SchemaEditor editor(db);
    for (const db::TableDef& t : {schema::livemarginTable(), schema::holdingTable(), schema::fotrnmastTable(),
                                  schema::partyMasterTable()})
        editor.createTable(t);
    {
        db::BulkInserter rows(db, QStringLiteral("sysadm.livemargin"),
                              {"CLIENTCD", "SPAN", "MTMVALUE", "FINBAL", "PL", "BUYOPT", "SELLOPT",
                               "OPT_OPEN_VAL", "OPT_PREM", "OPT_PREM_MGN", "OPTPREM_MTM", "CMB", "CL_LIMIT"});
        for (int i = 0; i < kClients; ++i) {
            const double base = (i * 7919) % 500000;
            rows.add({clientCode(i), base + 0.25, base / 4, 300000 - base, (i % 7 - 3) * 1234.5, base / 10,
                      base / 20, base / 8, -(i % 5) * 100.0, (i % 5) * 100.0, (i % 11) * 10.0,
                      i % 3 == 0 ? 500.0 : 0.0, i % 4 == 0 ? 0.0 : 400000.0});
        }
        rows.finish();
    }
    {
        db::BulkInserter rows(db, QStringLiteral("sysadm.holding"), {"PARTY_CD", "VALUE"});
        for (int i = 0; i < kClients; i += 2) rows.add({clientCode(i), 10000.0 + i});
        rows.finish();
    }
    {
        // Nine clients in ten have traded.
        db::BulkInserter rows(db, QStringLiteral("sysadm.fotrnmast"),
                              {"CLIENTCODE", "TRADE_DATE", "TRADESTATUS", "TRADE_TIME", "TRN_QTY"});
        for (int i = 0; i < kClients; ++i) {
            if (i % 10 == 9) continue;
            for (int t = 0; t < kTradesPerClient; ++t)
                rows.add({clientCode(i), kToday, t == 0 ? QStringLiteral("13") : QStringLiteral("11"),
                          QStringLiteral("10:%1:00").arg(t, 2, 10, QLatin1Char('0')), 50.0});
        }
        rows.finish();
    }
}

// The main window, whose controls the stage reads and fills.
struct Window {
    Window() {
        main.resize(1360, 860);
        LiveGridView::layoutGrids(*main.Grid1, *main.GridTotal);
        main.Check2->setChecked(true);
        view = std::make_unique<LiveGridView>(main);
        main.show();
    }
    monitor::Main main;
    std::unique_ptr<LiveGridView> view;
};

void Fill(benchmark::State& state, db::Database* db) {
    livegrid::Request request;
    for (auto _ : state) {
        const livegrid::Result result = livegrid::Fill(*db, request);
        benchmark::DoNotOptimize(result.rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kClients);
}

void GridStage(benchmark::State& state, db::Database* db) {
    Window window;
    window.main.Check2->setChecked(state.range(0) != 0);
    window.view->fillGrid(*db);
    window.main.Grid1->grid()->sort(livegrid::TotalMargin, Qt::DescendingOrder);  // the user's sort
    for (auto _ : state) {
        window.view->fillGrid(*db);
        window.view->Grid_sort();
        window.view->ShowGridTotal();
        window.view->showStatus(*db, kToday);
        QCoreApplication::processEvents();  // the grid repaints what it shows
    }
    state.counters["rows"] = window.main.Grid1->grid()->rowCount();
    state.SetItemsProcessed(state.iterations() * kClients);
}

}  // namespace

int main(int argc, char** argv) {
    benchsupport::useOffscreenPlatform();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    functions::gDetFigureIn = QStringLiteral("A");
    functions::gFigureIn = QStringLiteral("L");

    std::vector<std::unique_ptr<benchsupport::ScratchDatabase>> backends =
        benchsupport::scratchDatabases(QStringLiteral("grid"));
    for (const auto& backend : backends) {
        db::Database& database = backend->db();
        fill(database);
        if (database.backend() == db::Backend::Postgres) database.exec(QStringLiteral("ANALYZE"));
        benchmark::RegisterBenchmark(("Fill/" + backend->backendName()).toStdString().c_str(), Fill,
                                     &database)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("GridStage/" + backend->backendName()).toStdString().c_str(), GridStage,
                                     &database)
            ->Arg(0)
            ->Arg(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();

    backends.clear();
    return 0;
}
