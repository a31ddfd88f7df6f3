// The contract file imports and the price fill they share with the trade import's "Update Rate":
//  - TokenImport / SecurityMasterImport: a generated contract file of 100,000 options and futures
//    (the exchange's 69 fields a line) into SYSADM.FO_TOKENS (then the fill, over an empty trade
//    table) or SYSADM.SECUFNO, each on a table already full from the run before; floors beside
//    them: the same rows written by a bare db::BulkInserter (values ready in memory, no file, no
//    checks) into each table;
//  - PriceFill / PriceFillUnpriced: the fill over the refresh benchmark's day (1,000,000 trade
//    rows, a token for every traded contract), as the day stands (every contract priced) and with
//    the price table emptied first (a price row for every trade date and contract), rolled back
//    after each run; the floor: the columns it reads of every trade, read once.
// SQLite always; PostgreSQL when BRENIT_BENCH_PG_URL or BRENIT_TEST_PG_URL names a server. Five
// runs each; the medians are reported.
//
//   bench_contractimport [--contracts=100000] [benchmark options]
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "bench/benchsupport.h"
#include "core/base/progress.h"
#include "core/db/bulkinserter.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"
#include "core/schema/backofficetables.h"
#include "core/tradeprices.h"
#include "imports/market/contractimport.h"
#include "imports/market/contractstore.h"

namespace {

int g_contracts = 100000;

// Options and futures of 200 symbols over three expiries, strikes stepping by 50 rupees.
QByteArray contractFile(int contracts) {
    QByteArray bytes;
    bytes.reserve(qsizetype(contracts) * 260);
    const qint64 expiries[] = {1343433600, 1345852800, 1348272000};
    for (int i = 0; i < contracts; ++i) {
        const bool future = i % 50 == 0;
        const QByteArray symbol = "SYM" + QByteArray::number(i % 200);
        QList<QByteArray> f(69, QByteArray("0"));
        f[0] = QByteArray::number(35000 + i);
        f[1] = QByteArray::number(i % 200);
        f[2] = future ? "FUTSTK" : "OPTSTK";
        f[3] = symbol;
        f[4] = "EQ";
        f[5] = "x";
        f[6] = QByteArray::number(expiries[i % 3]);
        f[7] = future ? "-1" : QByteArray::number(100000 + (i / 600) * 5000);
        f[8] = future ? "XX" : (i % 2 ? "CE" : "PE");
        f[30] = "250";
        f[53] = symbol + " LTD";
        bytes += f.join('|') + "\n";
    }
    return bytes;
}

const QString& filePath() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("contracts.txt"));
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly) || f.write(contractFile(g_contracts)) < 0)
            qFatal("cannot write the contract file");
        return p;
    }();
    return path;
}

void prepare(db::Database& db) {
    db::Transaction tx(db);
    db::SchemaEditor editor(db);
    editor.createTable(schema::fotrnmastTable());
    editor.createTable(schema::fodailypriceTable());
    tx.commit();
    market::contracts::ContractStore(db).ensureTables();
}

void runImport(benchmark::State& state, db::Database& db, bool securityMaster) {
    prepare(db);
    const market::contracts::Request request{filePath(), securityMaster};
    core::Outcome outcome = market::contracts::ContractImport(db).run(request, core::Progress::none());
    for (auto _ : state) outcome = market::contracts::ContractImport(db).run(request, core::Progress::none());
    if (!outcome.changed) state.SkipWithError(qPrintable(outcome.messages.value(0).text));
    state.counters["lines"] = double(outcome.records.value_or(0));
}

void TokenImport(benchmark::State& state, db::Database& db) {
    runImport(state, db, false);
}

void SecurityMasterImport(benchmark::State& state, db::Database& db) {
    runImport(state, db, true);
}

// The floors: the file's rows, read beforehand, written by a bare inserter into the emptied table.
void runFloor(benchmark::State& state, db::Database& db, bool securityMaster) {
    prepare(db);
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read the contract file");
    QByteArray contents = file.readAll();
    QBuffer buffer(&contents);
    buffer.open(QIODevice::ReadOnly);
    std::vector<market::contracts::TokenRecord> tokens;
    std::vector<market::contracts::MasterRow> master;
    if (securityMaster)
        market::contracts::readSecurityMaster(
            buffer, core::Progress::none(),
            [&](const market::contracts::MasterRow& r) { master.push_back(r); });
    else
        market::contracts::readTokens(buffer, core::Progress::none(),
                                      [&](const market::contracts::TokenRecord& r) { tokens.push_back(r); });
    for (auto _ : state) {
        db::Transaction tx(db);
        market::contracts::ContractStore store(db);
        if (securityMaster) {
            store.beginSecurityMaster();
            for (const auto& row : master) store.addSecurityMaster(row);
        } else {
            store.beginTokens();
            for (const auto& record : tokens) store.addToken(record);
        }
        store.finish();
        tx.commit();
    }
}

void TokenFloor(benchmark::State& state, db::Database& db) {
    runFloor(state, db, false);
}

void SecurityMasterFloor(benchmark::State& state, db::Database& db) {
    runFloor(state, db, true);
}

// The refresh benchmark's day with a token for every traded contract, built on first use and kept.
db::Database& day(db::Backend backend) {
    return benchsupport::kept<benchsupport::ScratchDatabase>(
               backend,
               [backend] {
                   auto made =
                       std::make_unique<benchsupport::ScratchDatabase>(backend, QStringLiteral("pricefill"));
                   db::Database& db = made->db();
                   benchsupport::refreshday::buildDay(db);
                   db::Transaction tx(db);
                   db.exec(QStringLiteral(
                       "INSERT INTO sysadm.FO_TOKENS (TOKEN, CONT_NAME, STRIKEPRICE, OPTIONTYPE)"
                       " SELECT 35000 + ROW_NUMBER() OVER (ORDER BY SECURITYNAME, S, T), SECURITYNAME, S, T"
                       " FROM (SELECT DISTINCT SECURITYNAME, COALESCE(STRIKEPRICE, 0) AS S,"
                       " COALESCE(OPTIONTYPE, 'FX') AS T FROM sysadm.fotrnmast) D"));
                   tx.commit();
                   if (backend == db::Backend::Postgres) db.exec(QStringLiteral("ANALYZE"));
                   return made;
               })
        .db();
}

void runFill(benchmark::State& state, db::Database& db, bool unpriced) {
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db::Transaction tx(db);
        if (unpriced) db.exec(QStringLiteral("DELETE FROM sysadm.fodailyprice"));
        state.ResumeTiming();
        rows = core::addPriceRowsFromTrades(db);
        state.PauseTiming();
        tx.rollback();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}

void PriceFill(benchmark::State& state, db::Database& db) {
    runFill(state, db, false);
}

void PriceFillUnpriced(benchmark::State& state, db::Database& db) {
    runFill(state, db, true);
}

void PriceFillFloor(benchmark::State& state, db::Database& db) {
    benchsupport::runPlainRead(
        state, db,
        QStringLiteral("SELECT ROW_ID, TRADE_DATE, SECURITYNAME, STRIKEPRICE, EXPIRYDATE,"
                       " OPTIONTYPE, TRADEPRICE FROM sysadm.fotrnmast"),
        7);
}

const benchsupport::AtStart registered([] {
    g_contracts = benchsupport::intOption("--contracts", g_contracts);
    benchsupport::registerOnNewDatabases(QStringLiteral("contracts"),
                                         {{"TokenImport", TokenImport},
                                          {"TokenFloor", TokenFloor},
                                          {"SecurityMasterImport", SecurityMasterImport},
                                          {"SecurityMasterFloor", SecurityMasterFloor}});
    benchsupport::registerOnKept<db::Database>({{"PriceFill", PriceFill},
                                                {"PriceFillUnpriced", PriceFillUnpriced},
                                                {"PriceFillFloor", PriceFillFloor}},
                                               day);
});

}  // namespace
