// The expiry position window's two heavy steps. Scrip wise P&L over the window's generated day
// (bench/expiryday.h: 1,000,000 trade rows of 10,000 clients, the client master, a full price
// table), valued at the business date's closes, per contract and per symbol; beside it the
// floor, a plain read of the same trade rows and nothing else, read just before each run. On
// SQLite and, when BRENIT_BENCH_PG_URL (or BRENIT_TEST_PG_URL) names a server, on PostgreSQL in
// a database of its own. And the valuation of 200,000 position lines at eighteen prices of the
// percent ladder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "bench/benchsupport.h"
#include "bench/expiryday.h"
#include "core/db/dberror.h"
#include "core/db/rowreader.h"
#include "scenarios/scrippl.h"
#include "scenarios/valuation.h"

namespace {

using core::Decimal;

// One generated day per backend (bench/expiryday.h), built on first use.
using benchsupport::expiryday::day;

// The floor: every trade row of the clients in the client master, the columns the report reads,
// each value read once as text. Returns the rows read.
std::size_t readFloor(db::Database& database) {
    return benchsupport::plainRead(
        database,
        QStringLiteral("SELECT F.SECURITYNAME, SUBSTR(F.INSTRUMENT_TYPE, 1, 3), F.SYMBOL,"
                       " F.EXPIRYDATE, F.STRIKEPRICE, F.OPTIONTYPE, F.TRN_QTY, F.TRADEPRICE"
                       " FROM sysadm.fotrnmast F JOIN sysadm.PARTYMST P"
                       " ON F.CLIENTCODE = P.PAR_CODE"),
        8);
}

// The processor time of this thread, in milliseconds: on a loaded machine the wall time of a
// run tells more about the other programs than about this one.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The report and its floor in turn, so that both meet the same load on a shared machine: the
// time is the report's; the counters floor_ms and floor_cpu_ms the floor's (wall and processor
// time), read just before it.
void runScripPl(benchmark::State& state, db::Database& database, bool summary) {
    scenarios::ScripPlRequest request;
    request.priceDate = benchsupport::refreshday::kToday;
    request.segment = QStringLiteral("FO");
    request.summary = summary;
    std::size_t rows = 0;
    std::size_t read = 0;
    double floorMs = 0;
    double floorCpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto started = std::chrono::steady_clock::now();
        const double cpu = threadCpuMs();
        read = readFloor(database);
        floorCpuMs = threadCpuMs() - cpu;
        floorMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        state.ResumeTiming();
        const scenarios::ScripPlReport report = scenarios::scripPl(database, request);
        rows = report.rows.size();
        benchmark::DoNotOptimize(report.total);
    }
    state.counters["rows"] = double(rows);
    state.counters["trades"] = double(read);
    state.counters["floor_ms"] = floorMs;
    state.counters["floor_cpu_ms"] = floorCpuMs;
}

void runScripPlRows(benchmark::State& state, db::Database& database) {
    runScripPl(state, database, false);
}
void runScripPlSummary(benchmark::State& state, db::Database& database) {
    runScripPl(state, database, true);
}

// 200,000 lines: futures, calls and puts of 200 symbols (every 50th a EUR pair), with figures
// of two decimals.
std::vector<scenarios::PositionLine> lines() {
    std::mt19937 rng(5);
    std::vector<scenarios::PositionLine> all;
    all.reserve(200000);
    const char* types[] = {"FX", "CE", "PE"};
    for (int i = 0; i < 200000; ++i) {
        scenarios::PositionLine l;
        l.group = QStringLiteral("G%1").arg(i % 50);
        l.clientCode = benchsupport::clientCode(i / 20);
        l.partyName = l.clientCode;
        l.scrip = i % 50 == 0 ? QStringLiteral("EURINR") : QStringLiteral("STK%1").arg(i % 200);
        l.exch = QString::fromLatin1(types[i % 3]);
        const int base = 100 + int(rng() % 5000);
        l.strike = i % 3 ? Decimal(base + int(rng() % 20) * 10 - 100) : Decimal(0);
        l.buyQty = Decimal(50 * int(rng() % 10));
        l.saleQty = Decimal(50 * int(rng() % 10));
        l.buyValue = l.buyQty * Decimal::fromParts(base * 100 + int(rng() % 100), 2);
        l.saleValue = l.saleQty * Decimal::fromParts(base * 100 + int(rng() % 100), 2);
        l.netQty = l.buyQty - l.saleQty;
        l.netValue = l.saleValue - l.buyValue;
        l.clos = i % 7 ? Decimal::fromParts(base * 100 + 5, 2) : Decimal::null();
        l.futRate = i % 11 ? Decimal::fromParts(base * 100 + 35, 2) : Decimal::null();
        all.push_back(l);
    }
    return all;
}

void Valuation(benchmark::State& state) {
    static const std::vector<scenarios::PositionLine> all = lines();
    scenarios::ValuationSettings settings;
    settings.percentStep = Decimal::fromParts(100, 2);
    for (int k = 0; k < scenarios::kLadderSize; ++k) {
        settings.prices[k] = Decimal(5200 + 50 * k);
        settings.eurPrices[k] = Decimal(60) + Decimal::fromParts(25, 2) * Decimal(k);
    }
    // As the grid fill values them: one line at a time into one reused place.
    const scenarios::LineValuer valuer(settings);
    scenarios::ValuedLine valued;
    for (auto _ : state) {
        for (const scenarios::PositionLine& line : all) {
            valuer.value(line, valued);
            benchmark::DoNotOptimize(valued.rates.data());
        }
    }
    state.counters["lines"] = double(all.size());
}

BENCHMARK(Valuation)->Apply(benchsupport::medianOfFive);

const benchsupport::AtStart registered([] {
    benchsupport::registerOnKept<db::Database>(
        {{"ScripPl", &runScripPlRows}, {"ScripPlSummary", &runScripPlSummary}}, day);
});

}  // namespace
