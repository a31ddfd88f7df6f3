// The exchange position file import on a generated file of 200,000 lines (10,000 clients with
// 20 positions each, futures and options over 50 underlyings and two expiries), as the window
// runs it: one transaction that checks the file, replaces the date's positions, removes the
// contracts expiring on the date and rebuilds every opening position, options repriced at the
// previous closing date's prices. Beside it, the floor: the same position rows and as many
// opening-position rows written straight by the bulk inserter and nothing else. On SQLite and,
// when BRENIT_BENCH_PG_URL (or BRENIT_TEST_PG_URL) names a server, on PostgreSQL in a database
// of its own; each of five repetitions on a fresh database.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "bench/benchsupport.h"
#include "core/base/progress.h"
#include "core/db/bulkinserter.h"
#include "core/db/database.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"
#include "core/schema/schemaupgrade.h"
#include "imports/positions/positionfileimport.h"
#include "imports/positions/positionstore.h"
#include "imports/positions/ps03file.h"

namespace ps03 = positions::ps03;
using core::Progress;

namespace {

constexpr int kClients = 10000;
constexpr int kPositionsPerClient = 20;
constexpr int kUnderlyings = 50;
const QDate kDay(2022, 7, 27);
const QDate kClosingDay(2022, 7, 26);
const char* kExpiries[] = {"28-JUL-2022", "25-AUG-2022"};

QByteArray symbol(int u) {
    return u == 0 ? QByteArray("NIFTY") : QByteArray("STOCK") + QByteArray::number(u).rightJustified(3, '0');
}

int strikeOf(int u, int k) {
    return (u == 0 ? 17000 : 500 + 10 * u) + 50 * (k % 10);
}

struct Sample {
    QString file;
    std::vector<ps03::PositionLine> lines;
};

const Sample& sample() {
    static QTemporaryDir dir;
    static Sample sample;
    if (sample.file.isEmpty()) {
        QByteArray data;
        data.reserve(64 << 20);
        for (int c = 0; c < kClients; ++c) {
            const QByteArray client = "C" + QByteArray::number(c).rightJustified(6, '0');
            for (int p = 0; p < kPositionsPerClient; ++p) {
                const int u = (c + p) % kUnderlyings;
                const bool option = p % 4 != 0;
                const QByteArray type =
                    option ? (u == 0 ? "OPTIDX" : "OPTSTK") : (u == 0 ? "FUTIDX" : "FUTSTK");
                const int strike = option ? strikeOf(u, p) : 0;
                const QByteArray optionType = option ? (p % 2 == 0 ? "CE" : "PE") : "FF";
                const int longQty = 50 * ((c + p) % 7);
                const int shortQty = 50 * ((c * 3 + p) % 5);
                const QByteArray settlement =
                    QByteArray::number(strike + 12) + "." + QByteArray::number(5 + p).rightJustified(2, '0');
                data += "27-JUL-2022,F,2022143,CM01,TM,TM01,CLI," + client + ',' + type + ',' + symbol(u) +
                        ',' + kExpiries[p % 2] + ',' + QByteArray::number(strike) + ".00," + optionType +
                        ",0";
                for (int f = 14; f <= 27; ++f) data += f % 2 == 0 ? ",50" : ",1250.75";
                data += ',' + QByteArray::number(longQty) + ",1000.5," + QByteArray::number(shortQty) +
                        ",2000.25," + settlement + ",0,12.5,0,0\r\n";
            }
        }
        sample.file = dir.filePath(QStringLiteral("ps03.csv"));
        QFile file(sample.file);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            qFatal("Cannot write the sample file");
        QFile read(sample.file);
        if (!read.open(QIODevice::ReadOnly)) qFatal("Cannot read the sample file");
        ps03::FileRead parsed = ps03::readFile(read, kDay, Progress::none());
        if (!parsed.error.isEmpty()) qFatal("%s", qPrintable(parsed.error));
        sample.lines = std::move(parsed.lines);
        std::fprintf(stderr, "sample file: %zu lines, %.1f MB\n", sample.lines.size(),
                     static_cast<double>(data.size()) / 1e6);
    }
    return sample;
}

// A database as the program leaves it after the CN import: its tables, the settings row's
// member id and the previous day's closing prices of every option series of the file.
void prepare(db::Database& database) {
    schema::PrepareDatabase(database);
    db::Transaction tx(database);
    database.exec(QStringLiteral("UPDATE sysadm.parameter SET MEMBERID = 'C000001'"));
    db::BulkInserter prices(
        database, QStringLiteral("sysadm.fodailyprice"),
        {QStringLiteral("WDATE"), QStringLiteral("CONTNAME"), QStringLiteral("STRIKEPRICE"),
         QStringLiteral("OPTIONTYPE"), QStringLiteral("CLOSPRICE"), QStringLiteral("FLAG")});
    for (int u = 0; u < kUnderlyings; ++u)
        for (const char* expiry : kExpiries)
            for (int k = 0; k < 10; ++k)
                for (const char* option : {"CE", "PE"})
                    prices.date(kClosingDay)
                        .text(QString::fromLatin1((u == 0 ? "OPTIDX" : "OPTSTK") + symbol(u) +
                                                  QByteArray(expiry).replace("-", "")))
                        .integer(strikeOf(u, k))
                        .text(QString::fromLatin1(option))
                        .decimal(core::Decimal::fromParts(1000 + 7 * k, 2))
                        .text(QStringLiteral("C"))
                        .endRow();
    prices.finish();
    tx.commit();
}

ps03::Request request() {
    ps03::Request r;
    r.positionDate = QStringLiteral("27-07-2022");
    r.fileName = sample().file;
    r.proCode = QStringLiteral("PRO1");
    r.businessDate = QStringLiteral("28-07-2022");
    r.previousClosDate = QStringLiteral("26-07-2022");
    r.memberId = QStringLiteral("C000002");
    r.excludePro = true;
    return r;
}

void runImport(benchmark::State& state, db::Database& database) {
    prepare(database);
    const ps03::Request wanted = request();
    for (auto _ : state) {
        const core::Outcome outcome = ps03::PositionFileImport(database).run(wanted, Progress::none());
        if (!outcome.changed) {
            state.SkipWithError(qPrintable(outcome.messages.isEmpty() ? QStringLiteral("import refused")
                                                                      : outcome.messages[0].text));
            return;
        }
    }
    state.counters["positions"] =
        database.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.position")).toDouble();
    state.counters["opening"] =
        database.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.fotrnmast WHERE TRADESTATUS = '13'"))
            .toDouble();
}

// The floor: the parsed lines into sysadm.position and one opening-position row per line into
// sysadm.fotrnmast, by the bulk inserter in one transaction, committed as the import commits its
// own (each run has a new database).
void runFloor(benchmark::State& state, db::Database& database) {
    prepare(database);
    const std::vector<ps03::PositionLine>& lines = sample().lines;
    for (auto _ : state) {
        db::Transaction tx(database);
        ps03::PositionStore(database).insertPositions(lines);
        db::BulkInserter insert(
            database, QStringLiteral("sysadm.fotrnmast"),
            {"TRADE_DATE", "TRADESTATUS", "INSTRUMENT_TYPE", "SYMBOL", "EXPIRYDATE", "STRIKEPRICE",
             "OPTIONTYPE", "SECURITYNAME", "BOOKTYPE", "BOOKTYPENAME", "MKT_TYPE", "TRN_QTY", "TRADEPRICE",
             "NETPRICE", "CLIENTCODE", "OPENCLOSFLAG", "TRN_BROK", "TRN_SLNO"});
        qint64 serial = 0;
        for (const ps03::PositionLine& line : lines) {
            insert.date(kDay)
                .text(QStringLiteral("13"))
                .text(line.instrumentType())
                .text(line.symbol())
                .date(line.expiry)
                .decimal(line.strike)
                .text(line.optionType)
                .text(line.contractName)
                .text(QStringLiteral("RL"))
                .text(QStringLiteral("RL"))
                .text(QStringLiteral("01"))
                .decimal(line.netQuantity())
                .decimal(line.figure(ps03::field::kSettlement))
                .decimal(line.figure(ps03::field::kSettlement))
                .text(line.client())
                .text(QStringLiteral("OPEN"))
                .integer(0)
                .integer(++serial)
                .endRow();
        }
        insert.finish();
        tx.commit();
    }
    state.counters["rows"] = static_cast<double>(lines.size());
}

// Each run on a database of its own.
const benchsupport::AtStart registered([] {
    benchsupport::registerOnNewDatabases(QStringLiteral("ps03"),
                                         {{"Import", &runImport}, {"Floor", &runFloor}});
});

}  // namespace
