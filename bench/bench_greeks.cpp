// The Greeks table rebuild on a generated trade table of 500,000 rows: 20,000 distinct option
// contracts (200 underlyings, three of them indices valued on their futures, two expiries, 25
// strikes, calls and puts; 25 trade rows each), with seven days of closing prices of every option
// and future (the business date, the previous close and five days before) and the cash closes of
// the stocks. Beside it, the floor: a plain read of the same trade rows' contract columns. On
// SQLite and, when BRENIT_BENCH_PG_URL (or BRENIT_TEST_PG_URL) names a server, on PostgreSQL in a
// database of its own, made once per backend and kept for the five repetitions (the rebuild
// replaces the whole table each time).
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>

#include "bench/benchsupport.h"
#include "core/dates.h"
#include "core/db/bulkinserter.h"
#include "core/db/dberror.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/schema/schemaupgrade.h"
#include "positions/greeks/greeksrebuild.h"

namespace {

constexpr int kUnderlyings = 200;
constexpr int kStrikes = 25;
constexpr int kTradesPerContract = 25;
constexpr int kPriceDays = 7;
const QDate kToday(2024, 7, 24);
const QDate kPrevClose(2024, 7, 23);
const QDate kExpiries[] = {QDate(2024, 7, 25), QDate(2024, 8, 29)};

struct Underlying {
    QString symbol;
    bool index = false;
    double price = 0;
    double step = 0;
};

std::vector<Underlying> underlyings() {
    std::vector<Underlying> all = {
        {"NIFTY", true, 24400, 50}, {"BANKNIFTY", true, 52300, 100}, {"MINIFTY", true, 24400, 50}};
    for (int i = static_cast<int>(all.size()); i < kUnderlyings; ++i) {
        const double price = 100 + (i * 7919) % 4000;
        all.push_back({QStringLiteral("STK%1").arg(i, 3, 10, QLatin1Char('0')), false, price,
                       std::max(1.0, std::round(price / 50))});
    }
    return all;
}

// A premium that looks like one: intrinsic value and some time value, in 5 paise.
double premium(const Underlying& u, double strike, bool call, int expiry, double drift) {
    const double intrinsic = std::max(0.0, call ? u.price - strike : strike - u.price);
    const double time =
        u.price * 0.02 * (expiry + 1) * std::exp(-std::fabs(u.price - strike) / (u.price * 0.1));
    return std::max(0.05, std::round((intrinsic + time) * drift * 20) / 20);
}

void buildDay(db::Database& database) {
    schema::PrepareDatabase(database);
    const std::vector<Underlying> all = underlyings();
    db::Transaction tx(database);
    {
        db::BulkInserter trades(
            database, QStringLiteral("sysadm.fotrnmast"),
            {"TRADENO", "TRADE_DATE", "INSTRUMENT_TYPE", "SYMBOL", "EXPIRYDATE", "STRIKEPRICE", "OPTIONTYPE",
             "SECURITYNAME", "TRN_QTY", "TRADEPRICE", "CLIENTCODE", "TRADESTATUS"});
        qint64 tradeNo = 0;
        for (int t = 0; t < kTradesPerContract; ++t)
            for (const Underlying& u : all)
                for (int m = 0; m < 2; ++m) {
                    const QString type = u.index ? QStringLiteral("OPTIDX") : QStringLiteral("OPTSTK");
                    const QString name = dates::contractName(type, u.symbol, kExpiries[m]);
                    for (int k = 0; k < kStrikes; ++k) {
                        const double strike =
                            std::round(u.price / u.step) * u.step + (k - kStrikes / 2) * u.step;
                        for (const bool call : {true, false}) {
                            ++tradeNo;
                            trades.text(QString::number(tradeNo))
                                .date(kToday.addDays(-(t % 20)))
                                .text(type)
                                .text(u.symbol)
                                .date(kExpiries[m])
                                .number(strike)
                                .text(call ? QStringLiteral("CE") : QStringLiteral("PE"))
                                .text(name)
                                .integer(t % 2 ? 50 : -50)
                                .number(premium(u, strike, call, m, 1))
                                .text(benchsupport::clientCode(static_cast<int>(tradeNo % 10000)))
                                .text(t == 0 ? QStringLiteral("13") : QStringLiteral("11"))
                                .endRow();
                        }
                    }
                }
        trades.finish();
    }
    {
        db::BulkInserter prices(
            database, QStringLiteral("sysadm.fodailyprice"),
            {"WDATE", "CONTNAME", "EXPIRYDATE", "STRIKEPRICE", "OPTIONTYPE", "CLOSPRICE", "FLAG"});
        for (int day = 0; day < kPriceDays; ++day) {
            const QDate date = day == 0 ? kToday : kPrevClose.addDays(1 - day);
            const double drift = 1 - 0.002 * day;
            for (const Underlying& u : all)
                for (int m = 0; m < 2; ++m) {
                    const QString fut = u.index ? QStringLiteral("FUTIDX") : QStringLiteral("FUTSTK");
                    const QString opt = u.index ? QStringLiteral("OPTIDX") : QStringLiteral("OPTSTK");
                    prices.date(date)
                        .text(dates::contractName(fut, u.symbol, kExpiries[m]))
                        .date(kExpiries[m])
                        .integer(0)
                        .text(QStringLiteral("FX"))
                        .number(std::round(u.price * (1.002 + 0.004 * m) * drift * 20) / 20)
                        .text(QStringLiteral("C"))
                        .endRow();
                    const QString name = dates::contractName(opt, u.symbol, kExpiries[m]);
                    for (int k = 0; k < kStrikes; ++k) {
                        const double strike =
                            std::round(u.price / u.step) * u.step + (k - kStrikes / 2) * u.step;
                        for (const bool call : {true, false})
                            prices.date(date)
                                .text(name)
                                .date(kExpiries[m])
                                .number(strike)
                                .text(call ? QStringLiteral("CE") : QStringLiteral("PE"))
                                .number(premium(u, strike, call, m, drift))
                                .text(QStringLiteral("C"))
                                .endRow();
                    }
                }
        }
        prices.finish();
    }
    {
        db::BulkInserter cash(database, QStringLiteral("sysadm.ratefile"), {"RATE_SYMBOL", "CLOS"});
        for (const Underlying& u : all)
            if (!u.index) cash.text(u.symbol).number(u.price).endRow();
        cash.finish();
    }
    database.exec(QStringLiteral("UPDATE sysadm.parameter SET PCLOSDATE = :d"),
                  {{QStringLiteral(":d"), kPrevClose}});
    tx.commit();
    if (database.backend() == db::Backend::Postgres) database.exec(QStringLiteral("ANALYZE"));
}

// One database per backend, built on first use and kept for the program's run.
db::Database& databaseFor(db::Backend backend) {
    return benchsupport::kept<benchsupport::ScratchDatabase>(
               backend,
               [backend] {
                   auto made =
                       std::make_unique<benchsupport::ScratchDatabase>(backend, QStringLiteral("greeks"));
                   buildDay(made->db());
                   return made;
               })
        .db();
}

void runRebuild(benchmark::State& state, db::Database& database) {
    for (auto _ : state) {
        positions::GreeksRebuild rebuild(database);
        const core::Outcome outcome = rebuild.rebuild(kToday);
        if (!outcome.changed) {
            state.SkipWithError(qPrintable(outcome.messages.isEmpty() ? QStringLiteral("rebuild failed")
                                                                      : outcome.messages[0].text));
            return;
        }
    }
    state.counters["rows"] = database.scalar(QStringLiteral("SELECT COUNT(*) FROM SYSADM.GREEKS")).toDouble();
}

// The floor: every trade row's contract columns read once, in a transaction as the rebuild reads
// them.
void runFloor(benchmark::State& state, db::Database& database) {
    qint64 rows = 0;
    for (auto _ : state) {
        db::Transaction tx(database);
        db::RowReader reader(database,
                             QStringLiteral("SELECT INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, STRIKEPRICE,"
                                            " OPTIONTYPE FROM sysadm.fotrnmast"));
        rows = 0;
        double sum = 0;
        while (reader.next()) {
            benchmark::DoNotOptimize(reader.text(0));
            benchmark::DoNotOptimize(reader.text(1));
            benchmark::DoNotOptimize(reader.date(2));
            sum += reader.number(3);
            benchmark::DoNotOptimize(reader.text(4));
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
        tx.commit();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

const benchsupport::AtStart registered([] {
    benchsupport::registerOnKept<db::Database>({{"Rebuild", &runRebuild}, {"Floor", &runFloor}}, databaseFor);
});

}  // namespace
