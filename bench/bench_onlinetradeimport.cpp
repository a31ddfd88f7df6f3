// The online trade import on a busy day's trade file: the file into a new day table, each trade
// posted with its contra row and the day's prices replaced, in one transaction; beside it the
// floor, a raw bulk insert of the same trades into an empty day table. Each five times, one
// import each on a new database. SQLite always; PostgreSQL when BRENIT_BENCH_PG_URL or
// BRENIT_TEST_PG_URL names a server.
//
//   bench_onlinetradeimport [--lines=200000] [benchmark options]
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "bench/benchsupport.h"
#include "bench/tradefilegenerator.h"
#include "core/base/progress.h"
#include "core/db/bulkinserter.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"
#include "core/schema/backofficetables.h"
#include "core/schema/daytable.h"
#include "monitor/trades/onlinetradeimport.h"

namespace {

// Default used when no --lines option is given. The registration at the end of the file sets it
// before a benchmark can call filePath(), which generates the file once, so a later change would
// have no effect.
int g_lines = 200000;
// The same day as the text "28-07-2022" in the import's request. The floor parses its trades with
// it and names its day table from it, so the two must change together.
const QDate kDay(2022, 7, 28);

// Creates the three standing tables and the sequence but no day table, so creating that one falls
// into the timed part. The caller owns the database and decides when it goes.
std::unique_ptr<benchsupport::ScratchDatabase> freshDatabase(db::Backend backend) {
    auto target = std::make_unique<benchsupport::ScratchDatabase>(backend, QStringLiteral("online"));
    db::SchemaEditor editor(target->db());
    for (const db::TableDef& table :
         {schema::fotrnmastTable(), schema::fobranchfileTable(), schema::fodailypriceTable()})
        editor.createTable(table);
    editor.createSequence();
    return target;
}

// Generated on the first call and shared by both benchmarks, so they work on identical trades. The
// directory is static too, because the file must outlive every run that reads it.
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

void OnlineImport(benchmark::State& state, db::Backend backend) {
    monitor::OnlineTradeImportRequest request;
    request.tradeDate = QStringLiteral("28-07-2022");
    // Evaluated before the loop, so generating the file is never timed.
    request.tradeFile = filePath();
    request.proCode = QStringLiteral("PRO");
    request.exchangeCode = QStringLiteral("NSE");
    for (auto _ : state) {
        state.PauseTiming();
        // Each round needs a new database: in a used one the day table would already exist and
        // hold the trades of the round before.
        auto target = freshDatabase(backend);
        state.ResumeTiming();
        const monitor::TradeImportResult result =
            monitor::OnlineTradeImport(target->db()).FOimport(request, core::Progress::none());
        state.PauseTiming();
        if (result.outcome != monitor::TradeImportResult::Outcome::Imported)
            state.SkipWithError(qPrintable(result.error));
        state.counters["inserted"] = static_cast<double>(result.inserted);
        // Dropped explicitly while the clock is stopped; left to the end of the loop body, it
        // would be destroyed after timing resumes.
        target.reset();
        state.ResumeTiming();
    }
}

// The same trades, already read, bulk-inserted into an empty day table: what writing the rows
// costs at the least.
void RawInsert(benchmark::State& state, db::Backend backend) {
    std::vector<monitor::tradefile::Trade> trades;
    {
        monitor::tradefile::Reader reader(filePath());
        reader.open();
        monitor::tradefile::TradeParser parser(kDay);
        monitor::tradefile::Trade trade;
        // The parser's result is false for a usable trade; a line with any other result is left
        // out. The one Trade object is refilled for each line and copied into the vector.
        while (reader.next())
            if (!parser.read(reader.line(), &trade)) trades.push_back(trade);
    }
    // The order must match the chain of calls below, value by value: 17 columns, 17 calls.
    // ORGCLIENTID and CLIENTCODE both receive the trade's client code.
    const QStringList columns = {"TRADENO",     "TRADE_DATE", "INSTRUMENT_TYPE", "SYMBOL",     "EXPIRYDATE",
                                 "STRIKEPRICE", "OPTIONTYPE", "TRADEPRICE",      "TRADE_TIME", "TRN_QTY",
                                 "USERID",      "ORDERNO",    "ORGCLIENTID",     "CLIENTCODE", "SECURITYNAME",
                                 "TRADESTATUS", "TMID"};
    for (auto _ : state) {
        state.PauseTiming();
        auto target = freshDatabase(backend);
        state.ResumeTiming();
        db::Transaction tx(target->db());
        daytable::createIfMissing(target->db(), kDay);
        // The index exists before the first row goes in, so the floor includes the cost of keeping
        // it up to date.
        daytable::createKeyIndexIfMissing(target->db(), kDay);
        db::BulkInserter rows(target->db(), daytable::qualifiedName(kDay), columns);
        for (const monitor::tradefile::Trade& t : trades)
            rows.text(t.tradeNo)
                .date(t.tradeDate)
                .text(t.instrumentType)
                .text(t.symbol)
                .date(t.expiry)
                .decimal(t.strikePrice)
                .text(t.optionType)
                .decimal(t.tradePrice)
                .text(t.tradeTime)
                .integer(t.quantity)
                .text(t.userId)
                .text(t.orderNo)
                .text(t.clientCode)
                .text(t.clientCode)
                .text(t.contractName)
                .text(t.status)
                .text(t.tmid)
                .endRow();
        // Finishing before the commit keeps the whole insert inside the transaction, and both
        // steps count towards the measured time.
        rows.finish();
        tx.commit();
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
}

const benchsupport::AtStart registered([] {
    g_lines = benchsupport::intOption("--lines", g_lines);
    for (db::Backend backend : benchsupport::backends()) {
        const std::string name = db::backendName(backend).toStdString();
        // Adapts a function of state and backend to the callable the library expects, which takes
        // the state alone. Backend and function are captured by value because the benchmark runs
        // after this loop has ended.
        const auto onBackend = [backend](auto run) {
            return [backend, run](benchmark::State& state) {
                benchsupport::orSkip(state, [&] { run(state, backend); });
            };
        };
        benchsupport::medianOfFive(
            benchmark::RegisterBenchmark(("OnlineImport/" + name).c_str(), onBackend(OnlineImport)));
        benchsupport::medianOfFive(
            benchmark::RegisterBenchmark(("RawInsert/" + name).c_str(), onBackend(RawInsert)));
    }
});

}  // namespace
