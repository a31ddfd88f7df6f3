// The comparative positions and the margin tracker over a generated day: the trade rows of the
// refresh benchmark's day (10,000 clients, 1,000,000 trade rows) with its closing prices, and
// 1,000,000 rows of the live margin log (10,000 clients, 100 refreshes each over five days) with
// the client master. Measured: the comparative positions of every client and contract; the
// margin tracker's rows of every date in client and time order; each also as its window's Show puts
// the rows into the grid. Beside each the floor, a plain read of the same rows and nothing else. On SQLite
// and, when BRENIT_BENCH_PG_URL (or BRENIT_TEST_PG_URL) names a server, on PostgreSQL.
#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <map>
#include <memory>

#include "bench/benchsupport.h"
#include "core/db/dberror.h"
#include "core/db/rowreader.h"
#include "core/globals.h"
#include "core/gui/gridmodel.h"
#include "core/ui/gridview.h"
#include "margin/reports/comppositions.h"
#include "margin/reports/margintrack.h"
#include "margin/ui/comparativepositionswindow.h"
#include "margin/ui/margintrackerwindow.h"

namespace {

namespace day = benchsupport::refreshday;

constexpr int kRefreshes = 100;
constexpr int kLogDays = 5;

void loadMarginLog(db::Database& database) {
    db::BulkInserter bulk(database, QStringLiteral("sysadm.LIVEMARGINLOG"),
                          {"CLIENTCD", "SPAN", "MTMVALUE", "MTIME", "TR_DATE"});
    std::mt19937 rng(5);
    for (int r = 0; r < kRefreshes; ++r) {
        const QDate date = day::kToday.addDays(r % kLogDays - (kLogDays - 1));
        const int seconds = 9 * 3600 + 15 * 60 + (r / kLogDays) * 1200;
        const QString time = QStringLiteral("%1:%2:%3")
                                 .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                                 .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        for (int i = 0; i < day::kClients; ++i)
            bulk.add({benchsupport::clientCode(i), double(rng() % 5000000) / 100,
                      double(rng() % 1000000) / 100, time, date});
    }
    bulk.finish();
}

db::Database& generated(db::Backend backend) {
    return benchsupport::kept<benchsupport::ScratchDatabase>(
               backend,
               [backend] {
                   auto made =
                       std::make_unique<benchsupport::ScratchDatabase>(backend, QStringLiteral("comppos"));
                   db::Database& database = made->db();
                   schema::PrepareDatabase(database);
                   const std::vector<day::Underlying> all = day::underlyings();
                   db::Transaction tx(database);
                   day::loadTrades(database, all);
                   day::loadPrices(database, all);
                   day::loadClients(database);
                   loadMarginLog(database);
                   tx.commit();
                   if (backend == db::Backend::Postgres) database.exec(QStringLiteral("ANALYZE"));
                   return made;
               })
        .db();
}

void runPositions(benchmark::State& state, db::Database& database) {
    margin::CompPositionsFilter filter;
    filter.curDate = day::kToday;
    qsizetype rows = 0;
    for (auto _ : state) rows = margin::readCompPositions(database, filter).size();
    state.counters["rows"] = double(rows);
}

// The rows put into the window's grid with their totals: Show over every client and contract of
// the business date.
void runPositionsGrid(benchmark::State& state, db::Database& database) {
    functions::gCurDate = day::kToday.toString(QStringLiteral("dd-MM-yyyy"));
    for (auto _ : state) {
        margin::ComparativePositionsWindow window(database);
        window.showRows();
        state.counters["rows"] = double(window.positionsGrid->grid()->rowCount());
    }
}

// The floor: the trade rows the comparative positions read, each value read once as text.
void runPositionsFloor(benchmark::State& state, db::Database& database) {
    benchsupport::runPlainRead(
        state, database,
        QStringLiteral("SELECT F.CLIENTCODE, F.SYMBOL, F.EXPIRYDATE, F.STRIKEPRICE, F.OPTIONTYPE,"
                       " F.SECURITYNAME, F.INSTRUMENT_TYPE, F.TRADESTATUS, F.TRN_QTY"
                       " FROM sysadm.fotrnmast F WHERE F.CLIENTCODE IS NOT NULL"),
        9);
}

void runTracker(benchmark::State& state, db::Database& database) {
    qsizetype rows = 0;
    for (auto _ : state) rows = margin::readMarginTrack(database, {}).size();
    state.counters["rows"] = double(rows);
}

// The tracker's rows put into the window's grid: Show over every date.
void runTrackerGrid(benchmark::State& state, db::Database& database) {
    for (auto _ : state) {
        margin::MarginTrackerWindow window(database);
        window.fromDateBox->clear();
        window.showRows();
        state.counters["rows"] = double(window.trackGrid->grid()->rowCount());
    }
}

// The floor: the log rows with their client names, each value read once as text, unordered.
void runTrackerFloor(benchmark::State& state, db::Database& database) {
    benchsupport::runPlainRead(
        state, database,
        QStringLiteral("SELECT L.MTIME, L.CLIENTCD, P.PAR_NAME, L.SPAN, L.MTMVALUE, L.TR_DATE"
                       " FROM sysadm.LIVEMARGINLOG L LEFT JOIN sysadm.PARTYMST P"
                       " ON L.CLIENTCD = P.PAR_CODE"),
        6);
}

const benchsupport::AtStart registered([] {
    benchsupport::registerOnKept<db::Database>({{"Positions", &runPositions},
                                                {"PositionsGrid", &runPositionsGrid},
                                                {"PositionsFloor", &runPositionsFloor},
                                                {"Tracker", &runTracker},
                                                {"TrackerGrid", &runTrackerGrid, true},
                                                {"TrackerFloor", &runTrackerFloor}},
                                               generated);
});

}  // namespace
