// The CN F&O closing-price import on a file of a full day's size: 200 underlyings (5 indices), three
// expiries, a future and 75 strikes of calls and puts per underlying and expiry (90,600 lines).
// Measures each way of reading it (line by line, and through the bulk loader into the staging
// table with the set-wise moves after it) as the window runs it: one transaction that checks the
// file, replaces the date's prices, writes the contracts, the near month's lot sizes and the
// closing date. Beside them, the floor: the same price rows written straight into
// sysadm.fodailyprice by the bulk inserter and nothing else. On SQLite and, when
// BRENIT_BENCH_PG_URL (or BRENIT_TEST_PG_URL) names a server, on PostgreSQL in a database of its
// own; each of five repetitions on a fresh database.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "bench/benchsupport.h"
#include "core/base/progress.h"
#include "core/dates.h"
#include "core/db/bulkinserter.h"
#include "core/db/database.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"
#include "core/schema/schemaupgrade.h"
#include "imports/market/closingprice.h"
#include "imports/market/closingpricestore.h"

namespace cp = market::closingprice;
using core::Progress;

namespace {

constexpr int kUnderlyings = 200;
constexpr int kIndices = 5;
constexpr int kStrikes = 75;
const QDate kDay(2022, 7, 27);
const QDate kExpiries[] = {QDate(2022, 7, 28), QDate(2022, 8, 25), QDate(2022, 9, 29)};

QByteArray symbol(int u) {
    static const char* indices[kIndices] = {"NIFTY", "BANKNIFTY", "FINNIFTY", "MIDCPNIFTY", "NIFTYIT"};
    return u < kIndices ? QByteArray(indices[u])
                        : QByteArray("STOCK") + QByteArray::number(u).rightJustified(3, '0');
}

// dd-Mon-yyyy as the exchange writes it.
QByteArray expiryText(const QDate& d) {
    return QByteArray::number(d.day()).rightJustified(2, '0') + '-' +
           QByteArray("JanFebMarAprMayJunJulAugSepOctNovDec").mid((d.month() - 1) * 3, 3) + '-' +
           QByteArray::number(d.year());
}

// One line in the exchange's layout (21 fields), and its price row for the floor.
void writeLine(QByteArray& out, std::vector<cp::PriceRow>& rows, const QByteArray& type,
               const QByteArray& sym, const QDate& expiry, int strike, const char* option, int lot,
               int cents) {
    const QByteArray close =
        QByteArray::number(cents / 100) + '.' + QByteArray::number(cents % 100).rightJustified(2, '0');
    out += "27-Jul-2022," + type + ',' + sym + ',' + expiryText(expiry) + ',' + QByteArray::number(strike) +
           ".00," + option + ",0.00," + QByteArray::number(lot) + ",101.20,105.75,98.10," + close + ',' +
           close + ",100.00,99.85,1245,87412," + "1024.5," + close + ",0,125400\r\n";
    const QString optionType =
        qstrcmp(option, "FF") == 0 ? QStringLiteral("FX") : QString::fromLatin1(option);
    rows.push_back({dates::contractName(QString::fromLatin1(type), QString::fromLatin1(sym), expiry), expiry,
                    core::Decimal(strike), optionType, core::Decimal::fromParts(cents, 2),
                    core::Decimal(lot)});
}

struct Sample {
    QString file;
    std::vector<cp::PriceRow> rows;  // every line's price row, a zero price too
};

// The sample file, written once for all benchmarks.
const Sample& sample() {
    static QTemporaryDir dir;
    static Sample sample;
    if (sample.file.isEmpty()) {
        QByteArray data;
        data.reserve(16 << 20);
        for (int u = 0; u < kUnderlyings; ++u) {
            const bool index = u < kIndices;
            const int lot = index ? 25 + 25 * u : 100 * (1 + u % 30);
            const int spot = index ? 10000 + 2000 * u : 100 + 17 * u;
            const int step = index ? 50 : 5;
            for (const QDate& expiry : kExpiries) {
                writeLine(data, sample.rows, index ? "FUTIDX" : "FUTSTK", symbol(u), expiry, 0, "FF", lot,
                          spot * 100 + 35);
                for (int k = 0; k < kStrikes; ++k) {
                    const int strike = spot + (k - kStrikes / 2) * step;
                    // Deep strikes do not trade: a closing price of 0, which the line-by-line
                    // import skips and the loader keeps.
                    const int cents = (k < 5 || k >= kStrikes - 5) ? 0 : 500 + 37 * k;
                    for (const char* option : {"CE", "PE"})
                        writeLine(data, sample.rows, index ? "OPTIDX" : "OPTSTK", symbol(u), expiry, strike,
                                  option, lot, cents);
                }
            }
        }
        sample.file = dir.filePath(QStringLiteral("cn27072022.csv"));
        QFile file(sample.file);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            qFatal("Cannot write the sample file");
        std::fprintf(stderr, "sample file: %zu lines, %.1f MB\n", sample.rows.size(),
                     static_cast<double>(data.size()) / 1e6);
    }
    return sample;
}

// A database as the program leaves it after a day: its tables, the underlyings in
// SYSADM.FOMTMPER, and the previous day's prices and contracts.
void prepare(db::Database& database) {
    schema::PrepareDatabase(database);
    db::Transaction tx(database);
    {
        db::BulkInserter fomtmper(
            database, QStringLiteral("sysadm.FOMTMPER"),
            {QStringLiteral("INSTRUMENT"), QStringLiteral("LOTSIZE"), QStringLiteral("MTMVALPER")});
        for (int u = 0; u < kUnderlyings - 10; ++u)
            fomtmper.text(QString::fromLatin1(symbol(u))).integer(50).integer(5).endRow();
        fomtmper.finish();
    }
    cp::ClosingPriceImport(database, cp::Readers::standard())
        .run({cp::FileType::CnFo, QStringLiteral("27-07-2022"), sample().file, false, false, false},
             Progress::none());
    database.exec(QStringLiteral("UPDATE sysadm.fodailyprice SET WDATE = :d"),
                  {{QStringLiteral(":d"), kDay.addDays(-1)}});
    database.exec(QStringLiteral(
        "INSERT INTO sysadm.CONTRACTS (INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, CONTNAME, LOTSIZE)"
        " SELECT substr(CONTNAME, 1, 6), substr(CONTNAME, 7, length(CONTNAME) - 15), EXPIRYDATE, CONTNAME,"
        " LOTSIZE FROM sysadm.fodailyprice"
        " WHERE OPTIONTYPE = 'FX'"));
    tx.commit();
}

void runImport(benchmark::State& state, db::Database& database, bool usingLoader) {
    prepare(database);
    const cp::Request request{
        cp::FileType::CnFo, QStringLiteral("27-07-2022"), sample().file, usingLoader, false, false};
    qint64 records = 0;
    for (auto _ : state) {
        const cp::Result result =
            cp::ClosingPriceImport(database, cp::Readers::standard()).run(request, Progress::none());
        if (!result.error.isEmpty() || !result.outcome.changed) {
            state.SkipWithError(qPrintable(!result.error.isEmpty() ? result.error
                                           : result.outcome.messages.isEmpty()
                                               ? QStringLiteral("import refused")
                                               : result.outcome.messages[0].text));
            return;
        }
        records = result.outcome.records.value_or(0);
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["prices"] =
        database
            .scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.fodailyprice WHERE WDATE = :d"),
                    {{":d", kDay}})
            .toDouble();
}

// The floor: the file's price rows, every line's, written by the bulk inserter in a transaction
// rolled back untimed.
void runFloor(benchmark::State& state, db::Database& database) {
    prepare(database);
    const std::vector<cp::PriceRow>& rows = sample().rows;
    for (auto _ : state) {
        db::Transaction tx(database);
        cp::ClosingPriceStore(database).insertPrices(kDay, rows);
        state.PauseTiming();
        tx.rollback();
        state.ResumeTiming();
    }
    state.counters["prices"] = static_cast<double>(rows.size());
}

// Each run on a database of its own.
const benchsupport::AtStart registered([] {
    benchsupport::registerOnNewDatabases(
        QStringLiteral("closingprice"),
        {{"LineByLine", [](benchmark::State& s, db::Database& d) { runImport(s, d, false); }},
         {"Loader", [](benchmark::State& s, db::Database& d) { runImport(s, d, true); }},
         {"Floor", &runFloor}});
});

}  // namespace
