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

#include "core/db/database.h"
#include "core/db/dberror.h"
#include "core/db/schemaeditor.h"
#include "core/schema/backofficetables.h"
#include "monitor/tradeimport.h"

using monitor::TradeImporter;
using monitor::TradeImportResult;
namespace tradefile = monitor::tradefile;

namespace {

int g_lines = 1000000;
bool g_workingIndexes = true;
const QDate kDay(2022, 7, 28);

// A trade file as the terminals write it: 27 fields, CRLF, futures and options of index and
// stock underlyings, a few hundred clients on a few dozen terminals, some trades on the
// member's own account, CTCL ids on most orders, and one modification ("12") per thousand trades.
QByteArray tradeFile(int lines) {
    static const char* const symbols[] = {"NIFTY", "BANKNIFTY", "FINNIFTY", "RELIANCE", "INFY",
                                          "TCS",   "HDFCBANK",  "SBIN",     "ITC",      "TATAMOTORS"};
    static const char* const expiries[] = {"28JUL2022", "25AUG2022", "29SEP2022"};
    QRandomGenerator random(20220728);
    QByteArray out;
    out.reserve(static_cast<qsizetype>(lines) * 215);
    qint64 order = 1100000000000000;
    QByteArrayList fields(27);
    for (int i = 0; i < lines; ++i) {
        if (i > 0 && i % 1000 == 0) {
            // A modification of the trade before: the same trade, order and terminal, another client.
            fields[1] = "12";
            fields[17] = "CL" + QByteArray::number(1000 + random.bounded(800));
            out += fields.join(',') + "\r\n";
            continue;
        }
        const int s = random.bounded(10);
        const bool index = s < 3;
        const bool option = random.bounded(100) < 60;
        const int seconds = 9 * 3600 + 15 * 60 + static_cast<int>(static_cast<qint64>(i) * 22500 / lines);
        const QByteArray time = QStringLiteral("28 Jul 2022 %1:%2:%3")
                                    .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                                    .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                    .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                                    .toLatin1();
        const int terminal = random.bounded(40);
        const bool pro = random.bounded(100) < 5;
        if (random.bounded(3) != 0) ++order;
        fields.fill(QByteArray());
        fields[0] = QByteArray::number(500000000 + i);
        fields[1] = "11";
        fields[2] = option ? (index ? "OPTIDX" : "OPTSTK") : (index ? "FUTIDX" : "FUTSTK");
        fields[3] = symbols[s];
        fields[4] = expiries[random.bounded(3)];
        if (option)
            fields[5] =
                QByteArray::number(index ? 15000 + 50 * random.bounded(60) : 500 + 20 * random.bounded(50));
        fields[6] = option ? (random.bounded(2) == 0 ? "CE" : "PE") : "XX";
        fields[11] = QByteArray::number(20000 + terminal);
        fields[13] = random.bounded(2) == 0 ? "1" : "2";
        fields[14] = QByteArray::number(25 * (1 + random.bounded(20)));
        fields[15] = QByteArray::number(100 + random.bounded(20000) / 20.0, 'f', 2);
        fields[17] = pro ? QByteArray("08756") : "CL" + QByteArray::number(1000 + random.bounded(800));
        fields[18] = "08756";
        fields[21] = time;
        fields[22] = time;
        fields[23] = QByteArray::number(order);
        fields[25] = time;
        fields[26] =
            random.bounded(10) < 8 ? QByteArray::number(111111111111000 + terminal) : QByteArray("0");
        out += fields.join(',') + "\r\n";
    }
    return out;
}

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
        if (!f.open(QIODevice::WriteOnly) || f.write(tradeFile(g_lines)) < 0)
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
