// The data refresh's three modes and the database backup on the refresh benchmark's day
// (benchsupport::refreshday: 1,000,000 trade rows, about 570,000 closing prices, 75,000 risk
// parameters, the ledger, holdings and client master), with the day table of the business date
// holding the day's trades. SQLite always; PostgreSQL too when BRENIT_BENCH_PG_URL (or
// BRENIT_TEST_PG_URL) names a server.
//
// "Refresh/<mode>/<backend>" times one whole mode (its one transaction, committed); the tables
// it changed are given their rows back between iterations, outside the timing. "Backup" writes
// the schema SYSADM into a dump file (counters: the file's size in MB). "ReadFloor" is the
// floor measured in the same run: one plain read of every row and column of the trade table.
// Run with --benchmark_repetitions=5 for medians.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <memory>

#include "bench/benchsupport.h"
#include "core/backup.h"
#include "core/datarefresh.h"
#include "core/db/catalogue.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/schema/daytable.h"

using namespace benchsupport::refreshday;
namespace datarefresh = core::datarefresh;

namespace {

// The refreshed tables' rows, kept aside in tables of their own.
QString keptName(int i) {
    return QStringLiteral("sysadm.bench_kept_%1").arg(i);
}

// The day of a backend with the refreshed tables' rows kept aside and the business date's day
// table. Throws db::DbError when it cannot be built.
class Day {
public:
    explicit Day(db::Backend backend)
        : database_(std::make_unique<benchsupport::ScratchDatabase>(backend, QStringLiteral("dataref"))) {
        buildDay(db());
        db::Transaction tx(db());
        const QStringList& tables = datarefresh::emptiedTables();
        for (int i = 0; i < tables.size(); ++i)
            db().exec(QStringLiteral("CREATE TABLE %1 AS SELECT * FROM %2").arg(keptName(i), tables[i]));
        makeDayTable();
        tx.commit();
    }

    db::Database& db() { return database_->db(); }

    // The rows of the tables the mode empties, and the day table, back as they were.
    void restore(datarefresh::Mode mode) {
        if (mode == datarefresh::Mode::Tuning) return;
        const QStringList& tables = datarefresh::emptiedTables();
        db::Transaction tx(db());
        for (int i = 0; i < tables.size(); ++i) {
            if (mode == datarefresh::Mode::TodaysTrades && i > 0) break;
            db().exec(db().dialect().truncateSql(tables[i]));
            db().exec(QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(tables[i], keptName(i)));
        }
        makeDayTable();
        tx.commit();
        if (db().backend() == db::Backend::Postgres) db().exec(QStringLiteral("ANALYZE"));
    }

private:
    // The day table of the business date with the day's trades, as the imports leave it.
    void makeDayTable() {
        if (db::Catalogue(db()).tableExists(daytable::name(kToday), db::SchemaScope::Sysadm)) return;
        daytable::createIfMissing(db(), kToday);
        db().exec(QStringLiteral("INSERT INTO %1 SELECT * FROM sysadm.fotrnmast WHERE TRADE_DATE = :day")
                      .arg(daytable::qualifiedName(kToday)),
                  {{QStringLiteral(":day"), kToday}});
        daytable::createKeyIndexIfMissing(db(), kToday);
        daytable::createFlagIndexIfMissing(db(), kToday);
    }

    std::unique_ptr<benchsupport::ScratchDatabase> database_;
};

// The day of the backend the benchmark's argument `backendArg` names, built on first use and kept
// for the program's run; nullptr (and the benchmark skipped) when it cannot be built.
Day* dayOf(benchmark::State& state, int backendArg) {
    const db::Backend backend = benchsupport::backendOfArg(state.range(backendArg));
    try {
        return &benchsupport::kept<Day>(backend, [backend] { return std::make_unique<Day>(backend); });
    } catch (const db::DbError& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}

const char* modeName(datarefresh::Mode mode) {
    switch (mode) {
        case datarefresh::Mode::Complete:
            return "complete";
        case datarefresh::Mode::TodaysTrades:
            return "today's trades";
        case datarefresh::Mode::Tuning:
            return "data tuning";
    }
    return "";
}

// Arguments: the mode (0 complete, 1 today's trades, 2 data tuning), the backend (0 SQLite,
// 1 PostgreSQL).
void Refresh(benchmark::State& state) {
    Day* day = dayOf(state, 1);
    if (day == nullptr) return;
    const auto mode = static_cast<datarefresh::Mode>(state.range(0));
    state.SetLabel(std::string(modeName(mode)) + ", " + db::backendName(day->db().backend()).toStdString());
    for (auto _ : state) {
        const core::Outcome outcome = datarefresh::run(day->db(), {mode, kToday, kToday});
        benchmark::DoNotOptimize(outcome.changed);
        state.PauseTiming();
        day->restore(mode);
        state.ResumeTiming();
    }
}

// Argument: the backend.
void Backup(benchmark::State& state) {
    Day* day = dayOf(state, 0);
    if (day == nullptr) return;
    state.SetLabel(db::backendName(day->db().backend()).toStdString());
    QTemporaryDir folder;
    core::backup::Request request;
    request.folder = folder.path();
    request.name = QStringLiteral("DESK");
    request.connection = day->db().settings();
    core::backup::Result result;
    for (auto _ : state) {
        result = core::backup::run(request);
        if (!result.ok) {
            state.SkipWithError(qPrintable(result.error));
            return;
        }
    }
    state.counters["dump_MB"] = static_cast<double>(result.bytes) / (1024.0 * 1024.0);
}

// Argument: the backend.
void ReadFloor(benchmark::State& state) {
    Day* day = dayOf(state, 0);
    if (day == nullptr) return;
    state.SetLabel(db::backendName(day->db().backend()).toStdString());
    qint64 rows = 0;
    for (auto _ : state) {
        rows = 0;
        db::RowReader read(day->db(), QStringLiteral("SELECT * FROM sysadm.fotrnmast"));
        while (read.next()) ++rows;
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void oneRun(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

// Each on the backends the run measures on (argument 0: SQLite, 1: PostgreSQL).
const benchsupport::AtStart registered([] {
    const std::vector<std::int64_t> onBackends = benchsupport::backendArgs();
    benchmark::RegisterBenchmark("Refresh", Refresh)->ArgsProduct({{0, 1, 2}, onBackends})->Apply(oneRun);
    using Run = void (*)(benchmark::State&);
    for (const auto& [name, run] :
         {std::pair<const char*, Run>{"Backup", Backup}, {"ReadFloor", ReadFloor}}) {
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name, run);
        for (std::int64_t arg : onBackends) b->Arg(arg);
        b->Apply(oneRun);
    }
});

}  // namespace
