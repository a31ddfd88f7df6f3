// The line-by-line trade import with its validation, on a trade file of a busy day: a file into
// an empty day table, and the same file again when every line is already known (what every
// timer tick does for the rest of the day): with the day's keys kept in memory from the import
// before (every tick but the first of a run of the program) and read from the day table (the
// first). SQLite always; PostgreSQL when BRENIT_BENCH_PG_URL or BRENIT_TEST_PG_URL names a server
// (the benchmark makes a database of its own there and drops it afterwards).
//
//   bench_tradeimport [--lines=1000000] [--without-working-indexes] [--without-trade-order-indexes]
//                     [benchmark options]
//
// The trade table and the client master get the indexes a new database gives them;
// --without-working-indexes leaves them out, as on a database made before they came, and
// --without-trade-order-indexes leaves out only the trade editor's two order indexes.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "bench/benchsupport.h"
#include "bench/tradefilegenerator.h"
#include "core/db/database.h"
#include "core/db/dberror.h"
#include "core/db/schemaeditor.h"
#include "core/schema/backofficetables.h"
#include "core/schema/workingindexes.h"
#include "monitor/trades/tradeimport.h"

using monitor::TradeImporter;
using monitor::TradeImportResult;
namespace tradefile = monitor::tradefile;

namespace {

int g_lines = 1000000;
bool g_workingIndexes = true;
bool g_tradeOrderIndexes = true;
const QDate kDay(2022, 7, 28);

class NoStatus final : public monitor::TradeImportStatus {
public:
    void showState(const QString&) override {}
    void showCount(const QString&) override {}
};

// A new database of the backend with the trade table and the client master.
std::unique_ptr<benchsupport::ScratchDatabase> freshDatabase(db::Backend backend) {
    auto target = std::make_unique<benchsupport::ScratchDatabase>(backend, QStringLiteral("trades"));
    db::SchemaEditor editor(target->db());
    for (const db::TableDef& table :
         {schema::fotrnmastTable(), schema::fobranchfileTable(), schema::partyMasterTable()})
        editor.createTable(table);
    if (g_workingIndexes) {
        // As a new database has them: the validation's clean-ups of the trade table and its
        // client-master step use them.
        for (const db::TableDef& table : {schema::fotrnmastTable(), schema::partyMasterTable()})
            schema::createWorkingIndexes(editor, table);
        if (!g_tradeOrderIndexes) benchsupport::dropTradeOrderIndexes(target->db());
    }
    return target;
}

const QString& filePath() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("trade.txt"));
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly) || f.write(benchsupport::tradeFile(g_lines)) < 0)
            qFatal("cannot write the trade file");
        return p;
    }();
    return path;
}

monitor::TradeImportRequest request() {
    monitor::TradeImportRequest r;
    r.tradeFile = filePath();
    r.businessDate = kDay;
    r.proCode = QStringLiteral("PRO");
    return r;
}

void report(benchmark::State& state, const TradeImportResult& result) {
    if (result.outcome != TradeImportResult::Outcome::Imported) state.SkipWithError(qPrintable(result.error));
    state.counters["inserted"] = static_cast<double>(result.inserted);
    state.counters["posted"] = static_cast<double>(result.validation.posted);
    state.SetItemsProcessed(state.items_processed() + result.lines);
}

void FirstImport(benchmark::State& state, db::Backend backend) {
    filePath();
    NoStatus status;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = freshDatabase(backend);
        state.ResumeTiming();
        const TradeImportResult result = TradeImporter(target->db()).FOimport(request(), status);
        state.PauseTiming();
        report(state, result);
        target.reset();
        state.ResumeTiming();
    }
}

// keysKept: the day's keys from the import before, as on every timer tick but the first;
// otherwise read from the day table, as at the first tick after the program started.
void ReImport(benchmark::State& state, db::Backend backend, bool keysKept) {
    filePath();
    NoStatus status;
    auto target = freshDatabase(backend);
    TradeImporter(target->db()).FOimport(request(), status);
    for (auto _ : state) {
        if (!keysKept) {
            state.PauseTiming();
            TradeImporter::forgetKnownTrades();
            state.ResumeTiming();
        }
        report(state, TradeImporter(target->db()).FOimport(request(), status));
    }
    TradeImporter::forgetKnownTrades();
}

// The file alone: every line read and turned into a trade, no database.
void ReadFile(benchmark::State& state) {
    filePath();
    for (auto _ : state) {
        tradefile::Reader reader(filePath());
        reader.open();
        qint64 trades = 0;
        tradefile::Trade trade;
        tradefile::TradeParser parser(kDay);
        const bool parse = state.range(0) != 0;
        while (reader.next())
            if (!parse || !parser.read(reader.line(), &trade)) ++trades;
        benchmark::DoNotOptimize(trades);
        state.SetItemsProcessed(state.items_processed() + trades);
    }
}

const benchsupport::AtStart registered([] {
    g_lines = benchsupport::intOption("--lines", g_lines);
    g_workingIndexes = !benchsupport::flagOption("--without-working-indexes");
    g_tradeOrderIndexes = !benchsupport::flagOption("--without-trade-order-indexes");
    benchmark::RegisterBenchmark("ReadFile", ReadFile)
        ->ArgName("parse")
        ->Arg(0)
        ->Arg(1)
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    for (db::Backend backend : benchsupport::backends()) {
        const std::string name = db::backendName(backend).toStdString();
        const auto onBackend = [backend](auto run, auto... args) {
            return [backend, run, args...](benchmark::State& state) {
                benchsupport::orSkip(state, [&] { run(state, backend, args...); });
            };
        };
        // Five runs of one import each on SQLite, the median reported; a first import on
        // PostgreSQL takes long enough to be measured once (--benchmark_repetitions=5 for more).
        benchmark::internal::Benchmark* first =
            benchmark::RegisterBenchmark(("FirstImport/" + name).c_str(), onBackend(FirstImport))
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        if (backend == db::Backend::Sqlite) first->Repetitions(5)->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("ReImport/" + name).c_str(), onBackend(ReImport, true))
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ReImport/" + name + "/KeysRead").c_str(), onBackend(ReImport, false))
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
});

}  // namespace
