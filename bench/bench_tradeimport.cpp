// The line-by-line trade import with its validation, on a trade file of a busy day: a file into
// an empty day table, and the same file again when every line is already known (what every
// timer tick does for the rest of the day): with the day's keys kept in memory from the import
// before (every tick but the first of a run of the program) and read from the day table (the
// first). SQLite always; PostgreSQL when BRENIT_TEST_PG_URL names a server (the benchmark makes
// a database of its own there and drops it afterwards).
//
//   bench_tradeimport [--lines=1000000] [--without-working-indexes] [benchmark options]
//
// The trade table and the client master get the indexes a new database gives them;
// --without-working-indexes leaves them out, as on a database made before they came.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

#include "bench/tradefilegenerator.h"
#include "core/db/database.h"
#include "core/db/dberror.h"
#include "core/db/schemaeditor.h"
#include "core/schema/backofficetables.h"
#include "monitor/trades/tradeimport.h"

using monitor::TradeImporter;
using monitor::TradeImportResult;
namespace tradefile = monitor::tradefile;

namespace {

int g_lines = 1000000;
bool g_workingIndexes = true;
const QDate kDay(2022, 7, 28);

class NoStatus final : public monitor::TradeImportStatus {
public:
    void showState(const QString&) override {}
    void showCount(const QString&) override {}
};

struct Target {
    std::unique_ptr<QTemporaryDir> dir;  // SQLite
    QString pgDatabase;                  // PostgreSQL
    db::ConnectionSettings admin;
    std::unique_ptr<db::Database> database;

    ~Target() {
        database.reset();
        if (!pgDatabase.isEmpty()) {
            auto server = db::Database::open(admin, {}, db::Database::Schemas::Skip);
            server->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(pgDatabase));
        }
    }
};

std::unique_ptr<Target> freshDatabase(db::Backend backend) {
    auto target = std::make_unique<Target>();
    db::ConnectionSettings settings;
    if (backend == db::Backend::Sqlite) {
        target->dir = std::make_unique<QTemporaryDir>();
        settings.dataDir = target->dir->path();
    } else {
        settings.backend = db::Backend::Postgres;
        settings.password.clear();
        if (!db::ConnectionSettings::fromUrl(qEnvironmentVariable("BRENIT_TEST_PG_URL"), &settings))
            throw db::DbError(QStringLiteral("BRENIT_TEST_PG_URL is not a postgresql:// URL"));
        target->admin = settings;
        target->pgDatabase =
            QStringLiteral("brenit_bench_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        db::Database::open(settings, {}, db::Database::Schemas::Skip)
            ->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0").arg(target->pgDatabase));
        settings.database = target->pgDatabase;
    }
    target->database = db::Database::open(settings);
    db::SchemaEditor editor(*target->database);
    for (const db::TableDef& table :
         {schema::fotrnmastTable(), schema::fobranchfileTable(), schema::partyMasterTable()})
        editor.createTable(table);
    if (g_workingIndexes) {
        // As a new database has them: the validation's clean-ups of the trade table and its
        // client-master step use them.
        editor.createIndex(QStringLiteral("sysadm"), QStringLiteral("FOTRNMAST_IDX_TRADE"),
                           QStringLiteral("fotrnmast"),
                           {QStringLiteral("TRADESTATUS"), QStringLiteral("TRADENO"),
                            QStringLiteral("ORDERNO"), QStringLiteral("USERID")});
        editor.createIndex(QStringLiteral("sysadm"), QStringLiteral("FOTRNMAST_IDX_CLIENT"),
                           QStringLiteral("fotrnmast"), {QStringLiteral("CLIENTCODE")});
        editor.createIndex(QStringLiteral("sysadm"), QStringLiteral("PARTYMST_IDX_CODE"),
                           QStringLiteral("PARTYMST"), {QStringLiteral("PAR_CODE")});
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
        const TradeImportResult result = TradeImporter(*target->database).FOimport(request(), status);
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
    TradeImporter(*target->database).FOimport(request(), status);
    for (auto _ : state) {
        if (!keysKept) {
            state.PauseTiming();
            TradeImporter::forgetKnownTrades();
            state.ResumeTiming();
        }
        report(state, TradeImporter(*target->database).FOimport(request(), status));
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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (qstrncmp(argv[i], "--lines=", 8) == 0)
            g_lines = QByteArray(argv[i] + 8).toInt();
        else if (qstrcmp(argv[i], "--without-working-indexes") == 0)
            g_workingIndexes = false;
    benchmark::RegisterBenchmark("ReadFile", ReadFile)
        ->ArgName("parse")
        ->Arg(0)
        ->Arg(1)
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FirstImport/SQLite", FirstImport, db::Backend::Sqlite)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReImport/SQLite", ReImport, db::Backend::Sqlite, true)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReImport/SQLite/KeysRead", ReImport, db::Backend::Sqlite, false)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    if (!qEnvironmentVariableIsEmpty("BRENIT_TEST_PG_URL")) {
        benchmark::RegisterBenchmark("FirstImport/PostgreSQL", FirstImport, db::Backend::Postgres)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("ReImport/PostgreSQL", ReImport, db::Backend::Postgres, true)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("ReImport/PostgreSQL/KeysRead", ReImport, db::Backend::Postgres, false)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
