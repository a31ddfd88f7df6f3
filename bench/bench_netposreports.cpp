// The net position reports over the generated day of the refresh benchmark (10,000 clients,
// 1,000,000 trade rows, the client master, a full price table): the client-wise net position's
// rows of the business date, and its rows with report.txt written, straight from the read and as
// the window's Export writes it; the firm's futures and
// options obligation as its window computes it on opening; the scrip-wise net position's Show
// filling the window's grid with every open contract up to the business date (about 200,000
// client-contract rows). Beside them the floors, plain reads of the same trade rows: those of
// the business date (what the client-wise report reads) and all of them (what the obligation and
// the scrip-wise position read). Medians of five, on SQLite and, when BRENIT_BENCH_PG_URL (or
// BRENIT_TEST_PG_URL) names a server, on PostgreSQL.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "bench/benchsupport.h"
#include "core/db/dberror.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/globals.h"
#include "core/gui/gridmodel.h"
#include "core/report/printing.h"
#include "core/ui/gridview.h"
#include "positions/netpos/netposition.h"
#include "positions/netpos/scripwisenetpos.h"
#include "positions/ui/clientnetpositionwindow.h"
#include "positions/ui/scripwisenetpositionwindow.h"

namespace {

using benchsupport::refreshday::kPrevClose;
using benchsupport::refreshday::kToday;

db::Database& day(db::Backend backend) {
    db::Database& made = benchsupport::kept<benchsupport::ScratchDatabase>(backend, [backend] {
                             auto scratch = std::make_unique<benchsupport::ScratchDatabase>(
                                 backend, QStringLiteral("netposrep"));
                             benchsupport::refreshday::buildDay(scratch->db());
                             return scratch;
                         }).db();
    functions::gCurDate = kToday.toString(QStringLiteral("dd-MM-yyyy"));
    functions::gPClosDate = kPrevClose.toString(QStringLiteral("dd-MM-yyyy"));
    return made;
}

void runClientwiseRows(benchmark::State& state, db::Database& database) {
    std::size_t rows = 0;
    for (auto _ : state)
        rows = positions::readNetPosition(database, positions::NetPositionFilter::fromGlobals()).size();
    state.counters["rows"] = double(rows);
}

void runClientwiseReportText(benchmark::State& state, db::Database& database) {
    QTemporaryDir dir;
    const QString path = core::report::reportTextPath(dir.path());
    for (auto _ : state) {
        const core::Outcome written =
            positions::exportNetPosition(database, positions::NetPositionFilter::fromGlobals(), path);
        if (!written.changed) state.SkipWithError(qPrintable(written.messages.value(0).text));
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
}

// The same report.txt as the window's Export writes it: the rows handed over as they are made,
// kept in the report kind's temporary file, then written.
void runClientwiseWindowExport(benchmark::State& state, db::Database& database) {
    QTemporaryDir dir;
    positions::ClientNetPositionWindow window(database);
    window.setOutputFolder(dir.path());
    for (auto _ : state)
        if (!window.writeReportText()) state.SkipWithError("report.txt not written");
    state.counters["bytes"] = double(QFileInfo(core::report::reportTextPath(dir.path())).size());
}

void runObligation(benchmark::State& state, db::Database& database) {
    for (auto _ : state) {
        const QString futures =
            positions::obligationText(positions::futuresObligation(database, kToday, kPrevClose));
        const QString options = positions::obligationText(positions::optionsObligation(database));
        benchmark::DoNotOptimize(futures.size() + options.size());
    }
}

void runScripwiseGrid(benchmark::State& state, db::Database& database) {
    positions::ScripwiseNetPositionWindow window(database);
    for (auto _ : state) window.showPositions();
    state.counters["rows"] = double(window.positionGrid->grid()->rowCount());
}

// The floor: the trade rows, each value the reports use read once as text. The business date
// is bound on SQLite; PostgreSQL's fast read takes no bound values, so there it is a setting of
// the transaction the read runs in.
void readFloor(benchmark::State& state, db::Database& database, bool today) {
    const bool sqlite = database.backend() == db::Backend::Sqlite;
    db::Transaction tx(database);
    if (today && !sqlite)
        db::setTransactionSetting(database, QStringLiteral("brenit.netposrep_day"),
                                  kToday.toString(Qt::ISODate));
    const QString day = sqlite ? QStringLiteral(":d")
                               : QStringLiteral("CAST(current_setting('brenit.netposrep_day') AS DATE)");
    benchsupport::runPlainRead(
        state, database,
        QStringLiteral("SELECT CLIENTCODE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, OPTIONTYPE,"
                       " STRIKEPRICE, TRADESTATUS, TRN_QTY, TRADEPRICE, TRN_BROK"
                       " FROM sysadm.fotrnmast") +
            (today ? QStringLiteral(" WHERE TRADE_DATE = ") + day : QString()),
        10, today && sqlite ? db::Binds{{QStringLiteral(":d"), kToday}} : db::Binds{});
    tx.commit();
}

void runFloorToday(benchmark::State& state, db::Database& database) {
    readFloor(state, database, true);
}

void runFloorAll(benchmark::State& state, db::Database& database) {
    readFloor(state, database, false);
}

const benchsupport::AtStart registered([] {
    benchsupport::registerOnKept<db::Database>({{"ClientwiseRows", &runClientwiseRows},
                                                {"ClientwiseReportText", &runClientwiseReportText},
                                                {"ClientwiseWindowExport", &runClientwiseWindowExport},
                                                {"FloorToday", &runFloorToday},
                                                {"Obligation", &runObligation},
                                                {"ScripwiseGrid", &runScripwiseGrid},
                                                {"FloorAll", &runFloorAll}},
                                               day);
});

}  // namespace
