#pragma once

// What the benchmark programs share: the one main function (benchmain.cpp) and what a program
// hands it (its own options, the benchmarks it registers when the application stands); the
// backends a run measures on and the databases it measures in (SQLite in a folder of its own;
// PostgreSQL as a database made for the run on the server BRENIT_BENCH_PG_URL, else
// BRENIT_TEST_PG_URL, names, dropped afterwards); what a program keeps for its whole run, released
// before the application object goes; and the generated days.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/dates.h"
#include "core/db/bulkinserter.h"
#include "core/db/connectionsettings.h"
#include "core/db/database.h"
#include "core/db/dberror.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/schema/schemaupgrade.h"

namespace benchsupport {

// ---------------------------------------------------------------- the program and the main

// Work a program does once the shared main has the application object standing, before the
// benchmarks run: setting its own options and globals, registering the benchmarks made at run
// time (those of each backend the run measures on). Declared once at namespace scope:
//     const benchsupport::AtStart registered([] { ... });
class AtStart {
public:
    explicit AtStart(std::function<void()> work) { all().push_back(std::move(work)); }

    // Every program's work, in the order declared; run by the shared main.
    static std::vector<std::function<void()>>& all() {
        static std::vector<std::function<void()>> works;
        return works;
    }
};

// The value of the program option `name` ("--lines" for "--lines=200000") on the command line,
// `fallback` when it is absent or not a number. The benchmark library leaves such options alone.
inline int intOption(const char* name, int fallback) {
    const QString prefix = QLatin1String(name) + QLatin1Char('=');
    for (const QString& argument : QCoreApplication::arguments())
        if (argument.startsWith(prefix)) {
            bool ok = false;
            const int value = argument.mid(prefix.size()).toInt(&ok);
            return ok ? value : fallback;
        }
    return fallback;
}

// Whether the program option `name` ("--without-working-indexes") is on the command line.
inline bool flagOption(const char* name) {
    return QCoreApplication::arguments().contains(QLatin1String(name));
}

// The usual way a benchmark here is reported: each of five repetitions one iteration, in
// milliseconds, the mean, median and spread of the five shown.
inline void medianOfFive(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
}

// ---------------------------------------------------------------- the backends

// The PostgreSQL server to measure on: BRENIT_BENCH_PG_URL, else BRENIT_TEST_PG_URL; empty when
// neither is set.
inline QString postgresUrl() {
    const QString url = qEnvironmentVariable("BRENIT_BENCH_PG_URL");
    return url.isEmpty() ? qEnvironmentVariable("BRENIT_TEST_PG_URL") : url;
}

// The settings of that server's administration connection (the password only from the URL);
// false when no server is named or the text is not a postgresql:// URL.
inline bool postgresServer(db::ConnectionSettings* admin) {
    db::ConnectionSettings settings;
    settings.backend = db::Backend::Postgres;
    settings.password.clear();
    const QString url = postgresUrl();
    if (url.isEmpty() || !db::ConnectionSettings::fromUrl(url, &settings) ||
        settings.backend != db::Backend::Postgres)
        return false;
    *admin = settings;
    return true;
}

// The backends a run measures on: SQLite always, PostgreSQL when a server is named.
inline std::vector<db::Backend> backends() {
    std::vector<db::Backend> all{db::Backend::Sqlite};
    db::ConnectionSettings admin;
    if (postgresServer(&admin)) all.push_back(db::Backend::Postgres);
    return all;
}

// For benchmarks that take the backend as an argument: 0 for SQLite, 1 for PostgreSQL, the
// arguments of the backends the run measures on, and the backend of an argument.
inline std::vector<std::int64_t> backendArgs() {
    std::vector<std::int64_t> args;
    for (db::Backend backend : backends()) args.push_back(backend == db::Backend::Sqlite ? 0 : 1);
    return args;
}
inline db::Backend backendOfArg(std::int64_t arg) {
    return arg == 0 ? db::Backend::Sqlite : db::Backend::Postgres;
}

// The backend as the end of a benchmark's name ("ShowSqlite", "ShowPostgres"); the names with
// the backend after a slash use db::backendName ("Fill/SQLite").
inline std::string backendSuffix(db::Backend backend) {
    return backend == db::Backend::Sqlite ? "Sqlite" : "Postgres";
}

// A database of the benchmark's own, open while this object lives: SQLite in a temporary folder,
// or on PostgreSQL a new database ("brenit_bench_<tag>_...") dropped again at the end.
class ScratchDatabase {
public:
    // Throws db::DbError when the database cannot be made, on PostgreSQL also when no server is
    // named.
    ScratchDatabase(db::Backend backend, const QString& tag) : backend_(backend) {
        if (backend == db::Backend::Sqlite) {
            if (!dir_.isValid()) throw db::DbError(QStringLiteral("cannot make a temporary folder"));
            db::ConnectionSettings settings;
            settings.dataDir = dir_.path();
            database_ = db::Database::open(settings);
            return;
        }
        if (!postgresServer(&admin_))
            throw db::DbError(
                QStringLiteral("set BRENIT_BENCH_PG_URL or BRENIT_TEST_PG_URL to a postgresql:// URL"));
        const QString name = QStringLiteral("brenit_bench_%1_%2_%3")
                                 .arg(tag)
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
        openAdmin()->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0").arg(name));
        pgName_ = name;
        db::ConnectionSettings own = admin_;
        own.database = name;
        try {
            database_ = db::Database::open(own);
        } catch (const db::DbError&) {
            drop();
            throw;
        }
    }
    ~ScratchDatabase() {
        database_.reset();
        drop();
    }
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    db::Database& db() { return *database_; }
    db::Backend backend() const { return backend_; }
    // "SQLite" or "PostgreSQL", for the benchmarks' names and labels.
    QString backendName() const { return db::backendName(backend_); }

private:
    // The server's own database, where the benchmark's database is made and dropped; no schemas.
    std::unique_ptr<db::Database> openAdmin() const {
        return db::Database::open(admin_, {}, db::Database::Schemas::Skip);
    }

    void drop() {
        if (pgName_.isEmpty()) return;
        try {
            openAdmin()->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(pgName_));
        } catch (const db::DbError& e) {
            std::fprintf(stderr, "cannot drop the benchmark database %s: %s\n", qPrintable(pgName_),
                         e.what());
        }
        pgName_.clear();
    }

    db::Backend backend_;
    QTemporaryDir dir_;
    db::ConnectionSettings admin_;
    QString pgName_;
    std::unique_ptr<db::Database> database_;
};

// Runs `body`; a db::DbError it throws (PostgreSQL without a server named, a statement that
// failed, a day that could not be built) skips the benchmark with its message.
template <class Body>
void orSkip(benchmark::State& state, Body&& body) {
    try {
        body();
    } catch (const db::DbError& e) {
        state.SkipWithError(e.what());
    }
}

// Runs `run(state, database)` on a new database of the backend, dropped when it returns; skipped
// as orSkip says.
template <class Run>
void onNewDatabase(benchmark::State& state, db::Backend backend, const QString& tag, Run&& run) {
    orSkip(state, [&] {
        ScratchDatabase database(backend, tag);
        run(state, database.db());
    });
}

// A benchmark's work on a backend's database (or on what a program keeps of it: a day with its
// window), and its name without the backend. `sqliteOnly`: measured on SQLite alone.
template <class T = db::Database>
struct Named {
    const char* name;
    void (*run)(benchmark::State&, T&);
    bool sqliteOnly = false;
};

// Registers each of `runs` once per backend the run measures on, all of SQLite's first, as the
// benchmark <name><Sqlite|Postgres> ("ShowSqlite"): `body(state, backend, run)`. `settings` sets
// how each is run and reported.
template <class T, class Body>
void registerOnBackends(const std::vector<Named<T>>& runs, Body body,
                        void (*settings)(benchmark::internal::Benchmark*)) {
    for (db::Backend backend : backends())
        for (const Named<T>& named : runs) {
            if (named.sqliteOnly && backend != db::Backend::Sqlite) continue;
            benchmark::RegisterBenchmark(
                (named.name + backendSuffix(backend)).c_str(),
                [backend, run = named.run, body](benchmark::State& state) { body(state, backend, run); })
                ->Apply(settings);
        }
}

// registerOnBackends with each run on a new database of the backend ("brenit_bench_<tag>_..."
// on PostgreSQL), dropped after it.
inline void registerOnNewDatabases(const QString& tag, const std::vector<Named<>>& runs,
                                   void (*settings)(benchmark::internal::Benchmark*) = medianOfFive) {
    registerOnBackends(
        runs,
        [tag](benchmark::State& state, db::Backend backend, void (*run)(benchmark::State&, db::Database&)) {
            onNewDatabase(state, backend, tag, run);
        },
        settings);
}

// registerOnBackends with each run on what `get(backend)` gives: the backend's day, built on first
// use and kept for the program's run (see kept below).
template <class T, class Get>
void registerOnKept(const std::vector<Named<T>>& runs, Get get,
                    void (*settings)(benchmark::internal::Benchmark*) = medianOfFive) {
    registerOnBackends(
        runs,
        [get](benchmark::State& state, db::Backend backend, void (*run)(benchmark::State&, T&)) {
            orSkip(state, [&] { run(state, get(backend)); });
        },
        settings);
}

// ---------------------------------------------------------------- what a program keeps

// What is released when the benchmarks have run, last made first. It goes while the application
// object still stands: a database must not outlive its SQL driver, nor a widget the application.
inline std::vector<std::function<void()>>& releasers() {
    static std::vector<std::function<void()>> all;
    return all;
}

// Releases everything kept (the shared main calls it when the benchmarks have run).
inline void releaseKept() {
    for (auto release = releasers().rbegin(); release != releasers().rend(); ++release) (*release)();
    releasers().clear();
}

// The thing of a backend that `make` builds on first use (a database with a generated day, a
// window over it), kept for the program's run and released by releaseKept. Each call site passes
// its own lambda, so each has its own slots. A thing that needs another kept thing makes it in
// `make`, and is released before it. When `make` throws db::DbError, later calls throw the same
// message instead of building again.
template <class T, class Make>
T& kept(db::Backend backend, Make make) {
    struct Slot {
        std::unique_ptr<T> thing;
        QString error;
    };
    static std::map<db::Backend, Slot> all;
    Slot& slot = all[backend];
    if (slot.thing) return *slot.thing;
    if (!slot.error.isEmpty()) throw db::DbError(slot.error);
    try {
        slot.thing = make();
    } catch (const db::DbError& e) {
        slot.error = QString::fromUtf8(e.what());
        throw;
    }
    // Registered once the first thing is made, after what it was made from.
    static const bool registered = (releasers().push_back([] { all.clear(); }), true);
    (void)registered;
    return *slot.thing;
}

// ---------------------------------------------------------------- floors

// A floor of many benchmarks: the rows of `sql` in one transaction, the first `columns` values of
// each read once as text and nothing else done with them. Returns the rows read.
inline std::size_t plainRead(db::Database& database, const QString& sql, int columns,
                             const db::Binds& binds = {}) {
    db::Transaction tx(database);
    db::RowReader read(database, sql, binds);
    std::size_t length = 0;
    std::size_t rows = 0;
    while (read.next()) {
        for (int c = 0; c < columns; ++c) length += read.text(c).size();
        ++rows;
    }
    benchmark::DoNotOptimize(length);
    tx.commit();
    return rows;
}

// plainRead once per iteration, with the rows of the last as the counter "rows".
inline void runPlainRead(benchmark::State& state, db::Database& database, const QString& sql, int columns,
                         const db::Binds& binds = {}) {
    std::size_t rows = 0;
    for (auto _ : state) rows = plainRead(database, sql, columns, binds);
    state.counters["rows"] = double(rows);
}

// Drops the trade editor's two order indexes from a new database's trade table, as on a database
// made before they came: what they cost the imports that write the table is measured against it.
inline void dropTradeOrderIndexes(db::Database& database) {
    for (const char* index : {"FOTRNMAST_IDX_SYMTIME", "FOTRNMAST_IDX_TIME"})
        database.exec(QStringLiteral("DROP INDEX sysadm.%1").arg(QLatin1String(index)));
}

// ---------------------------------------------------------------- the generated days

// The code of the i-th client (from 0): "C00001", "C00002", ...
inline QString clientCode(int i) {
    return QStringLiteral("C%1").arg(i + 1, 5, 10, QLatin1Char('0'));
}

// The sixteen risk-array columns of system.repcat$_param_file: PARA01 to PARA16.
inline QStringList riskArrayColumns() {
    QStringList columns;
    for (int i = 1; i <= 16; ++i) columns << QStringLiteral("PARA%1").arg(i, 2, 10, QLatin1Char('0'));
    return columns;
}

// ---------------------------------------------------------------- the refresh benchmark's day

// The realistic day of the live margin refresh benchmark (bench_refresh.cpp describes it): 10,000
// clients, 1,000,000 trade rows, a full-size risk-parameter table, 22 days of closing prices,
// ledger entries, holdings, the client master and the previous day's exchange margin file. Other
// benchmarks that measure work on a whole day build the same one.
namespace refreshday {

const QDate kToday(2024, 7, 24);
const QDate kPrevClose(2024, 7, 23);
const QDate kExpired(2024, 6, 27);
const QList<QDate> kExpiries = {QDate(2024, 7, 25), QDate(2024, 8, 29), QDate(2024, 9, 26)};
constexpr int kClients = 10000;
constexpr int kSymbols = 200;
constexpr int kIndices = 3;
const QString kMember = QStringLiteral("M001");
// The site's cross-margin clients.
const QStringList kEligible = {"C00001", "C00002", "C00003", "C00004", "C00005"};
constexpr int kPriceDays = 22;  // the business date, the previous close and 20 days before

struct Underlying {
    QString symbol;
    bool index = false;
    double price = 0;
    double step = 0;  // strike interval
    int strikes = 0;  // on each side of the money
    QString futType() const { return index ? QStringLiteral("FUTIDX") : QStringLiteral("FUTSTK"); }
    QString optType() const { return index ? QStringLiteral("OPTIDX") : QStringLiteral("OPTSTK"); }
};

inline std::vector<Underlying> underlyings() {
    std::mt19937 rng(7);
    std::vector<Underlying> all;
    const char* indices[kIndices] = {"NIFTY", "BANKNIFTY", "FINNIFTY"};
    const double indexPrices[kIndices] = {24400, 52300, 23200};
    for (int i = 0; i < kIndices; ++i) all.push_back({indices[i], true, indexPrices[i], 50, 75});
    std::uniform_real_distribution<double> price(80, 6000);
    for (int i = kIndices; i < kSymbols; ++i) {
        const double p = std::round(price(rng) * 20) / 20;
        const double step = p < 250 ? 2.5 : p < 1000 ? 10 : p < 3000 ? 20 : 50;
        all.push_back({QStringLiteral("STK%1").arg(i, 3, 10, QLatin1Char('0')), false, p, step, 30});
    }
    return all;
}

// The scenario factors of the sixteen risk scenarios (price moves of 1/3, 2/3 and 1 of the
// range, volatility up and down, and the two extreme moves).
constexpr double kMoves[16] = {0,       0,       1. / 3, 1. / 3, -1. / 3, -1. / 3, 2. / 3, 2. / 3,
                               -2. / 3, -2. / 3, 1,      1,      -1,      -1,      3,      -3};

inline void loadRiskParameters(db::Database& database, const std::vector<Underlying>& all) {
    QStringList columns = {"EXCHANGE", "WDATE", "INSTRUMENT_TYPE", "SYMBOL", "INDEXTYPE", "EXPDATE", "PRICE"};
    columns << benchsupport::riskArrayColumns();
    columns << "SPREADVAL"
            << "DELTA"
            << "STRIKEPRICE"
            << "CALLPUTFLAG";
    db::BulkInserter bulk(database, QStringLiteral("system.repcat$_param_file"), columns);
    const QVariant none;
    const auto add = [&](const QString& kind, const Underlying& u, const QString& indexType,
                         const QDate& expiry, const QVariant& price, const std::array<double, 16>& para,
                         const QVariant& spread, const QVariant& delta, const QVariant& strike,
                         const QString& callPut) {
        QVariantList row = {QStringLiteral("NSE"), kToday, kind, u.symbol, indexType, expiry, price};
        for (double p : para) row << std::round(p * 1e6) / 1e6;
        row << spread << delta << strike << callPut;
        bulk.add(row);
    };
    for (const Underlying& u : all) {
        const double range = u.price * (u.index ? 0.06 : 0.12);
        for (int m = 0; m < kExpiries.size(); ++m) {
            const QDate& expiry = kExpiries[m];
            const double futPrice = std::round(u.price * (1 + 0.004 * (m + 1)) * 20) / 20;
            std::array<double, 16> risk{};
            for (int i = 0; i < 16; ++i)
                risk[static_cast<std::size_t>(i)] = -range * kMoves[i] * (i >= 14 ? 0.35 : 1);
            add({}, u, "FUT", expiry, none, risk, none, 1.0, 0.0, {});
            add("C", u, "FUT", expiry, futPrice, {}, none, none, none, {});
            for (int k = -u.strikes; k <= u.strikes; ++k) {
                const double strike = std::round(u.price / u.step) * u.step + k * u.step;
                if (strike <= 0) continue;
                for (const char* cp : {"C", "P"}) {
                    const bool call = cp[0] == 'C';
                    const double moneyness = (u.price - strike) / u.price * (call ? 1 : -1);
                    const double delta =
                        std::round((call ? 1 : -1) * 1 / (1 + std::exp(-12 * moneyness)) * 1e6) / 1e6;
                    const double premium = std::max(
                        0.05,
                        std::round((std::max(0.0, moneyness * u.price) + u.price * 0.02 * (m + 1)) * 20) /
                            20);
                    std::array<double, 16> para{};
                    for (int i = 0; i < 16; ++i)
                        para[static_cast<std::size_t>(i)] =
                            -delta * range * kMoves[i] + (i % 2 ? -1 : 1) * premium * 0.1;
                    // Half of the option rows come as price rows with a strike and a price.
                    add(k % 2 ? QStringLiteral("C") : QString(), u, "OPT", expiry, premium, para, none, delta,
                        strike, cp);
                }
            }
        }
        add("C", u, "OPT", {}, u.price, {}, none, none, none, {});
        add({}, u, "OPT", {}, none, {}, u.price * 0.005, none, none, {});
        add("S", u, "OPT", {}, 0.0, {}, u.price * 0.004, none, none, {});
    }
    bulk.finish();
}

struct Contract {
    const Underlying* u;
    bool future;
    QDate expiry;
    double strike;
    QString optionType;
};

inline Contract randomContract(const Underlying& u, std::mt19937& rng) {
    const QDate expiry = kExpiries[static_cast<int>(rng() % 10 < 6 ? 0 : rng() % 10 < 7 ? 1 : 2)];
    if (rng() % 3 == 0) return {&u, true, expiry, 0, QStringLiteral("FX")};
    const int k = static_cast<int>(rng() % 21) - 10;
    const double strike = std::round(u.price / u.step) * u.step + k * u.step;
    return {&u, false, expiry, strike, rng() % 2 ? QStringLiteral("CE") : QStringLiteral("PE")};
}

// 1,000,000 trade rows: per client about 5 underlyings with 4 open contracts each (4 trades a
// contract), one closed contract per underlying (2 trades) and 10 trades of expired contracts.
inline qint64 loadTrades(db::Database& database, const std::vector<Underlying>& all) {
    db::BulkInserter bulk(database, QStringLiteral("sysadm.fotrnmast"),
                          {"TRADENO", "ORDERNO", "TRADE_DATE", "TRADE_TIME", "INSTRUMENT_TYPE", "SYMBOL",
                           "EXPIRYDATE", "STRIKEPRICE", "OPTIONTYPE", "SECURITYNAME", "TRN_QTY", "BUYSELLIND",
                           "TRADEPRICE", "CLIENTCODE", "ORGCLIENTID", "USERID", "TRADESTATUS"});
    std::mt19937 rng(11);
    qint64 tradeNo = 1000000;
    const auto trade = [&](const QString& client, const Contract& c, double quantity, const QDate& date,
                           const QString& status) {
        const Underlying& u = *c.u;
        const QString instrument = c.future ? u.futType() : u.optType();
        bulk.add({QString::number(++tradeNo), QString::number(tradeNo * 3), date, QStringLiteral("10:15:22"),
                  instrument, u.symbol, c.expiry, c.future ? QVariant() : QVariant(c.strike), c.optionType,
                  dates::contractName(instrument, u.symbol, c.expiry), quantity, quantity > 0 ? "1" : "2",
                  c.future ? u.price : 25.5, client, client, QStringLiteral("U1"), status});
    };
    for (int i = 0; i < kClients; ++i) {
        const QString client = benchsupport::clientCode(i);
        const int lot = 25 + static_cast<int>(rng() % 4) * 25;
        for (int s = 0; s < 5; ++s) {
            // Indices are held by many clients, stocks spread evenly.
            const Underlying& u =
                all[static_cast<std::size_t>(s == 0 && i % 2 ? i % kIndices : rng() % all.size())];
            for (int p = 0; p < 4; ++p) {
                const Contract c = randomContract(u, rng);
                const int lots = static_cast<int>(rng() % 9) - 4;
                const double net = (lots == 0 ? 1 : lots) * lot;
                double sum = 0;
                for (int t = 0; t < 3; ++t) {
                    const double q = (static_cast<int>(rng() % 7) - 3) * lot;
                    trade(client, c, q == 0 ? lot : q, kToday.addDays(-static_cast<int>(rng() % 20)),
                          t == 0 ? QStringLiteral("13") : QStringLiteral("11"));
                    sum += q == 0 ? lot : q;
                }
                trade(client, c, net - sum, kToday, QStringLiteral("11"));
            }
            const Contract closed = randomContract(u, rng);
            trade(client, closed, lot, kToday.addDays(-1), QStringLiteral("11"));
            trade(client, closed, -lot, kToday, QStringLiteral("11"));
        }
        for (int t = 0; t < 10; ++t) {
            Contract old = randomContract(all[rng() % all.size()], rng);
            old.expiry = kExpired;
            trade(client, old, (t % 2 ? -1 : 1) * lot, kExpired.addDays(-static_cast<int>(rng() % 20)),
                  QStringLiteral("11"));
        }
    }
    return bulk.finish();
}

inline void loadRest(db::Database& database, const std::vector<Underlying>& all) {
    {
        db::BulkInserter bulk(database, QStringLiteral("sysadm.FOMTMPER"),
                              {"INSTRUMENT", "LOTSIZE", "MTMVALPER", "OTM"});
        for (const Underlying& u : all) bulk.add({u.symbol, 50, u.index ? 2.0 : 3.5, 5.0});
        bulk.finish();
    }
    {
        db::BulkInserter bulk(database, QStringLiteral("sysadm.OTM_POSITION"),
                              {"INSTRU", "SYM", "EXPDT", "STRK", "CALLPUT", "MTMVALPER"});
        for (const Underlying& u : all)
            for (const QDate& expiry : kExpiries)
                for (int k = 8; k <= u.strikes; ++k) {
                    const double atm = std::round(u.price / u.step) * u.step;
                    bulk.add({u.optType(), u.symbol, expiry, atm + k * u.step, QStringLiteral("CE"), 5.0});
                    bulk.add({u.optType(), u.symbol, expiry, atm - k * u.step, QStringLiteral("PE"), 5.0});
                }
        bulk.finish();
    }
    {
        db::BulkInserter bulk(database, QStringLiteral("sysadm.CONTRACTS"),
                              {"INSTRUMENT_TYPE", "SYMBOL", "EXPIRYDATE", "CONTNAME", "LOTSIZE"});
        for (const Underlying& u : all)
            for (const QDate& expiry : kExpiries)
                bulk.add(
                    {u.futType(), u.symbol, expiry, dates::contractName(u.futType(), u.symbol, expiry), 50});
        bulk.finish();
    }
}

// The closing price of a contract of the m-th expiry: a future as its risk parameters price it,
// an option its intrinsic value and time value (as the risk parameters' premium).
inline double futurePrice(const Underlying& u, int m) {
    return std::round(u.price * (1 + 0.004 * (m + 1)) * 20) / 20;
}
inline double optionPremium(const Underlying& u, double strike, bool call, int m) {
    const double moneyness = (u.price - strike) / u.price * (call ? 1 : -1);
    return std::max(0.05,
                    std::round((std::max(0.0, moneyness * u.price) + u.price * 0.02 * (m + 1)) * 20) / 20);
}

// The closing prices: every contract the trades can name (futures, and options of 10 strikes on
// either side of the money) on the business date, the previous close and 20 days before, and
// the expired series on its expiry day.
inline void loadPrices(db::Database& database, const std::vector<Underlying>& all) {
    db::BulkInserter bulk(
        database, QStringLiteral("sysadm.fodailyprice"),
        {"WDATE", "CONTNAME", "STRIKEPRICE", "OPTIONTYPE", "CLOSPRICE", "EXPIRYDATE", "LOTSIZE"});
    const auto series = [&](const QDate& date, const Underlying& u, const QDate& expiry, int m,
                            double drift) {
        bulk.add({date, dates::contractName(u.futType(), u.symbol, expiry), 0.0, QStringLiteral("FX"),
                  std::round(futurePrice(u, m) * drift * 20) / 20, expiry, 50});
        const QString name = dates::contractName(u.optType(), u.symbol, expiry);
        for (int k = -10; k <= 10; ++k) {
            const double strike = std::round(u.price / u.step) * u.step + k * u.step;
            for (const bool call : {true, false})
                bulk.add({date, name, strike, call ? QStringLiteral("CE") : QStringLiteral("PE"),
                          std::round(optionPremium(u, strike, call, m) * drift * 20) / 20, expiry, 50});
        }
    };
    for (int day = 0; day < kPriceDays; ++day) {
        const QDate date = day == 0 ? kToday : kPrevClose.addDays(1 - day);
        for (const Underlying& u : all)
            for (int m = 0; m < kExpiries.size(); ++m) series(date, u, kExpiries[m], m, 1 - 0.001 * day);
    }
    for (const Underlying& u : all) series(kExpired, u, kExpired, 0, 0.97);
    bulk.finish();
}

// The baskets (BANKNIFTY of the first 12 stocks, NIFTY of the first 50) and the five cross-margin
// clients' basket futures in the second expiry.
inline void loadCrossMargin(db::Database& database, const std::vector<Underlying>& all) {
    {
        db::BulkInserter bulk(database, QStringLiteral("sysadm.crossmargin"), {"INDEX1", "SYMBOL", "UNITS"});
        for (int i = 0; i < 12; ++i)
            bulk.add({"BANKNIFTY", all[static_cast<std::size_t>(kIndices + i)].symbol, 100 + 25 * i});
        for (int i = 0; i < 50; ++i)
            bulk.add({"NIFTY", all[static_cast<std::size_t>(kIndices + i)].symbol, 50 + 10 * i});
        bulk.finish();
    }
    db::BulkInserter bulk(database, QStringLiteral("sysadm.fotrnmast"),
                          {"TRADENO", "ORDERNO", "TRADE_DATE", "TRADE_TIME", "INSTRUMENT_TYPE", "SYMBOL",
                           "EXPIRYDATE", "OPTIONTYPE", "SECURITYNAME", "TRN_QTY", "BUYSELLIND", "TRADEPRICE",
                           "CLIENTCODE", "ORGCLIENTID", "USERID", "TRADESTATUS"});
    qint64 tradeNo = 9000000;
    for (const QString& client : kEligible)
        for (int i = 0; i < 50; ++i) {
            const Underlying& u = all[static_cast<std::size_t>(kIndices + i)];
            const double quantity = (50 + 10 * i) * 3;
            bulk.add({QString::number(++tradeNo), QString::number(tradeNo * 3), kToday.addDays(-2),
                      QStringLiteral("11:02:10"), u.futType(), u.symbol, kExpiries[1], QStringLiteral("FX"),
                      dates::contractName(u.futType(), u.symbol, kExpiries[1]), quantity, "1",
                      futurePrice(u, 1), client, client, QStringLiteral("U1"), QStringLiteral("11")});
        }
    bulk.finish();
}

// The client master: every client with a name, a branch and a group code, a limit for every
// third client.
inline void loadPartyMaster(db::Database& database) {
    db::BulkInserter bulk(database, QStringLiteral("sysadm.PARTYMST"),
                          {"PAR_CODE", "PAR_NAME", "BRANCHIND", "GROUPCLIENT", "CLLIMIT"});
    for (int c = 0; c < kClients; ++c)
        bulk.add({benchsupport::clientCode(c), QStringLiteral("Client %1").arg(c),
                  QStringLiteral("BR%1").arg(c % 20), QStringLiteral("G%1").arg(c % 50),
                  c % 3 ? QVariant() : QVariant(500000.0 + 1000 * (c % 7))});
    bulk.finish();
}

// The client side: five ledger entries per client, holdings of every third client, the client
// master (a limit for every third client, branch and group codes) and the exchange's margin file
// of the previous close.
inline void loadClients(db::Database& database) {
    {
        db::BulkInserter bulk(database, QStringLiteral("sysadm.partytrn"),
                              {"PARTY_CD", "WDATE", "CREDIT", "DEBIT", "TRN_TYPE", "NARR"});
        for (int c = 0; c < kClients; ++c)
            for (int e = 0; e < 5; ++e)
                bulk.add({benchsupport::clientCode(c), kToday.addDays(-30 * e), e % 2 ? 0.0 : 100000.0 + c,
                          e % 2 ? 25000.5 + e : 0.0, e % 2 ? QStringLiteral("DR") : QStringLiteral("CR"),
                          e % 2 ? QStringLiteral("Margin payment") : QStringLiteral("Funds received")});
        bulk.finish();
    }
    {
        db::BulkInserter bulk(database, QStringLiteral("sysadm.holding"), {"PARTY_CD", "VALUE"});
        for (int c = 0; c < kClients; c += 3) bulk.add({benchsupport::clientCode(c), 20000.0 + 7 * c});
        bulk.finish();
    }
    loadPartyMaster(database);
    {
        db::BulkInserter bulk(
            database, QStringLiteral("sysadm.FOMARGIN"),
            {"WDATE", "CLIENTCD", "ACTUALCODE", "MARGIN", "INITMARGIN", "MTMVALUE", "SLNO", "FILETYPE"});
        for (int c = 0; c < kClients; ++c) {
            const double initial = 40000.0 + (c * 7919) % 300000;
            bulk.add({kPrevClose, benchsupport::clientCode(c), benchsupport::clientCode(c), initial * 0.97,
                      initial, initial / 5, c + 1, QStringLiteral("MG13")});
        }
        bulk.finish();
    }
}

// A database with the program's tables and the day's rows.
inline void buildDay(db::Database& database) {
    schema::PrepareDatabase(database);
    const std::vector<Underlying> all = underlyings();
    db::Transaction tx(database);
    loadRiskParameters(database, all);
    loadTrades(database, all);
    loadRest(database, all);
    loadPrices(database, all);
    loadCrossMargin(database, all);
    loadClients(database);
    tx.commit();
    if (database.backend() == db::Backend::Postgres) database.exec(QStringLiteral("ANALYZE"));
}

}  // namespace refreshday

}  // namespace benchsupport
