// The daily exchange margin windows on generated data. The MG13 import of a 100,000-line file
// (read and checked whole, one transaction: delete, serial numbers, bulk insert, code mapping)
// beside its floor, a raw bulk insert of the same 100,000 rows. The comparative margin (Show,
// Generate for Next Day, Export) and the peak margin detail (Show, Export) over 10,000 clients,
// beside their floor, a plain read of the rows they work on. Medians of five, on SQLite and on
// PostgreSQL.
#include <QFile>
#include <QTemporaryDir>

#include "bench/benchsupport.h"
#include "core/db/query.h"
#include "core/globals.h"
#include "core/ui/gridview.h"
#include "margin/reports/mg13import.h"
#include "margin/ui/compmarginwindow.h"
#include "margin/ui/maxmargindetailwindow.h"

namespace {

constexpr int kClients = 10000;
constexpr int kFileLines = 100000;
const QDate kToday(2024, 7, 24);
const QDate kPrevious(2024, 7, 23);

// An amount of two decimals drawn from the generator.
core::Decimal amount(std::mt19937& random) {
    std::uniform_int_distribution<int> cents(0, 90000000);
    return core::Decimal::fromParts(cents(random), 2);
}

// The client master (10,000 clients in two branches and 50 groups, and the PRO code), the
// previous day's margin file, the live margins and one peak per client.
void fill(db::Database& database) {
    schema::PrepareDatabase(database);
    std::mt19937 random(31);
    db::Transaction tx(database);
    {
        db::BulkInserter bulk(database, QStringLiteral("sysadm.PARTYMST"),
                              {"PAR_CODE", "SHORTNM", "BRANCHIND", "GROUPCLIENT"});
        for (int i = 0; i < kClients; ++i)
            bulk.text(benchsupport::clientCode(i))
                .text(QStringLiteral("S%1").arg(i))
                .text(i % 2 ? QStringLiteral("HO") : QStringLiteral("TR"))
                .text(QStringLiteral("G%1").arg(i % 50))
                .endRow();
        bulk.text(QStringLiteral("PRO"))
            .text(QStringLiteral("PRO"))
            .text(QStringLiteral("HO"))
            .null()
            .endRow();
        bulk.finish();
    }
    {
        db::BulkInserter bulk(
            database, QStringLiteral("sysadm.FOMARGIN"),
            {"WDATE", "CLIENTCD", "ACTUALCODE", "MARGIN", "INITMARGIN", "MTMVALUE", "FILETYPE"});
        for (int i = 0; i < kClients; ++i)
            bulk.date(kPrevious)
                .text(benchsupport::clientCode(i))
                .text(benchsupport::clientCode(i))
                .decimal(amount(random))
                .decimal(amount(random))
                .decimal(amount(random))
                .text(QStringLiteral("MG13"))
                .endRow();
        bulk.finish();
    }
    {
        db::BulkInserter bulk(
            database, QStringLiteral("sysadm.livemargin"),
            {"CLIENTCD", "SPAN", "MTMVALUE", "FINBAL", "BUYOPT", "SELLOPT", "OPT_PREM_MGN"});
        for (int i = 0; i < kClients; ++i)
            bulk.text(benchsupport::clientCode(i))
                .decimal(amount(random))
                .decimal(amount(random))
                .decimal(amount(random))
                .decimal(amount(random))
                .decimal(amount(random))
                .decimal(amount(random))
                .endRow();
        bulk.finish();
    }
    {
        db::BulkInserter bulk(database, QStringLiteral("sysadm.MARGIN_MAX"),
                              {"CODE", "MAX_TIME", "MAX_MARGIN", "SPAN", "MTM"});
        for (int i = 0; i < kClients; ++i)
            bulk.text(benchsupport::clientCode(i))
                .dateTime(QDateTime(kToday, QTime(9, 15).addSecs(i % 20000)))
                .decimal(amount(random))
                .decimal(amount(random))
                .decimal(amount(random))
                .endRow();
        bulk.finish();
    }
    tx.commit();
    if (database.backend() == db::Backend::Postgres) database.exec(QStringLiteral("ANALYZE"));
}

// The exchange's file of the business date: 100,000 lines, the first 10,000 of the clients' codes,
// the rest codes the client master does not know (booked on the PRO code).
QByteArray marginFile() {
    std::mt19937 random(41);
    QByteArray bytes;
    bytes.reserve(kFileLines * 64);
    const QByteArray date = kToday.toString(QStringLiteral("dd-MM-yyyy")).toLatin1();
    for (int i = 0; i < kFileLines; ++i) {
        const QString code = i < kClients ? benchsupport::clientCode(i)
                                          : QStringLiteral("X%1").arg(i, 7, 10, QLatin1Char('0'));
        bytes += date + ',' + code.toLatin1() + ',' + amount(random).toString().c_str() + ",0," +
                 amount(random).toString().c_str() + ',' + amount(random).toString().c_str() + "\r\n";
    }
    return bytes;
}

void runImport(benchmark::State& state, db::Database& database) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("MG13.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(marginFile()) < 0) {
        state.SkipWithError("cannot write the margin file");
        return;
    }
    file.close();
    margin::Mg13Request request;
    request.tradeDate = kToday.toString(QStringLiteral("dd-MM-yyyy"));
    request.filePath = path;
    request.proCode = QStringLiteral("PRO");
    for (auto _ : state) {
        const margin::Mg13Outcome outcome = margin::importMg13(database, request);
        if (!outcome.ok) state.SkipWithError(qPrintable(outcome.message.text));
        state.counters["rows"] = double(outcome.imported);
    }
}

// The floor of the import: the same 100,000 rows, parsed beforehand, bulk inserted in one
// transaction.
void runImportFloor(benchmark::State& state, db::Database& database) {
    const margin::Mg13File parsed = margin::parseMg13(marginFile(), kToday);
    for (auto _ : state) {
        db::Transaction tx(database);
        db::BulkInserter bulk(
            database, QStringLiteral("SYSADM.FOMARGIN"),
            {"WDATE", "ACTUALCODE", "MARGIN", "INITMARGIN", "MTMVALUE", "SLNO", "FILETYPE", "RECORDMIRROR"});
        qint64 slno = 0;
        for (const margin::Mg13Line& line : parsed.lines)
            bulk.date(line.wdate)
                .text(line.actualcode)
                .decimal(line.margin)
                .decimal(line.initmargin)
                .decimal(line.mtmvalue)
                .integer(++slno)
                .text(QStringLiteral("MG13"))
                .text(line.mirror)
                .endRow();
        state.counters["rows"] = double(bulk.finish());
        tx.commit();
    }
}

void runCompShow(benchmark::State& state, db::Database& database) {
    margin::CompMarginWindow window(database);
    for (auto _ : state) window.showRows();
    state.counters["rows"] = window.reportGrid->grid()->rowCount();
}

void runCompGenerate(benchmark::State& state, db::Database& database) {
    margin::CompMarginWindow window(database);
    for (auto _ : state) window.generateForNextDay();
    state.counters["rows"] =
        database
            .scalar(QStringLiteral("select count(*) from sysadm.fomargin where WDATE = :d"),
                    {{QStringLiteral(":d"), kToday}})
            .toDouble();
}

void runCompExport(benchmark::State& state, db::Database& database) {
    QTemporaryDir folder;
    margin::CompMarginWindow window(database);
    window.setOutputFolder(folder.path());
    window.showRows();
    for (auto _ : state) window.exportGrid();
    state.counters["bytes"] = double(QFile(window.exportPath()).size());
}

// Reads every row of the query (asked for exact numbers) as it is: the text in column 0, exact
// figures in the columns from `firstFigure` on; the rows read.
int readPlain(db::Query& q, int firstFigure, int columns) {
    q.exec();
    int rows = 0;
    while (q.next()) {
        benchmark::DoNotOptimize(q.text(0));
        for (int c = 1; c < firstFigure; ++c) benchmark::DoNotOptimize(q.value(c));
        for (int c = firstFigure; c < columns; ++c) benchmark::DoNotOptimize(q.decimal(c));
        ++rows;
    }
    return rows;
}

// The floor of the comparative margin: the previous day's and the live rows read as they are.
void runCompFloor(benchmark::State& state, db::Database& database) {
    for (auto _ : state) {
        db::Query previous(
            database,
            QStringLiteral("select CLIENTCD, MARGIN, MTMVALUE from SYSADM.FOMARGIN where WDATE = :d"));
        previous.exactNumbers().bind(QStringLiteral(":d"), kPrevious);
        db::Query live(database, QStringLiteral("select CLIENTCD, SPAN, MTMVALUE from sysadm.livemargin"));
        live.exactNumbers();
        state.counters["rows"] = readPlain(previous, 1, 3) + readPlain(live, 1, 3);
    }
}

void runPeakShow(benchmark::State& state, db::Database& database) {
    margin::MaxMarginDetailWindow window(database);
    for (auto _ : state) window.showRows();
    state.counters["rows"] = window.clientGrid->grid()->rowCount() + window.detailGrid->grid()->rowCount();
}

void runPeakExport(benchmark::State& state, db::Database& database) {
    QTemporaryDir folder;
    margin::MaxMarginDetailWindow window(database);
    window.setOutputFolder(folder.path());
    window.showRows();
    for (auto _ : state) window.exportGrids();
}

// The floor of the peak margin detail: the peak rows read twice (once per grid) and the live
// rows once, as they are.
void runPeakFloor(benchmark::State& state, db::Database& database) {
    for (auto _ : state) {
        int rows = 0;
        for (int grid = 0; grid < 2; ++grid) {
            db::Query peaks(
                database,
                QStringLiteral("select CODE, MAX_TIME, MAX_MARGIN, SPAN, MTM from sysadm.MARGIN_MAX"));
            peaks.exactNumbers();
            rows += readPlain(peaks, 2, 5);
        }
        db::Query live(database, QStringLiteral("select CLIENTCD, FINBAL from sysadm.livemargin"));
        live.exactNumbers();
        rows += readPlain(live, 1, 2);
        state.counters["rows"] = rows;
    }
}

// Each run on a database of its own with the day's rows, the business date set.
template <void (*run)(benchmark::State&, db::Database&)>
void onFilled(benchmark::State& state, db::Database& database) {
    functions::gCurDate = kToday.toString(QStringLiteral("dd-MM-yyyy"));
    fill(database);
    run(state, database);
}

const benchsupport::AtStart registered([] {
    benchsupport::registerOnNewDatabases(QStringLiteral("mg13"),
                                         {{"Import", &onFilled<runImport>},
                                          {"ImportFloor", &onFilled<runImportFloor>},
                                          {"CompShow", &onFilled<runCompShow>},
                                          {"CompGenerate", &onFilled<runCompGenerate>},
                                          {"CompExport", &onFilled<runCompExport>},
                                          {"CompFloor", &onFilled<runCompFloor>},
                                          {"PeakShow", &onFilled<runPeakShow>},
                                          {"PeakExport", &onFilled<runPeakExport>},
                                          {"PeakFloor", &onFilled<runPeakFloor>}});
});

}  // namespace
