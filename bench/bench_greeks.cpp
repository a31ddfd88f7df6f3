// The Greeks table rebuild on a generated trade table of 500,000 rows: 20,000 distinct option
// contracts (200 underlyings, three of them indices valued on their futures, two expiries, 25
// strikes, calls and puts; 25 trade rows each), with seven days of closing prices of every option
// and future (the business date, the previous close and five days before) and the cash closes of
// the stocks. Beside it, two floors. "Floor": a plain read of the same trade rows' contract
// columns. "ReadWriteFloor": what the rebuild cannot do without, in one transaction: the trade
// rows it reads (the contract columns of the contracts not yet expired), the two days' closing
// prices, and the whole table replaced by as many rows as the rebuild writes, their values made
// before the run; it makes nothing distinct, looks nothing up and values nothing. The plain read
// alone is not like for like on SQLite: read on its own, the trade table (about 60 MB) stays in
// the connection's 64 MB page cache from one repetition to the next, while the rebuild's prices
// and written rows push it out, so each rebuild reads the table again from the operating system.
// On SQLite and, when BRENIT_BENCH_PG_URL (or BRENIT_TEST_PG_URL) names a server, on PostgreSQL
// in a database of its own, made once per backend and kept for the five repetitions (the rebuild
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

// The rows the rebuild writes, one per traded option contract, with figures of the widths it
// writes.
struct WrittenRow {
    QString instrumentType;
    QString symbol;
    QDate expiry;
    core::Decimal strike;
    QString optionType;
    core::Decimal rate;
    core::Decimal futureRate;
};

std::vector<WrittenRow> writtenRows() {
    std::vector<WrittenRow> rows;
    for (const Underlying& u : underlyings())
        for (int m = 0; m < 2; ++m)
            for (int k = 0; k < kStrikes; ++k) {
                const double strike = std::round(u.price / u.step) * u.step + (k - kStrikes / 2) * u.step;
                for (const bool call : {true, false})
                    rows.push_back(
                        {u.index ? QStringLiteral("OPTIDX") : QStringLiteral("OPTSTK"), u.symbol,
                         kExpiries[m], core::Decimal::fromDouble(strike).round(2),
                         call ? QStringLiteral("CE") : QStringLiteral("PE"),
                         core::Decimal::fromDouble(premium(u, strike, call, m, 1)).round(2),
                         core::Decimal::fromDouble(std::round(u.price * (1.002 + 0.004 * m) * 20) / 20)
                             .round(2)});
            }
    return rows;
}

// The floor of the whole rebuild: its reads and its write, without its own work.
void runReadWriteFloor(benchmark::State& state, db::Database& database) {
    const std::vector<WrittenRow> rows = writtenRows();
    const core::Decimal figures[] = {core::Decimal::fromDouble(0.2137), core::Decimal::fromDouble(0.5123),
                                     core::Decimal::fromDouble(0.0012), core::Decimal::fromDouble(-812.4567),
                                     core::Decimal::fromDouble(23.4567)};
    qint64 read = 0;
    for (auto _ : state) {
        db::Transaction tx(database);
        read = 0;
        double sum = 0;
        {
            db::RowReader trades(database,
                                 QStringLiteral("SELECT INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, STRIKEPRICE,"
                                                " OPTIONTYPE FROM sysadm.fotrnmast WHERE EXPIRYDATE >= :day"),
                                 {{QStringLiteral(":day"), kToday}});
            while (trades.next()) {
                benchmark::DoNotOptimize(trades.text(0));
                benchmark::DoNotOptimize(trades.text(1));
                benchmark::DoNotOptimize(trades.text(2));
                sum += trades.number(3);
                benchmark::DoNotOptimize(trades.text(4));
                ++read;
            }
        }
        {
            db::RowReader prices(
                database,
                QStringLiteral("SELECT WDATE, CONTNAME, EXPIRYDATE, STRIKEPRICE, OPTIONTYPE,"
                               " CLOSPRICE FROM sysadm.fodailyprice WHERE WDATE IN (:d0, :d1)"),
                {{QStringLiteral(":d0"), kToday}, {QStringLiteral(":d1"), kPrevClose}});
            while (prices.next()) {
                benchmark::DoNotOptimize(prices.date(0));
                benchmark::DoNotOptimize(prices.text(1));
                benchmark::DoNotOptimize(prices.date(2));
                benchmark::DoNotOptimize(prices.decimal(3));
                benchmark::DoNotOptimize(prices.text(4));
                benchmark::DoNotOptimize(prices.decimal(5));
                ++read;
            }
        }
        benchmark::DoNotOptimize(sum);
        database.exec(QStringLiteral("DELETE FROM SYSADM.GREEKS"));
        db::BulkInserter insert(database, QStringLiteral("SYSADM.GREEKS"),
                                {"INSTRUMENT_TYPE", "SYMBOL", "EXPIRYDATE", "STRIKEPRICE", "OPTIONTYPE",
                                 "RATE", "FUT_RATE", "SIGMA", "DELTA", "GAMMA", "THETA", "VEGA"});
        for (const WrittenRow& row : rows) {
            insert.text(row.instrumentType)
                .text(row.symbol)
                .date(row.expiry)
                .decimal(row.strike)
                .text(row.optionType)
                .decimal(row.rate)
                .decimal(row.futureRate);
            for (const core::Decimal& figure : figures) insert.decimal(figure);
            insert.endRow();
        }
        insert.finish();
        tx.commit();
    }
    state.counters["rows"] = static_cast<double>(rows.size());
    state.counters["read"] = static_cast<double>(read);
}

const benchsupport::AtStart registered([] {
    benchsupport::registerOnKept<db::Database>(
        {{"Rebuild", &runRebuild}, {"Floor", &runFloor}, {"ReadWriteFloor", &runReadWriteFloor}},
        databaseFor);
});

}  // namespace
