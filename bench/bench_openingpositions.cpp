// The opening positions of the other sources, as the "Position File Import" window of the Talwen
// entry runs them, on SQLite and, when BRENIT_BENCH_PG_URL (or BRENIT_TEST_PG_URL) names a
// server, on PostgreSQL:
//
//  - TalwenImport: a Talwen position file of 200,000 lines (10,000 clients with 20 positions
//    each) checked whole, the date's opening positions replaced by one row per line, each with a
//    value of the sequence, in one transaction. Floor: TalwenFloor, the same rows written by the
//    bulk inserter with serials counted in memory and committed, nothing else.
//  - BackOfficeImport: every opening position rebuilt from the back office over its link, a
//    database of its own holding the refresh benchmark's day of 1,000,000 trade rows (10,000
//    clients, 22 days of closing prices, the client master). Floor: BackOfficeRead, the trades'
//    grouping columns read once on the back office, one forward pass.
//
// Each repetition of the file import runs on a fresh database; the back office is built once
// per backend and kept for the run.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/benchsupport.h"
#include "core/appsettings.h"
#include "core/base/progress.h"
#include "core/db/bulkinserter.h"
#include "core/db/database.h"
#include "core/db/transaction.h"
#include "core/schema/schemaupgrade.h"
#include "imports/positions/openingpositionfile.h"
#include "imports/positions/openingpositionimport.h"

namespace opening = positions::opening;
using core::Progress;

namespace {

constexpr int kClients = 10000;
constexpr int kPositionsPerClient = 20;
constexpr int kUnderlyings = 50;
const char* kExpiries[] = {"28-07-22", "25-08-22"};
// The date the sample's positions are imported for.
const QDate kImportDay(2022, 7, 27);

struct Sample {
    QString file;
    std::vector<positions::ps03::OpeningRow> rows;
};

const Sample& sample() {
    static QTemporaryDir dir;
    static Sample sample;
    if (sample.file.isEmpty()) {
        QByteArray data;
        data.reserve(24 << 20);
        for (int c = 0; c < kClients; ++c) {
            const QByteArray client = "C" + QByteArray::number(c).rightJustified(6, '0');
            for (int p = 0; p < kPositionsPerClient; ++p) {
                const int u = (c + p) % kUnderlyings;
                const QByteArray symbol =
                    u == 0 ? QByteArray("NIFTY") : "STOCK" + QByteArray::number(u).rightJustified(3, '0');
                const bool option = p % 4 != 0;
                const QByteArray type =
                    option ? (u == 0 ? "OPTIDX" : "OPTSTK") : (u == 0 ? "FUTIDX" : "FUTSTK");
                const char* expiry = kExpiries[p % 2];
                const QByteArray contract =
                    type + symbol + (p % 2 == 0 ? QByteArray("28JUL2022") : QByteArray("25AUG2022"));
                const int strike = option ? 500 + 10 * u + 50 * (p % 10) : 0;
                data += client + ',' + type + ',' + symbol + ',' + contract + ',' + expiry + ',' +
                        (option ? (p % 2 == 0 ? "CE" : "PE") : "FX") + ',' + QByteArray::number(strike) +
                        ',' + QByteArray::number(strike + 12) + '.' + QByteArray::number(5 + p) + ',' +
                        QByteArray::number(50 * ((c + p) % 7 - 3)) + ',' + client + "\r\n";
            }
        }
        sample.file = dir.filePath(QStringLiteral("talwen.csv"));
        QFile file(sample.file);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            qFatal("Cannot write the sample file");
        QBuffer read(&data);
        read.open(QIODevice::ReadOnly);
        opening::FileRead parsed =
            opening::readFile(read, opening::LayoutOptions(), kImportDay, Progress::none());
        if (!parsed.error.isEmpty()) qFatal("%s", qPrintable(parsed.error));
        sample.rows = std::move(parsed.rows);
        std::fprintf(stderr, "sample file: %zu lines, %.1f MB\n", sample.rows.size(),
                     static_cast<double>(data.size()) / 1e6);
    }
    return sample;
}

void runTalwenImport(benchmark::State& state, db::Database& database) {
    schema::PrepareDatabase(database);
    opening::Request request;
    request.tradeDate = QStringLiteral("27-07-2022");
    request.fileName = sample().file;
    for (auto _ : state) {
        const core::Outcome outcome =
            opening::OpeningPositionImport(database).importFile(request, Progress::none());
        if (!outcome.changed) {
            state.SkipWithError(qPrintable(outcome.messages.isEmpty() ? QStringLiteral("import refused")
                                                                      : outcome.messages[0].text));
            return;
        }
    }
    state.counters["rows"] =
        database.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.fotrnmast WHERE TRADESTATUS = '13'"))
            .toDouble();
}

// The floor of the reading: the file read and checked whole, nothing kept or stored.
void runTalwenRead(benchmark::State& state) {
    const QString file = sample().file;
    std::size_t rows = 0;
    for (auto _ : state) {
        QFile source(file);
        if (!source.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the sample file");
            return;
        }
        rows = 0;
        const QString error =
            opening::forEachLine(source, opening::LayoutOptions(), kImportDay, [&](const auto&) {
                ++rows;
                return true;
            });
        if (!error.isEmpty()) state.SkipWithError(qPrintable(error));
    }
    state.counters["rows"] = double(rows);
}

// The floor: the parsed rows written by the bulk inserter and committed, as the import commits
// them (each repetition runs on a fresh database, as the import's do).
void runTalwenFloor(benchmark::State& state, db::Database& database) {
    schema::PrepareDatabase(database);
    const std::vector<positions::ps03::OpeningRow>& rows = sample().rows;
    const QDate& day = kImportDay;
    for (auto _ : state) {
        db::Transaction tx(database);
        db::BulkInserter insert(
            database, QStringLiteral("sysadm.fotrnmast"),
            {"TRADE_DATE", "TRADESTATUS", "INSTRUMENT_TYPE", "SYMBOL", "EXPIRYDATE", "STRIKEPRICE",
             "OPTIONTYPE", "SECURITYNAME", "BOOKTYPE", "BOOKTYPENAME", "MKT_TYPE", "TRN_QTY", "TRADEPRICE",
             "NETPRICE", "CLIENTCODE", "OPENCLOSFLAG", "TRN_BROK", "TRN_SLNO", "ORGCLIENTID"});
        qint64 serial = 0;
        for (const positions::ps03::OpeningRow& row : rows)
            insert.date(day)
                .text(QStringLiteral("13"))
                .text(row.instrumentType)
                .text(row.symbol)
                .date(row.expiry)
                .decimal(row.strike)
                .text(row.optionType)
                .text(row.contract)
                .text(QStringLiteral("RL"))
                .text(QStringLiteral("RL"))
                .text(QStringLiteral("01"))
                .decimal(row.quantity)
                .decimal(row.price)
                .decimal(row.price)
                .text(row.client)
                .text(QStringLiteral("OPEN"))
                .integer(0)
                .integer(++serial)
                .text(row.orgClientId)
                .endRow();
        insert.finish();
        tx.commit();
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}

// The back office with the refresh benchmark's day and its member row, the program's database
// beside it and a settings file naming the back office's link profile.
struct BackOfficeDay {
    std::unique_ptr<benchsupport::ScratchDatabase> backOffice;
    std::unique_ptr<benchsupport::ScratchDatabase> local;
    QTemporaryDir dir;
    QString settingsFile;
};

BackOfficeDay& backOfficeDay(db::Backend backend) {
    return benchsupport::kept<BackOfficeDay>(backend, [backend] {
        auto day = std::make_unique<BackOfficeDay>();
        day->backOffice = std::make_unique<benchsupport::ScratchDatabase>(backend, QStringLiteral("bo"));
        db::Database& bo = day->backOffice->db();
        schema::PrepareDatabase(bo);
        {
            namespace refreshday = benchsupport::refreshday;
            const std::vector<refreshday::Underlying> all = refreshday::underlyings();
            db::Transaction tx(bo);
            refreshday::loadTrades(bo, all);
            refreshday::loadPrices(bo, all);
            refreshday::loadPartyMaster(bo);
            bo.exec(QStringLiteral("DELETE FROM sysadm.para"));
            bo.exec(QStringLiteral("INSERT INTO sysadm.para (FOCMID, NSETRDID) VALUES ('CM01', 'TRD01')"));
            tx.commit();
            if (backend == db::Backend::Postgres) bo.exec(QStringLiteral("ANALYZE"));
        }
        day->local = std::make_unique<benchsupport::ScratchDatabase>(backend, QStringLiteral("local"));
        schema::PrepareDatabase(day->local->db());
        day->settingsFile = day->dir.filePath(QStringLiteral("brenit.ini"));
        core::AppSettings(day->settingsFile).setLinkProfile(QStringLiteral("NSELINK"), bo.settings());
        return day;
    });
}

void runBackOfficeImport(benchmark::State& state, BackOfficeDay& day) {
    opening::Request request;
    request.businessDate = dates::toText(benchsupport::refreshday::kToday);
    request.linkProfile = QStringLiteral("NSELINK");
    request.settingsFile = day.settingsFile;
    request.ignoredClients = QStringLiteral("C00007,C00011");
    qint64 rows = 0;
    for (auto _ : state) {
        const core::Outcome outcome =
            opening::OpeningPositionImport(day.local->db()).importBackOffice(request, Progress::none());
        if (!outcome.changed) {
            state.SkipWithError(qPrintable(outcome.messages.isEmpty() ? QStringLiteral("import refused")
                                                                      : outcome.messages[0].text));
            return;
        }
        rows = outcome.records.value_or(0);
    }
    state.counters["rows"] = double(rows);
}

// The floor: the back office's trades read once, the columns the grouping reads.
void runBackOfficeRead(benchmark::State& state, BackOfficeDay& day) {
    benchsupport::runPlainRead(
        state, day.backOffice->db(),
        QStringLiteral("SELECT CLIENTCODE, INSTRUMENT_TYPE, SYMBOL, SECURITYNAME, EXPIRYDATE,"
                       " OPTIONTYPE, STRIKEPRICE, TMID, ORGCLIENTID, TRN_QTY"
                       " FROM sysadm.fotrnmast"),
        10);
}

const benchsupport::AtStart registered([] {
    benchmark::RegisterBenchmark("TalwenRead", &runTalwenRead)->Apply(benchsupport::medianOfFive);
    benchsupport::registerOnNewDatabases(
        QStringLiteral("talwen"), {{"TalwenImport", &runTalwenImport}, {"TalwenFloor", &runTalwenFloor}});
    benchsupport::registerOnKept<BackOfficeDay>(
        {{"BackOfficeImport", &runBackOfficeImport}, {"BackOfficeRead", &runBackOfficeRead}}, &backOfficeDay);
});

}  // namespace
