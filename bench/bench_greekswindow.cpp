// The option Greeks window on a generated day: 50,000 net positions of 5,000 member clients (20
// branches, 100 groups; ten positions each over 100 symbols: futures and calls and puts of two
// expiries and ten strikes) with a Greeks row for every option contract. Measured: one tick of
// the refresh timer (the branch, group and client totals read and shown) and one Show without
// the rebuild (the three totals and the whole detail). Beside them, the floor: a plain read of
// the same positions' columns. On SQLite and, when BRENIT_BENCH_PG_URL (or BRENIT_TEST_PG_URL)
// names a server, on PostgreSQL in a database of its own, built once per backend. On SQLite also
// the parts: the totals read alone, the three totals computed from read positions, the detail
// read alone.
#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <map>
#include <memory>

#include "bench/benchsupport.h"
#include "core/db/bulkinserter.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/schema/schemaupgrade.h"
#include "positions/ui/optiongreekswindow.h"

namespace {

constexpr int kClients = 5000;
constexpr int kPositionsPerClient = 10;
constexpr int kSymbols = 100;
constexpr int kStrikes = 10;
const QDate kExpiries[] = {QDate(2024, 7, 25), QDate(2024, 8, 29)};

QString symbolName(int s) {
    return QStringLiteral("SYM%1").arg(s, 3, 10, QLatin1Char('0'));
}

double strikeOf(int s, int k) {
    return 100.0 + 10.0 * s + 5.0 * k;
}

void buildDay(db::Database& database) {
    schema::PrepareDatabase(database);
    db::Transaction tx(database);
    {
        db::BulkInserter clients(database, QStringLiteral("SYSADM.PARTYMST"),
                                 {"PAR_CODE", "PAR_NAME", "BRANCHIND", "GROUPCLIENT", "MEMBER"});
        for (int c = 0; c < kClients; ++c) {
            clients.text(benchsupport::clientCode(c))
                .text(QStringLiteral("Client %1").arg(c))
                .text(QStringLiteral("BR%1").arg(c % 20))
                .text(QStringLiteral("G%1").arg(c % 100))
                .text(QStringLiteral("Y"))
                .endRow();
        }
        clients.finish();
    }
    {
        db::BulkInserter greeks(database, QStringLiteral("SYSADM.GREEKS"),
                                {"INSTRUMENT_TYPE", "SYMBOL", "EXPIRYDATE", "STRIKEPRICE", "OPTIONTYPE",
                                 "RATE", "FUT_RATE", "SIGMA", "DELTA", "GAMMA", "THETA", "VEGA"});
        for (int s = 0; s < kSymbols; ++s)
            for (const QDate& expiry : kExpiries)
                for (int k = 0; k < kStrikes; ++k)
                    for (const bool call : {true, false}) {
                        const double strike = strikeOf(s, k);
                        const double future = strikeOf(s, kStrikes / 2);
                        greeks.text(QStringLiteral("OPTSTK"))
                            .text(symbolName(s))
                            .date(expiry)
                            .number(strike)
                            .text(call ? QStringLiteral("CE") : QStringLiteral("PE"))
                            .number(5.5)
                            .number(future)
                            .number(0.2345)
                            .number(call ? 0.5123 - 0.04 * (k - 5) : -0.4877 - 0.04 * (k - 5))
                            .number(0.0123)
                            .number(-12.3456)
                            .number(8.7654)
                            .endRow();
                    }
        greeks.finish();
    }
    {
        db::BulkInserter netpos(database, QStringLiteral("SYSADM.NETPOS"),
                                {"CODE", "INSTRUMENT_TYPE", "SYMBOL", "EXPIRYDATE", "OPTIONTYPE",
                                 "STRIKEPRICE", "PURQTY", "PUR_VALUE", "SALEQTY", "SALE_VALUE", "NET_QTY",
                                 "NET_VALUE", "AVGRATE", "OPT_NET_AVG", "CLOSE_RATE", "MTM", "OPT_MTM"});
        for (int c = 0; c < kClients; ++c)
            for (int p = 0; p < kPositionsPerClient; ++p) {
                const int n = c * kPositionsPerClient + p;
                const int s = (c * 7 + p * 13) % kSymbols;
                const int kind = n % 5;  // 0 future, 1 and 2 calls, 3 and 4 puts
                const int k = (n / 5) % kStrikes;
                const QDate& expiry = kExpiries[(n / 3) % 2];
                const qint64 qty = (n % 2 ? 1 : -1) * 50 * (1 + n % 4);
                const double rate = kind == 0 ? strikeOf(s, kStrikes / 2) : 2.5 + (n % 40) * 0.05;
                netpos.text(benchsupport::clientCode(c))
                    .text(kind == 0 ? QStringLiteral("FUTSTK") : QStringLiteral("OPTSTK"))
                    .text(symbolName(s))
                    .date(expiry);
                if (kind == 0)
                    netpos.text(QStringLiteral("FX")).null();
                else
                    netpos.text(kind < 3 ? QStringLiteral("CE") : QStringLiteral("PE"))
                        .number(strikeOf(s, k));
                netpos.integer(qty > 0 ? qty : 0)
                    .number(qty > 0 ? qty * rate : 0)
                    .integer(qty < 0 ? -qty : 0)
                    .number(qty < 0 ? -qty * rate : 0)
                    .integer(qty)
                    .number(qty * rate)
                    .number(rate)
                    .number(rate)
                    .number(rate + 0.35)
                    .number(qty * 0.35)
                    .number(qty * 0.35)
                    .endRow();
            }
        netpos.finish();
    }
    tx.commit();
    if (database.backend() == db::Backend::Postgres) database.exec(QStringLiteral("ANALYZE"));
}

struct Day {
    std::unique_ptr<benchsupport::ScratchDatabase> database;
    std::unique_ptr<positions::OptionGreeksWindow> window;
};

// The day of a backend with its window, built on first use and kept for the program's run.
Day& dayFor(db::Backend backend) {
    return benchsupport::kept<Day>(backend, [backend] {
        auto day = std::make_unique<Day>();
        day->database = std::make_unique<benchsupport::ScratchDatabase>(backend, QStringLiteral("greekswin"));
        buildDay(day->database->db());
        day->window = std::make_unique<positions::OptionGreeksWindow>(day->database->db());
        day->window->prepareGrids();
        day->window->calculateCheck->setChecked(false);
        return day;
    });
}

void runTick(benchmark::State& state, Day& day) {
    for (auto _ : state) day.window->refreshTotals();
}

void runShow(benchmark::State& state, Day& day) {
    for (auto _ : state) day.window->showGreeks();
}

// The floor: the positions' columns the totals read, read once without joins or sums.
void runFloor(benchmark::State& state, Day& day) {
    qint64 rows = 0;
    for (auto _ : state) {
        db::Query q(
            day.database->db(),
            QStringLiteral("SELECT CODE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, OPTIONTYPE, STRIKEPRICE,"
                           " NET_QTY, AVGRATE, MTM, OPT_MTM FROM SYSADM.NETPOS"));
        q.exactNumbers().exec();
        rows = 0;
        while (q.next()) {
            benchmark::DoNotOptimize(q.text(0));
            benchmark::DoNotOptimize(q.decimal(6));
            ++rows;
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void runRead(benchmark::State& state, Day& day) {
    for (auto _ : state) benchmark::DoNotOptimize(positions::greeks::readTotalsPositions(day.database->db()));
}

void runTotals(benchmark::State& state, Day& day) {
    const auto all = positions::greeks::readTotalsPositions(day.database->db());
    for (auto _ : state) {
        for (auto key : {positions::greeks::TotalsKey::Branch, positions::greeks::TotalsKey::Group,
                         positions::greeks::TotalsKey::Client})
            benchmark::DoNotOptimize(positions::greeks::greeksTotals(all, key));
    }
}

void runDetail(benchmark::State& state, Day& day) {
    for (auto _ : state)
        benchmark::DoNotOptimize(positions::greeks::readDetail(day.database->db(), {}, false));
}

const benchsupport::AtStart registered([] {
    benchsupport::registerOnKept<Day>({{"TimerTick", &runTick},
                                       {"Show", &runShow},
                                       {"Floor", &runFloor},
                                       {"Read", &runRead, true},
                                       {"Totals", &runTotals, true},
                                       {"Detail", &runDetail, true}},
                                      dayFor);
});

}  // namespace
