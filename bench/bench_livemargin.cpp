// The live margin refresh's last margin stages (cross-margin benefit, client live margin, margin
// log and peak) over a realistic day: 10,000 clients, 200,000 open positions, the trades behind
// them and expired ones, prices of 22 days, SPAN rows per client and symbol, the ledger and the
// client master. SQLite always; PostgreSQL too when BRENIT_BENCH_PG_URL (or BRENIT_TEST_PG_URL)
// names a server, on a database made for the run and dropped afterwards.
//
// Each iteration runs inside a transaction that is rolled back, so every one starts from the
// same tables (the first refresh of the day: every client's peak is new). Run it on an otherwise
// idle machine: the figures are CPU-bound.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QSet>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "bench/benchsupport.h"
#include "core/dates.h"
#include "core/db/bulkinserter.h"
#include "core/db/database.h"
#include "core/db/transaction.h"
#include "core/schema/schemaupgrade.h"
#include "monitor/refresh/clientlivemargin.h"
#include "monitor/refresh/crossmarginbenefit.h"
#include "monitor/refresh/marginlog.h"

using monitor::ClientLiveMargin;

namespace {

const QDate kToday(2024, 7, 25);
const QDate kPrevClose(2024, 7, 24);
const QDate kExpired(2024, 6, 27);
const QList<QDate> kExpiries = {QDate(2024, 7, 25), QDate(2024, 8, 29), QDate(2024, 9, 26)};
const QString kMember = QStringLiteral("M001");
constexpr int kClients = 10000;
constexpr int kPositionsPerClient = 20;
constexpr int kStocks = 150;
const QStringList kEligible = {"C00001", "C00002", "C00003", "C00004", "C00005"};

using benchsupport::clientCode;

QString stock(int i) {
    return QStringLiteral("STK%1").arg(i + 1, 3, 10, QLatin1Char('0'));
}

struct Contract {
    QString instrument;  // FUTIDX, FUTSTK, OPTIDX, OPTSTK
    QString symbol;
    QDate expiry;
    double strike = 0;
    QString optionType;  // FX, CE, PE
    double price = 0;
    QString name() const { return dates::contractName(instrument, symbol, expiry); }
    bool future() const { return optionType == QLatin1String("FX"); }
};

// Every underlying: futures of three expiries and 20 options in each of the first two (the
// open ones from the near expiry on; the expired ones from an earlier expiry back).
QList<Contract> contracts(const QDate& firstExpiry = kExpiries[0]) {
    QList<Contract> list;
    QStringList symbols = {QStringLiteral("NIFTY"), QStringLiteral("BANKNIFTY")};
    for (int i = 0; i < kStocks; ++i) symbols << stock(i);
    const QList<QDate> expiries =
        firstExpiry == kExpiries[0]
            ? kExpiries
            : QList<QDate>{firstExpiry, firstExpiry.addDays(-28), firstExpiry.addDays(-56)};
    for (int s = 0; s < symbols.size(); ++s) {
        const bool index = s < 2;
        const double spot = index ? 20000.0 + 25000.0 * s : 500.0 + 37.0 * s;
        for (const QDate& e : expiries)
            list.append({index ? "FUTIDX" : "FUTSTK", symbols[s], e, 0, "FX", spot * 1.01});
        for (int e = 0; e < 2; ++e)
            for (int k = 0; k < 10; ++k)
                for (const char* type : {"CE", "PE"})
                    list.append({index ? "OPTIDX" : "OPTSTK", symbols[s], expiries[e],
                                 std::round(spot * (0.9 + 0.02 * k)), type, spot * 0.03 + k});
    }
    return list;
}

void fill(db::Database& db) {
    schema::PrepareDatabase(db);
    db::Transaction tx(db);
    std::mt19937 random(20240725);
    const QList<Contract> open = contracts();
    const QList<Contract> expired = contracts(kExpired);

    {  // baskets: BANKNIFTY of the first 12 stocks, NIFTY of the first 50
        db::BulkInserter bulk(db, "sysadm.crossmargin", {"INDEX1", "SYMBOL", "UNITS"});
        for (int i = 0; i < 12; ++i) bulk.add({"BANKNIFTY", stock(i), 100 + 25 * i});
        for (int i = 0; i < 50; ++i) bulk.add({"NIFTY", stock(i), 50 + 10 * i});
        bulk.finish();
    }
    {  // exposure percentages
        db::BulkInserter bulk(db, "sysadm.FOMTMPER", {"INSTRUMENT", "LOTSIZE", "MTMVALPER", "OTM"});
        for (const QString& s : {QStringLiteral("NIFTY"), QStringLiteral("BANKNIFTY")})
            bulk.add({s, 25, 3, 5});
        for (int i = 0; i < kStocks; ++i) bulk.add({stock(i), 500, 5 + i % 10, 10});
        bulk.finish();
    }
    {  // risk parameters: price and risk rows of every future, a risk row per option
        QStringList columns = {"INSTRUMENT_TYPE", "SYMBOL",      "INDEXTYPE",   "EXPDATE",
                               "PRICE",           "STRIKEPRICE", "CALLPUTFLAG", "DELTA"};
        columns << benchsupport::riskArrayColumns();
        db::BulkInserter bulk(db, "system.repcat$_param_file", columns);
        for (const Contract& c : open) {
            QVariantList risk = {QVariant(),
                                 c.symbol,
                                 c.instrument.left(3),
                                 c.expiry,
                                 c.price,
                                 c.strike,
                                 c.future() ? QVariant() : QVariant(c.optionType.left(1)),
                                 c.future() ? 1.0 : 0.5};
            for (int i = 1; i <= 16; ++i) risk << c.price * (0.02 * (i % 7) - 0.05);
            bulk.add(risk);
            if (!c.future()) continue;
            QVariantList priceRow = {"C", c.symbol, "FUT", c.expiry, c.price, 0, QVariant(), QVariant()};
            for (int i = 1; i <= 16; ++i) priceRow << 0;
            bulk.add(priceRow);
        }
        bulk.finish();
    }
    {  // prices of the business date, the previous close and 20 earlier days
        db::BulkInserter bulk(db, "sysadm.fodailyprice",
                              {"WDATE", "CONTNAME", "STRIKEPRICE", "OPTIONTYPE", "CLOSPRICE", "EXPIRYDATE"});
        for (int day = 0; day < 22; ++day) {
            const QDate date = kToday.addDays(-day);
            for (const Contract& c : open)
                bulk.add({date, c.name(), c.strike, c.optionType, c.price * (1 + 0.001 * day), c.expiry});
        }
        for (const Contract& c : expired)
            bulk.add({kExpired, c.name(), c.strike, c.optionType, c.price, c.expiry});
        bulk.finish();
    }

    // Positions: 20 contracts per client (every fifth a future), bought or sold; the eligible
    // clients also hold both baskets in the second expiry.
    struct Position {
        QString client;
        Contract contract;
        int qty;
    };
    QList<Position> positions;
    std::uniform_int_distribution<int> pick(0, static_cast<int>(open.size()) - 1);
    std::uniform_int_distribution<int> lots(-10, 10);
    for (int c = 0; c < kClients; ++c) {
        for (int p = 0; p < kPositionsPerClient; ++p) {
            const Contract& contract = open[pick(random)];
            int qty = lots(random);
            if (qty == 0) qty = 1;
            positions.append({clientCode(c), contract, qty * 25});
        }
    }
    for (int c = 0; c < kEligible.size(); ++c)
        for (int i = 0; i < 50; ++i)
            positions.append(
                {kEligible[c], {"FUTSTK", stock(i), kExpiries[1], 0, "FX", 600.0 + i}, (50 + 10 * i) * 3});

    {  // the trade table: an opening row per position, a day trade for some, expired history
        db::BulkInserter bulk(
            db, "sysadm.fotrnmast",
            {"TRADE_DATE", "INSTRUMENT_TYPE", "SYMBOL", "EXPIRYDATE", "STRIKEPRICE", "OPTIONTYPE",
             "SECURITYNAME", "TRN_QTY", "TRADEPRICE", "CLIENTCODE", "ORGCLIENTID", "TRADESTATUS"});
        std::uniform_int_distribution<int> percent(0, 99);
        for (const Position& p : positions) {
            const Contract& c = p.contract;
            const bool own = percent(random) == 0;
            const QString client = own ? QStringLiteral("PRO") : p.client;
            const QString org = own ? kMember : p.client;
            const QVariant strike = c.future() ? QVariant() : QVariant(c.strike);
            bulk.add({kToday.addDays(-7), c.instrument, c.symbol, c.expiry, strike, c.optionType, c.name(),
                      p.qty, c.price * 0.98, client, org, "13"});
            if (percent(random) < 30)
                bulk.add({kToday, c.instrument, c.symbol, c.expiry, strike, c.optionType, c.name(),
                          -p.qty / 5 * 2 + 25, c.price * 1.01, client, org, "11"});
        }
        for (int i = 0; i < 100000; ++i) {
            const Contract& c = expired[i % expired.size()];
            bulk.add({kExpired.addDays(-3), c.instrument, c.symbol, c.expiry,
                      c.future() ? QVariant() : QVariant(c.strike), c.optionType, c.name(), 25, c.price,
                      clientCode(i % kClients), clientCode(i % kClients), "11"});
        }
        bulk.finish();
    }
    {  // the open positions as the first stage leaves them, and SPAN rows per client and symbol
        db::BulkInserter trn(db, "sysadm.MARGIN_TRN",
                             {"TRADE_DATE", "TRADESTATUS", "INSTRUMENT_TYPE", "CLIENTCODE", "SYMBOL",
                              "EXPIRYDATE", "SECURITYNAME", "STRIKEPRICE", "OPTIONTYPE", "TRN_QTY"});
        for (const Position& p : positions)
            trn.add({kToday, "11", p.contract.instrument, p.client, p.contract.symbol, p.contract.expiry,
                     p.contract.name(), p.contract.strike, p.contract.optionType, p.qty});
        trn.finish();
        db::BulkInserter span(db, "sysadm.symbolmargin", {"CLIENTCD", "SYMBOL", "SPAN", "MTMVALUE"});
        QSet<QString> seen;
        for (const Position& p : positions) {
            const QString key = p.client + QLatin1Char('|') + p.contract.symbol;
            if (seen.contains(key)) continue;
            seen.insert(key);
            span.add({p.client, p.contract.symbol, std::abs(p.qty) * p.contract.price * 0.12,
                      std::abs(p.qty) * 3.5});
        }
        span.finish();
    }
    {  // ledger and client master (one COPY at a time on PostgreSQL)
        db::BulkInserter ledger(db, "sysadm.partytrn", {"PARTY_CD", "WDATE", "CREDIT", "DEBIT"});
        for (int c = 0; c < kClients; ++c)
            for (int e = 0; e < 5; ++e)
                ledger.add({clientCode(c), kToday.addDays(-30 * e), e % 2 ? 0.0 : 100000.0 + c,
                            e % 2 ? 25000.5 + e : 0.0});
        ledger.finish();
        db::BulkInserter master(db, "sysadm.PARTYMST", {"PAR_CODE", "PAR_NAME", "CLLIMIT"});
        for (int c = 0; c < kClients; ++c)
            master.add(
                {clientCode(c), QStringLiteral("Client %1").arg(c), c % 3 ? QVariant() : QVariant(500000.0)});
        master.finish();
    }
    tx.commit();
}

// The figures the frame hands the stages.
monitor::CrossMarginBenefitParams benefitParams() {
    return {kEligible};
}
monitor::ClientLiveMarginParams liveParams(const QString& optPlClient = QStringLiteral("N")) {
    monitor::ClientLiveMarginParams p;
    p.businessDate = kToday;
    p.previousCloseDate = kPrevClose;
    p.calcOptionValue = true;
    p.memberId = kMember;
    p.optPl = QStringLiteral("SAMEDAY");
    p.optPlClient = optPlClient;
    return p;
}
monitor::MarginLogParams logParams() {
    return {kToday, kMember, QStringLiteral("ACME BROKING"), QString()};
}

using Stage = std::function<void(db::Database&)>;

void runStage(benchmark::State& state, db::Database* database, const Stage& stage) {
    for (auto _ : state) {
        {
            db::Transaction tx(*database);
            stage(*database);
            tx.rollback();
        }
        // On PostgreSQL the rolled-back rows stay behind as dead rows until a vacuum (in real use
        // the autovacuum); cleared outside the timing so every iteration scans the same tables.
        if (database->backend() == db::Backend::Postgres) {
            state.PauseTiming();
            database->exec(
                QStringLiteral("VACUUM sysadm.MARGIN_MAX, sysadm.LIVEMARGINLOG, sysadm.livemargin,"
                               " sysadm.LIVEMARGIN1, sysadm.SYMBOLMARGIN_BEN"));
            state.ResumeTiming();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    std::vector<std::unique_ptr<benchsupport::ScratchDatabase>> backends =
        benchsupport::scratchDatabases(QStringLiteral("livemargin"));

    const QList<std::pair<QString, Stage>> stages = {
        {"CrossMarginBenefit", [](db::Database& d) { monitor::CrossMarginBenefit(d).run(benefitParams()); }},
        {"ClientLiveMargin", [](db::Database& d) { ClientLiveMargin(d).run(liveParams()); }},
        {"ClientLiveMarginClientFlagY",
         [](db::Database& d) { ClientLiveMargin(d).run(liveParams(QStringLiteral("Y"))); }},
        {"MarginLog", [](db::Database& d) { monitor::MarginLog(d).run(logParams()); }},
        {"AllThree",
         [](db::Database& d) {
             monitor::CrossMarginBenefit(d).run(benefitParams());
             ClientLiveMargin(d).run(liveParams());
             monitor::MarginLog(d).run(logParams());
         }},
    };
    for (const auto& backend : backends) {
        db::Database& database = backend->db();
        fill(database);
        // The peak step reads the client rows the client live margin leaves.
        ClientLiveMargin(database).run(liveParams());
        for (const auto& [name, stage] : stages)
            benchmark::RegisterBenchmark(
                (name + QLatin1Char('/') + backend->backendName()).toStdString().c_str(), runStage, &database,
                stage)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(3)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true);
    }
    benchmark::RunSpecifiedBenchmarks();

    backends.clear();
    return 0;
}
