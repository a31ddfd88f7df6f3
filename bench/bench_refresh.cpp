// The live margin refresh's margin stages (open positions, SPAN and exposure margin) over a
// realistic day: 10,000 clients, 1,000,000 trade rows (200,000 open positions over 200
// underlyings, closed and expired contracts beside them) and a full-size risk-parameter table
// (about 75,000 rows). SQLite always; PostgreSQL too when BRENIT_BENCH_PG_URL (or
// BRENIT_TEST_PG_URL) names a server, on a database made for the run and dropped afterwards.
//
// Beside the trades the day holds what the later stages read: 22 days of closing prices of every
// traded contract, a few ledger entries per client, holdings, the client master with limits, the
// previous day's exchange margin file, the NIFTY and BANKNIFTY baskets and five cross-margin
// clients holding basket futures.
//
// "Refresh" is one whole refresh frame with only the margin stages plugged in (one transaction,
// committed); the phases beside it show where the time goes: the open positions (one read of
// the trades that also gives the client live margin its trade figures, and the positions
// written), that read of the trades alone, the client live margin with the figures of that read
// and on its own (as "P/L Only" runs it, reading the trades itself), reading the SPAN stage's
// inputs, the arithmetic, writing the margin tables. "WholeRefresh" is the frame
// with every stage plugged in as the main window plugs them, the grid stages through the logic
// layer instead of the widgets, kept from one refresh to the next as the window keeps it;
// "FirstRefresh" the same with a new frame, as the first refresh of a session; their counters
// give each stage's time in milliseconds (the open positions and SPAN stage read from the
// frame's timing rows in sysadm.performance). "ReadWriteFloor" is what any refresh costs at the
// least on the same day: its inputs read once and its output rows written once. "GridStage" is
// the grid side alone: the grid rows, the user's sort, the totals row, the status boxes and the
// exchange summary. Each is run five times and reported with its minimum and median.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/db/bulkinserter.h"
#include "core/db/database.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/globals.h"
#include "core/schema/schemaupgrade.h"
#include "monitor/clientlivemargin.h"
#include "monitor/crossmarginbenefit.h"
#include "monitor/exchangesummary.h"
#include "monitor/livegrid.h"
#include "monitor/marginlog.h"
#include "monitor/openpositions.h"
#include "monitor/refresh.h"
#include "monitor/spanmargin.h"
#include "monitor/tradepass.h"
#include "monitor/ui/main.h"

using core::Clock;
using monitor::ClientLiveMarginParams;
using monitor::LiveMarginRefresh;
using monitor::RefreshContext;
using monitor::RefreshRequest;
using monitor::RefreshStages;
using monitor::SpanMarginStage;
namespace exchangesummary = monitor::exchangesummary;
namespace livegrid = monitor::livegrid;

namespace {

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

class BenchClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime(kToday, QTime(11, 30)); }
};

struct Underlying {
    QString symbol;
    bool index = false;
    double price = 0;
    double step = 0;  // strike interval
    int strikes = 0;  // on each side of the money
    QString futType() const { return index ? QStringLiteral("FUTIDX") : QStringLiteral("FUTSTK"); }
    QString optType() const { return index ? QStringLiteral("OPTIDX") : QStringLiteral("OPTSTK"); }
};

std::vector<Underlying> underlyings() {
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

void loadRiskParameters(db::Database& database, const std::vector<Underlying>& all) {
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

Contract randomContract(const Underlying& u, std::mt19937& rng) {
    const QDate expiry = kExpiries[static_cast<int>(rng() % 10 < 6 ? 0 : rng() % 10 < 7 ? 1 : 2)];
    if (rng() % 3 == 0) return {&u, true, expiry, 0, QStringLiteral("FX")};
    const int k = static_cast<int>(rng() % 21) - 10;
    const double strike = std::round(u.price / u.step) * u.step + k * u.step;
    return {&u, false, expiry, strike, rng() % 2 ? QStringLiteral("CE") : QStringLiteral("PE")};
}

// 1,000,000 trade rows: per client about 5 underlyings with 4 open contracts each (4 trades a
// contract), one closed contract per underlying (2 trades) and 10 trades of expired contracts.
qint64 loadTrades(db::Database& database, const std::vector<Underlying>& all) {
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

void loadRest(db::Database& database, const std::vector<Underlying>& all) {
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
double futurePrice(const Underlying& u, int m) {
    return std::round(u.price * (1 + 0.004 * (m + 1)) * 20) / 20;
}
double optionPremium(const Underlying& u, double strike, bool call, int m) {
    const double moneyness = (u.price - strike) / u.price * (call ? 1 : -1);
    return std::max(0.05,
                    std::round((std::max(0.0, moneyness * u.price) + u.price * 0.02 * (m + 1)) * 20) / 20);
}

// The closing prices: every contract the trades can name (futures, and options of 10 strikes on
// either side of the money) on the business date, the previous close and 20 days before, and
// the expired series on its expiry day.
void loadPrices(db::Database& database, const std::vector<Underlying>& all) {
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
void loadCrossMargin(db::Database& database, const std::vector<Underlying>& all) {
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

// The client side: five ledger entries per client, holdings of every third client, the client
// master (a limit for every third client, branch and group codes) and the exchange's margin file
// of the previous close.
void loadClients(db::Database& database) {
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
    {
        db::BulkInserter bulk(database, QStringLiteral("sysadm.PARTYMST"),
                              {"PAR_CODE", "PAR_NAME", "BRANCHIND", "GROUPCLIENT", "CLLIMIT"});
        for (int c = 0; c < kClients; ++c)
            bulk.add({benchsupport::clientCode(c), QStringLiteral("Client %1").arg(c),
                      QStringLiteral("BR%1").arg(c % 20), QStringLiteral("G%1").arg(c % 50),
                      c % 3 ? QVariant() : QVariant(500000.0 + 1000 * (c % 7))});
        bulk.finish();
    }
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
void buildDay(db::Database& database) {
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

class NoStatus final : public monitor::RefreshStatus {
public:
    void setRefreshLabel(const QString&) override {}
    void setSmsTimerEnabled(bool) override {}
    void repaintGrid() override {}
};

// The day's database of a backend, built once for all the benchmarks of the program; nullptr
// (and the benchmark skipped) when PostgreSQL is not configured or the day cannot be built.
class Day {
public:
    static db::Database* get(db::Backend backend, QString* error) {
        std::unique_ptr<Day>& day = slot(backend);
        if (!day) day.reset(new Day(backend));
        *error = day->error_;
        return day->database_ ? &day->database_->db() : nullptr;
    }
    // Closes the connections and drops the PostgreSQL database (before the application ends).
    static void releaseAll() {
        slot(db::Backend::Sqlite).reset();
        slot(db::Backend::Postgres).reset();
    }

private:
    static std::unique_ptr<Day>& slot(db::Backend backend) {
        static std::unique_ptr<Day> days[2];
        return days[backend == db::Backend::Sqlite ? 0 : 1];
    }

    explicit Day(db::Backend backend) {
        try {
            database_ = std::make_unique<benchsupport::ScratchDatabase>(backend, QStringLiteral("refresh"));
            buildDay(database_->db());
        } catch (const db::DbError& e) {
            error_ = QString::fromUtf8(e.what());
            database_.reset();
        }
    }

    QString error_;
    std::unique_ptr<benchsupport::ScratchDatabase> database_;
};

RefreshRequest dayRequest() {
    RefreshRequest request;
    request.businessDate = dates::toText(kToday);
    request.memberId = kMember;
    return request;
}

// Runs `body` once per iteration on the day of the benchmark's backend (argument 0: SQLite,
// 1: PostgreSQL), with the clock standing at the business day's morning.
template <class Body>
void onDay(benchmark::State& state, Body&& body) {
    QString error;
    db::Database* database =
        Day::get(state.range(0) == 0 ? db::Backend::Sqlite : db::Backend::Postgres, &error);
    if (database == nullptr) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    BenchClock clock;
    Clock::install(&clock);
    state.SetLabel(state.range(0) == 0 ? "SQLite" : "PostgreSQL");
    try {
        for (auto _ : state) body(state, *database);
    } catch (const db::DbError& e) {
        state.SkipWithError(e.what());
    }
    Clock::install(nullptr);
}

// The whole refresh frame with the margin stages: one transaction, committed.
void Refresh(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        NoStatus status;
        if (LiveMarginRefresh(database, status).run(dayRequest()).outcome != monitor::RefreshOutcome::Done)
            s.SkipWithError("the refresh failed");
    });
}

// The settings the main window loads from the settings row and the company row.
void useDaySettings() {
    functions::gCurDate = dates::toText(kToday);
    functions::gPClosDate = dates::toText(kPrevClose);
    functions::gMemberId = kMember;
    functions::gOptPrem = QStringLiteral("Y");
    functions::gOptPl = QStringLiteral("SAMEDAY");
    functions::gOptPlClient = QStringLiteral("N");
    functions::gFigureIn = QStringLiteral("L");
    functions::gDetFigureIn = QStringLiteral("A");
    functions::gLimitAmt = 50000;
    functions::gCompanyName = QStringLiteral("ACME BROKING");
}

// A refresh as the main window asks for it with its boxes as they start ("Calc Option Value"
// ticked by the settings' OPT_PREM).
RefreshRequest wholeRequest() {
    RefreshRequest request = dayRequest();
    request.calcOptionValue = functions::gOptPrem == QLatin1String("Y");
    return request;
}

// What the grid stages leave where the window would show it.
struct GridShown {
    livegrid::Result grid;
    livegrid::Figures totals = livegrid::noFigures();
    livegrid::Status status;
    exchangesummary::Result summary;
};

// The main window's boxes the grid stages read, as they start.
livegrid::Request gridRequest(const QString& clientCode) {
    livegrid::Request request;
    request.workingClientsOnly = true;  // Check2
    request.clientCode = clientCode;
    return request;
}

// The user's sort in force (total margin, largest first; empty cells last), as the grid keeps it
// over a refill.
void sortRows(std::vector<livegrid::Row>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const livegrid::Row& a, const livegrid::Row& b) {
        const core::Decimal& x = a.figures[livegrid::TotalMargin];
        const core::Decimal& y = b.figures[livegrid::TotalMargin];
        if (x.isNull() || y.isNull()) return !x.isNull() && y.isNull();
        return x > y;
    });
}

// The totals row and the status boxes; `statusMs`, when given, gets the status boxes' time.
void showTotals(db::Database& database, const QDate& businessDate, GridShown& shown,
                double* statusMs = nullptr) {
    shown.totals = livegrid::ShowGridTotal(shown.grid.rows, functions::gDetFigureIn, functions::gFigureIn);
    const auto start = std::chrono::steady_clock::now();
    shown.status = livegrid::readStatus(database, businessDate);
    if (statusMs != nullptr)
        *statusMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void showSummary(db::Database& database, GridShown& shown) {
    exchangesummary::Request request;
    request.limitText = QString::number(functions::gLimitAmt);  // Text7
    request.depositText = QStringLiteral("2500000000");         // Text18
    const auto total = [&shown](int column) {
        return core::nvl(shown.totals[static_cast<std::size_t>(column)], 0);
    };
    request.totals.span = total(livegrid::Span);
    request.totals.premiumMargin = total(livegrid::PremiumMargin);
    request.totals.profitLoss = total(livegrid::ProfitLoss);
    request.totals.optPrem = total(livegrid::OptPrem);
    shown.summary = exchangesummary::Show(database, request);
}

// The wall time of each plugged stage (milliseconds) and when the frame reached it.
struct StageTimes {
    using Moment = std::chrono::steady_clock::time_point;
    QHash<QString, double> ms;
    QHash<QString, Moment> started, ended;
};

RefreshStages::Stage timed(StageTimes& times, const QString& name, RefreshStages::Stage stage) {
    return [&times, name, stage = std::move(stage)](const RefreshContext& c) {
        const StageTimes::Moment start = std::chrono::steady_clock::now();
        times.started[name] = start;
        stage(c);
        const StageTimes::Moment end = std::chrono::steady_clock::now();
        times.ended[name] = end;
        times.ms[name] = std::chrono::duration<double, std::milli>(end - start).count();
    };
}

// Every stage plugged in as Main::refreshStages plugs them, the grid stages through the logic
// layer into `shown`.
RefreshStages wholeStages(GridShown& shown, StageTimes& times) {
    RefreshStages stages = monitor::computingStages(kEligible, QString());
    stages.crossMarginBenefit = timed(times, "benefit", std::move(stages.crossMarginBenefit));
    stages.clientLiveMargin = timed(times, "live", std::move(stages.clientLiveMargin));
    stages.marginLogAndPeak = timed(times, "log_peak", std::move(stages.marginLogAndPeak));
    stages.fillGrid = timed(times, "fill", [&shown](const RefreshContext& c) {
        shown.grid = livegrid::Fill(c.db, gridRequest(c.request.clientCode));
    });
    stages.sortGrid = timed(times, "sort", [&shown](const RefreshContext&) { sortRows(shown.grid.rows); });
    stages.showGridTotals = timed(times, "totals", [&shown, &times](const RefreshContext& c) {
        showTotals(c.db, c.businessDate, shown, &times.ms["status"]);
    });
    stages.exchangeSummary =
        timed(times, "summary", [&shown](const RefreshContext& c) { showSummary(c.db, shown); });
    return stages;
}

// A clock whose seconds are the real milliseconds since it was started, from the business day's
// 06:00: the timing rows (stored to the second) then tell each stage's time to the millisecond.
class StageClock final : public Clock {
public:
    static QDateTime origin() { return QDateTime(kToday, QTime(6, 0)); }
    void start() { timer_.start(); }
    QDateTime now() const override { return origin().addSecs(timer_.elapsed()); }

private:
    QElapsedTimer timer_;
};

// The refresh's timing rows: each tag's milliseconds after the clock's start.
QHash<QString, double> timingRows(db::Database& database) {
    QHash<QString, double> at;
    db::Query q(database, QStringLiteral("SELECT SOFT_OPTION, START_TIME FROM sysadm.performance"));
    q.exec();
    while (q.next()) at.insert(q.text(0), static_cast<double>(StageClock::origin().secsTo(q.dateTime(1))));
    return at;
}

// One refresh frame with every stage plugged in as the main window plugs them, and what its grid
// stages leave. The window keeps its frame for the session (and with it the risk parameters the
// SPAN stage read), so a refresh on the day is mostly one that finds them kept.
struct WholeFrame {
    GridShown shown;
    StageTimes times;
    NoStatus status;
    std::unique_ptr<LiveMarginRefresh> refresh;

    explicit WholeFrame(db::Database& database)
        : refresh(std::make_unique<LiveMarginRefresh>(database, status, wholeStages(shown, times))) {}
};

// Runs one refresh of `frame` with its stages timed. Counters: each stage's milliseconds
// (positions and span from the timing rows, the others measured around the stage; "commit" is
// the frame's commit between the grid's fill and sort).
void timedRefresh(benchmark::State& s, db::Database& database, WholeFrame& frame, const char* name) {
    s.PauseTiming();
    database.exec(QStringLiteral("DELETE FROM sysadm.performance"));
    frame.times = StageTimes();
    const Clock* dayClock = &Clock::current();
    StageClock clock;
    Clock::install(&clock);
    s.ResumeTiming();

    clock.start();
    const monitor::RefreshResult result = frame.refresh->run(wholeRequest());

    s.PauseTiming();
    Clock::install(dayClock);
    if (result.outcome != monitor::RefreshOutcome::Done) {
        s.SkipWithError(("the refresh failed: " + result.error).toUtf8().constData());
        s.ResumeTiming();
        return;
    }
    const StageTimes& times = frame.times;
    const QHash<QString, double> at = timingRows(database);
    const auto between = [&at](const char* from, const char* to) {
        return at.value(QString::fromLatin1(to)) - at.value(QString::fromLatin1(from));
    };
    s.counters["positions_ms"] = at.value(QStringLiteral("MARGINTRN_END"));
    s.counters["span_ms"] = between("MARGINTRN_END", "MARGINCAL_END");
    for (const char* stage : {"benefit", "live", "log_peak", "fill", "sort", "totals", "status", "summary"})
        s.counters[std::string(stage) + "_ms"] = times.ms.value(QString::fromLatin1(stage));
    s.counters["commit_ms"] =
        std::chrono::duration<double, std::milli>(times.started.value(QStringLiteral("sort")) -
                                                  times.ended.value(QStringLiteral("fill")))
            .count();
    s.counters["grid_rows"] = static_cast<double>(frame.shown.grid.rows.size());
    s.counters["benefit_rows"] =
        database.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.SYMBOLMARGIN_BEN")).toDouble();
    // The timing rows as the refresh wrote them, each run on a line of its own.
    QString line = QStringLiteral("%1/%2 timing rows (ms from the start):")
                       .arg(QString::fromLatin1(name), db::backendName(database.backend()));
    for (const char* tag :
         {"MARGINTRN_START", "MARGINTRN_END", "MARGINTRNUPD_START", "MARGINCAL_END", "MARGINBEN_START:",
          "MARGINBEN_END:", "LIVEMARGIN_START:", "LIVEMARGIN_END:", "SHOWONLY_START", "SHOWONLY_END"})
        line +=
            QStringLiteral(" %1 %2").arg(QString::fromLatin1(tag)).arg(at.value(QString::fromLatin1(tag)));
    std::fprintf(stderr, "%s\n", qPrintable(line));
    s.ResumeTiming();
}

// The whole refresh as the desk has it all day: the window's frame, which a first refresh (not
// timed) has given the day's risk parameters.
void WholeRefresh(benchmark::State& state) {
    static std::unique_ptr<WholeFrame> frames[2];
    onDay(state, [](benchmark::State& s, db::Database& database) {
        std::unique_ptr<WholeFrame>& frame = frames[database.backend() == db::Backend::Sqlite ? 0 : 1];
        if (!frame) {
            s.PauseTiming();
            frame = std::make_unique<WholeFrame>(database);
            frame->refresh->run(wholeRequest());
            s.ResumeTiming();
        }
        timedRefresh(s, database, *frame, "WholeRefresh");
    });
}

// The first refresh of a session: a new frame, which reads and parses the risk parameters.
void FirstRefresh(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        WholeFrame frame(database);
        timedRefresh(s, database, frame, "FirstRefresh");
    });
}

// The floor any refresh stands on, on the same day: every input row the refresh computes from
// read once, plainly (each value fetched as the driver holds it, nothing parsed or summed), and
// every row the refresh writes written once through the bulk helper, in one transaction (rolled
// back). Reads: the trades of the open contracts and the day (as the refresh selects them), the
// two days' prices, the risk parameters, the exposure percentages and out-of-the-money series,
// the ledger, the limits and the holdings. Writes: as many rows as the last refresh left in
// MARGIN_TRN, FOMARG and FOMARG1, symbolmargin, SYMBOLMARGIN_BEN, LIVEMARGIN1 and livemargin, and
// one LIVEMARGINLOG row per client (the rows themselves, copied). Counters split it into the
// trades, the risk parameters, the other reads and the writes.
struct FloorInput {
    const char* name;
    QString select;  // a plain SELECT; :day and :previous stand for the business and closing dates
    QString kinds;   // per column: T text, N number
};

const std::vector<FloorInput>& floorInputs() {
    static const std::vector<FloorInput> inputs = {
        {"trades",
         "SELECT INSTRUMENT_TYPE, CLIENTCODE, SYMBOL, EXPIRYDATE, SECURITYNAME, STRIKEPRICE, OPTIONTYPE,"
         " TRN_QTY, TRADEPRICE, ORGCLIENTID, TRADESTATUS FROM sysadm.fotrnmast"
         " WHERE TRADE_DATE <= :day AND EXPIRYDATE >= :day OR TRADE_DATE = :day",
         "TTTTTNTNNTT"},
        {"risk",
         "SELECT SYMBOL, INSTRUMENT_TYPE, INDEXTYPE, EXPDATE, PRICE, PARA01, PARA02, PARA03, PARA04, PARA05,"
         " PARA06, PARA07, PARA08, PARA09, PARA10, PARA11, PARA12, PARA13, PARA14, PARA15, PARA16, SPREADVAL,"
         " DELTA, STRIKEPRICE, CALLPUTFLAG FROM system.repcat$_param_file",
         "TTTTNNNNNNNNNNNNNNNNNNNNT"},
        {"other",
         "SELECT CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE FROM sysadm.fodailyprice"
         " WHERE WDATE IN (:day, :previous)",
         "TNTN"},
        {"other", "SELECT INSTRUMENT, MTMVALPER, OTM FROM sysadm.FOMTMPER", "TNN"},
        {"other", "SELECT SYM, EXPDT, STRK, CALLPUT FROM sysadm.OTM_POSITION", "TTNT"},
        {"other", "SELECT PARTY_CD, CREDIT, DEBIT FROM sysadm.partytrn", "TNN"},
        {"other", "SELECT PAR_CODE, CLLIMIT FROM sysadm.PARTYMST", "TN"},
        {"other", "SELECT PARTY_CD, VALUE FROM sysadm.holding", "TN"},
    };
    return inputs;
}

// Reads the rows of one input, fetching every value; returns the rows read.
qint64 readPlainly(db::Database& database, const FloorInput& input) {
    const bool sqlite = database.backend() == db::Backend::Sqlite;
    QString select = input.select;
    db::Binds binds;
    if (sqlite) {
        binds = {{QStringLiteral(":day"), kToday}, {QStringLiteral(":previous"), kPrevClose}};
    } else {
        // PostgreSQL streams, as the refresh reads its trades; the dates come from the
        // transaction's settings, as there.
        db::setTransactionSetting(database, QStringLiteral("brenit.business_date"),
                                  kToday.toString(Qt::ISODate));
        db::setTransactionSetting(database, QStringLiteral("brenit.previous_close"),
                                  kPrevClose.toString(Qt::ISODate));
        select.replace(QStringLiteral(":day"),
                       QStringLiteral("(SELECT CAST(current_setting('brenit.business_date') AS DATE))"));
        select.replace(QStringLiteral(":previous"),
                       QStringLiteral("(SELECT CAST(current_setting('brenit.previous_close') AS DATE))"));
    }
    db::RowReader read(database, select, binds);
    qint64 rows = 0;
    std::size_t bytes = 0;
    double sum = 0;
    while (read.next()) {
        // SQLite's numbers come as numbers; PostgreSQL's values all come as text.
        for (int c = 0; c < input.kinds.size(); ++c) {
            if (sqlite && input.kinds[c] == QLatin1Char('N'))
                sum += read.isNull(c) ? 0 : read.number(c);
            else
                bytes += read.text(c).size();
        }
        ++rows;
    }
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(sum);
    return rows;
}

struct FloorOutput {
    QString table;   // written
    QString source;  // the rows copied (the table as the last refresh left it)
    QStringList columns;
    bool emptiedFirst = true;
};

const std::vector<FloorOutput>& floorOutputs() {
    static const QStringList fomarg = {"CLIENTCODE", "SYMBOL",     "SCAN",     "SOM",      "INTRA",
                                       "INTRA1",     "NOV",        "SPAN",     "EXPO_MGN", "TODAY_PREM_VALUE",
                                       "DELVMGN",    "CASHMARGIN", "SPAN_NEW", "FLAG",     "FLAG1"};
    static const QStringList live = {"CLIENTCD",     "SPAN",         "MTMVALUE", "FINBAL",      "PL",
                                     "BUYOPT",       "SELLOPT",      "CMB",      "OPTPREM_MTM", "OPT_PREM",
                                     "OPT_PREM_MGN", "OPT_OPEN_VAL", "CL_LIMIT"};
    static const std::vector<FloorOutput> outputs = {
        {"sysadm.MARGIN_TRN",
         "sysadm.MARGIN_TRN",
         {"TRADE_DATE", "TRADESTATUS", "INSTRUMENT_TYPE", "CLIENTCODE", "SYMBOL", "EXPIRYDATE",
          "SECURITYNAME", "STRIKEPRICE", "OPTIONTYPE", "TRN_QTY"}},
        {"sysadm.FOMARG", "sysadm.FOMARG", fomarg},
        {"sysadm.FOMARG1", "sysadm.FOMARG1", fomarg},
        {"sysadm.symbolmargin", "sysadm.symbolmargin", {"CLIENTCD", "SYMBOL", "SPAN", "MTMVALUE"}},
        {"sysadm.SYMBOLMARGIN_BEN",
         "sysadm.SYMBOLMARGIN_BEN",
         {"CLIENTCD", "INDEX1", "SYMBOL", "MIN_QTY", "SPAN_BEN", "EXPO_BEN", "EXPIRYDATE", "PARA"}},
        {"sysadm.LIVEMARGIN1", "sysadm.LIVEMARGIN1", live},
        {"sysadm.livemargin", "sysadm.livemargin", live},
        {"sysadm.LIVEMARGINLOG",
         "sysadm.livemargin",
         {"CLIENTCD", "SPAN", "MTMVALUE", "FINBAL", "PL", "BUYOPT", "SELLOPT", "OPT_PREM", "OPT_PREM_MGN",
          "CMB"},
         false},
    };
    return outputs;
}

void ReadWriteFloor(benchmark::State& state) {
    // The rows to write, read once from what the last refresh left.
    static std::vector<std::vector<QVariantList>> rowsOf[2];
    onDay(state, [](benchmark::State& s, db::Database& database) {
        std::vector<std::vector<QVariantList>>& rows =
            rowsOf[database.backend() == db::Backend::Sqlite ? 0 : 1];
        if (rows.empty()) {
            s.PauseTiming();
            NoStatus status;
            GridShown unused;
            StageTimes times;
            LiveMarginRefresh(database, status, wholeStages(unused, times)).run(wholeRequest());
            for (const FloorOutput& out : floorOutputs()) {
                std::vector<QVariantList>& table = rows.emplace_back();
                db::Query q(database, QStringLiteral("SELECT %1 FROM %2")
                                          .arg(out.columns.join(QStringLiteral(", ")), out.source));
                q.exactNumbers().exec();
                while (q.next()) {
                    QVariantList row;
                    for (int c = 0; c < out.columns.size(); ++c)
                        row << (q.isNull(c) ? QVariant() : q.value(c));
                    table.push_back(row);
                }
            }
            s.ResumeTiming();
        }
        const auto now = [] { return std::chrono::steady_clock::now(); };
        const auto ms = [](std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
            return std::chrono::duration<double, std::milli>(b - a).count();
        };
        db::Transaction tx(database);
        double trades = 0, risk = 0, other = 0;
        qint64 rowsRead = 0;
        for (const FloorInput& input : floorInputs()) {
            const auto start = now();
            rowsRead += readPlainly(database, input);
            const double took = ms(start, now());
            (std::string(input.name) == "trades" ? trades
             : std::string(input.name) == "risk" ? risk
                                                 : other) += took;
        }
        const auto writeStart = now();
        qint64 rowsWritten = 0;
        const std::vector<FloorOutput>& outputs = floorOutputs();
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            const FloorOutput& out = outputs[i];
            if (out.emptiedFirst) database.exec(database.dialect().truncateSql(out.table));
            QStringList columns = out.columns;
            const bool log = !out.emptiedFirst;
            if (log) columns << QStringLiteral("TR_DATE") << QStringLiteral("MTIME");
            db::BulkInserter bulk(database, out.table, columns);
            for (QVariantList row : rows[i]) {
                if (log) row << kToday << QStringLiteral("11:30:00");
                bulk.add(row);
            }
            rowsWritten += bulk.finish();
        }
        const double writes = ms(writeStart, now());
        s.counters["trades_read_ms"] = trades;
        s.counters["risk_read_ms"] = risk;
        s.counters["other_read_ms"] = other;
        s.counters["write_ms"] = writes;
        s.counters["rows_read"] = static_cast<double>(rowsRead);
        s.counters["rows_written"] = static_cast<double>(rowsWritten);
    });
}

// The grid side alone, on the tables the last refresh left: the grid rows, the user's sort, the
// totals row, the status boxes and the exchange summary.
void GridStage(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        if (database.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.livemargin")).toInt() == 0) {
            s.PauseTiming();
            NoStatus status;
            GridShown unused;
            StageTimes times;
            LiveMarginRefresh(database, status, wholeStages(unused, times)).run(wholeRequest());
            s.ResumeTiming();
        }
        GridShown shown;
        shown.grid = livegrid::Fill(database, gridRequest(QString()));
        sortRows(shown.grid.rows);
        showTotals(database, kToday, shown);
        showSummary(database, shown);
        s.counters["grid_rows"] = static_cast<double>(shown.grid.rows.size());
    });
}

// The client live margin's options as the whole refresh gives them.
ClientLiveMarginParams wholeLiveParams(db::Database& database) {
    const RefreshRequest request = wholeRequest();
    return monitor::clientLiveMarginParams(RefreshContext{database, request, kToday});
}

// The phases, each in a transaction rolled back (the tables hold the last refresh's rows).
// The open positions stage as the whole refresh runs it: one read of the trades for the
// positions and the client live margin's trade figures, and the positions written.
void OpenPositionsPhase(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        db::Transaction tx(database);
        const ClientLiveMarginParams live = wholeLiveParams(database);
        std::optional<monitor::TradeFigures> figures;
        s.counters["positions"] =
            monitor::OpenPositions(database).rebuild(wholeRequest(), kToday, &live, &figures);
        s.counters["live_clients"] = figures ? static_cast<double>(figures->clients.size()) : 0;
    });
}

// The read of the trades alone (the day's prices, the trades summed), nothing written.
void TradeReadPhase(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        db::Transaction tx(database);
        monitor::PositionOptions positions;
        positions.businessDate = kToday;
        positions.memberId = kMember;
        const ClientLiveMarginParams live = wholeLiveParams(database);
        const monitor::TradePassResult read = monitor::readTrades(database, &positions, &live);
        s.counters["positions"] = static_cast<double>(read.positions.rows.size());
    });
}

// The client live margin stage as the whole refresh runs it (its trade figures from the open
// positions stage, read outside the timing), and on its own as a "P/L Only" run has it (reading
// the trades itself).
void ClientLiveMarginPhase(benchmark::State& state) {
    std::optional<monitor::TradeFigures> figures;
    onDay(state, [&figures](benchmark::State& s, db::Database& database) {
        const ClientLiveMarginParams live = wholeLiveParams(database);
        if (!figures) {
            s.PauseTiming();
            db::Transaction read(database);
            figures = monitor::readTrades(database, nullptr, &live).figures;
            s.ResumeTiming();
        }
        db::Transaction tx(database);
        monitor::ClientLiveMargin(database).run(live, &*figures);
        s.counters["rows"] =
            database.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.LIVEMARGIN1")).toDouble();
    });
}

void ClientLiveMarginAlonePhase(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        db::Transaction tx(database);
        monitor::ClientLiveMargin(database).run(wholeLiveParams(database));
        s.counters["rows"] =
            database.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.LIVEMARGIN1")).toDouble();
    });
}

void ReadInputsPhase(benchmark::State& state) {
    // Timed: the inputs as a stage without a risk-parameter cache reads them (the row-kind
    // UPDATE, the risk rows of the underlyings that have positions). Counters: "load_all_ms", a
    // stage with a cache reading every risk row the first time; "cached_ms", the next stage
    // finding the table unchanged and using what the cache keeps.
    onDay(state, [](benchmark::State& s, db::Database& database) {
        db::Transaction tx(database);
        SpanMarginStage stage(database);
        const SpanMarginStage::NearExpiries near = stage.findNearExpiries(Clock::current().now());
        const SpanMarginStage::Inputs inputs = stage.readInputs(near);
        s.counters["positions"] = static_cast<double>(inputs.positions.size());
        s.counters["risk_rows"] = static_cast<double>(inputs.risk->size());

        s.PauseTiming();
        const auto ms = [](std::chrono::steady_clock::time_point since) {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
                .count();
        };
        monitor::RiskParameterCache cache;
        auto start = std::chrono::steady_clock::now();
        SpanMarginStage(database, &cache).readInputs(near);
        s.counters["load_all_ms"] = ms(start);
        cache.commit();  // the cache is this iteration's own, dropped with its transaction
        start = std::chrono::steady_clock::now();
        SpanMarginStage(database, &cache).readInputs(near);
        s.counters["cached_ms"] = ms(start);
        s.ResumeTiming();
    });
}

void ComputePhase(benchmark::State& state) {
    std::unique_ptr<SpanMarginStage::Inputs> inputs;
    onDay(state, [&inputs](benchmark::State& s, db::Database& database) {
        if (!inputs) {
            s.PauseTiming();
            SpanMarginStage stage(database);
            inputs = std::make_unique<SpanMarginStage::Inputs>(
                stage.readInputs(stage.findNearExpiries(Clock::current().now())));
            s.ResumeTiming();
        }
        s.counters["margin_rows"] = static_cast<double>(SpanMarginStage::compute(*inputs).size());
    });
}

void WriteTablesPhase(benchmark::State& state) {
    std::vector<span::ClientSymbolMargin> rows;
    onDay(state, [&rows](benchmark::State& s, db::Database& database) {
        SpanMarginStage stage(database);
        if (rows.empty()) {
            s.PauseTiming();
            rows = SpanMarginStage::compute(stage.readInputs(stage.findNearExpiries(Clock::current().now())));
            s.ResumeTiming();
        }
        db::Transaction tx(database);
        stage.writeMargins(rows, false);
    });
}

// ---------------------------------------------------------------- the desk while a refresh runs

// The main window on the day's database with its timers stopped (the benchmark starts the
// refresh itself).
struct Desk {
    explicit Desk(db::Database& database) {
        window.resize(1366, 768);
        if (!window.Form_Load(database.settings())) return;
        for (QTimer* timer : {window.TradeTimer, window.RateTimer, window.DataTimer, window.SMSTimer})
            timer->stop();
        useDaySettings();
        window.show();
        started = true;
    }
    monitor::Main window;
    bool started = false;
};

// How long the window's event loop went without turning while `run` waited: a 1 ms timer notes
// the longest gap between two of its turns, and scrolls the grid as a user would meanwhile.
template <class Run>
double longestStallMs(monitor::Main& window, Run&& run) {
    QElapsedTimer gap;
    qint64 longest = 0;
    QTimer turn;
    turn.setInterval(1);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.nsecsElapsed());
        gap.restart();
        QScrollBar* bar = window.Grid1->verticalScrollBar();
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + 1);
    });
    gap.start();
    turn.start();
    run();
    turn.stop();
    return static_cast<double>(longest) / 1e6;
}

// The "Show" button on the desk: the whole refresh runs on the job thread and the grid of 10,000
// clients is shown when it has ended. Counters: the event loop's longest stall in that time (the
// refresh's own time, which is what the desk froze for before, is the benchmark's time).
void DeskStallDuringRefresh(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        s.PauseTiming();
        Desk desk(database);
        if (!desk.started) {
            s.SkipWithError("the main window did not start");
            return;
        }
        s.ResumeTiming();
        const double stall = longestStallMs(desk.window, [&] {
            desk.window.Command1->click();
            desk.window.jobRunner().waitForIdle();
        });
        s.counters["stall_ms"] = stall;
        s.counters["rows"] = desk.window.Grid1->grid()->rowCount();
    });
}

// The floor of the stall above: the same event loop with the same window for the same length of
// time, without a job.
void DeskStallIdle(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        Desk desk(database);
        if (!desk.started) {
            s.SkipWithError("the main window did not start");
            return;
        }
        desk.window.Command1->click();  // the same grid on show
        desk.window.jobRunner().waitForIdle();
        const double stall = longestStallMs(desk.window, [] {
            QEventLoop wait;
            QTimer::singleShot(1500, &wait, &QEventLoop::quit);
            wait.exec();
        });
        s.counters["stall_ms"] = stall;
    });
}

double minimum(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

void phases(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5)
        ->ComputeStatistics("min", minimum)
        ->ReportAggregatesOnly(true);
}
BENCHMARK(Refresh)->Arg(0)->Arg(1)->Apply(phases);
BENCHMARK(DeskStallDuringRefresh)->Arg(0)->Arg(1)->Apply(phases);
BENCHMARK(DeskStallIdle)->Arg(0)->Arg(1)->Apply(phases);
BENCHMARK(WholeRefresh)->Arg(0)->Arg(1)->Apply(phases);
BENCHMARK(FirstRefresh)->Arg(0)->Arg(1)->Apply(phases);
BENCHMARK(ReadWriteFloor)->Arg(0)->Arg(1)->Apply(phases);
BENCHMARK(GridStage)->Arg(0)->Arg(1)->Apply(phases);
BENCHMARK(OpenPositionsPhase)->Arg(0)->Arg(1)->Apply(phases);
BENCHMARK(TradeReadPhase)->Arg(0)->Arg(1)->Apply(phases);
BENCHMARK(ClientLiveMarginPhase)->Arg(0)->Arg(1)->Apply(phases);
BENCHMARK(ClientLiveMarginAlonePhase)->Arg(0)->Arg(1)->Apply(phases);
BENCHMARK(ReadInputsPhase)->Arg(0)->Arg(1)->Apply(phases);
BENCHMARK(ComputePhase)->Arg(0)->Apply(phases);
BENCHMARK(WriteTablesPhase)->Arg(0)->Arg(1)->Apply(phases);

}  // namespace

int main(int argc, char** argv) {
    benchsupport::useOffscreenPlatform();
    QApplication app(argc, argv);
    useDaySettings();
    const int status = benchsupport::runBenchmarks(argc, argv);
    Day::releaseAll();
    return status;
}
