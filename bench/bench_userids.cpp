// The terminal user-id table: a user-id file of 20,000 lines imported ("Branch File Import",
// "Delete Previous" ticked, so every run replaces the same rows), beside its floor, a raw insert
// of the same rows in one transaction; and one keystroke of the maintenance window's search over
// 20,000 mapping rows (the list read and put into the grid), beside its floor, a plain read of
// the same rows. Each is the median of five runs, SQLite always, PostgreSQL when
// BRENIT_BENCH_PG_URL or BRENIT_TEST_PG_URL names a server.
//
//   bench_userids [--lines=20000] [benchmark options]
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "bench/benchsupport.h"
#include "core/base/progress.h"
#include "core/db/bulkinserter.h"
#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"
#include "core/gui/gridmodel.h"
#include "core/schema/backofficetables.h"
#include "imports/positions/useridfileimport.h"
#include "imports/positions/useridstore.h"

namespace {

int g_lines = 20000;

// Line i: a user id mapped with its CTCL id to a client and a pro client.
QStringList lineFields(int i) {
    return {QStringLiteral("U%1").arg(i, 6, 10, QLatin1Char('0')),
            QStringLiteral("C%1").arg(i % 5000),
            QString(),
            QStringLiteral("N"),
            QStringLiteral("PRO%1").arg(i % 50),
            QStringLiteral("1111%1").arg(i, 11, 10, QLatin1Char('0'))};
}

const QString& filePath() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("userids.txt"));
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the user-id file");
        for (int i = 0; i < g_lines; ++i) f.write(lineFields(i).join(QLatin1Char(',')).toLatin1() + "\r\n");
        return p;
    }();
    return path;
}

struct Desk {
    std::unique_ptr<benchsupport::ScratchDatabase> scratch;
};

Desk& desk(db::Backend backend) {
    return benchsupport::kept<Desk>(backend, [backend] {
        auto made = std::make_unique<Desk>();
        made->scratch = std::make_unique<benchsupport::ScratchDatabase>(backend, QStringLiteral("userids"));
        db::SchemaEditor(made->scratch->db()).createTable(schema::fobranchfileTable());
        return made;
    });
}

positions::userids::ImportRequest importRequest() {
    positions::userids::ImportRequest request;
    request.fileName = filePath();
    request.deletePrevious = true;
    request.ctclIdPara = QStringLiteral("1");
    return request;
}

void importFile(benchmark::State& state, db::Backend backend) {
    db::Database& db = desk(backend).scratch->db();
    const positions::userids::ImportRequest request = importRequest();
    for (auto _ : state) {
        const core::Outcome outcome =
            positions::userids::UserIdFileImport(db).importFile(request, core::Progress::none());
        if (!outcome.changed) state.SkipWithError(qPrintable(outcome.messages.value(0).text));
    }
    state.counters["lines"] = g_lines;
}

// The floor: the same rows deleted and inserted raw, in one transaction.
void rawInsert(benchmark::State& state, db::Backend backend) {
    db::Database& db = desk(backend).scratch->db();
    for (auto _ : state) {
        db::Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM sysadm.FOBRANCHFILE"));
        db::BulkInserter rows(
            db, QStringLiteral("sysadm.FOBRANCHFILE"),
            {QStringLiteral("BRANCHCODE"), QStringLiteral("CLIENTID"), QStringLiteral("RECORDTYPE"),
             QStringLiteral("STATION"), QStringLiteral("PROCLIENT"), QStringLiteral("CTCLID")});
        for (int i = 0; i < g_lines; ++i) {
            for (const QString& value : lineFields(i)) rows.text(value);
            rows.endRow();
        }
        rows.finish();
        tx.commit();
    }
    state.counters["lines"] = g_lines;
}

// The table as the import leaves it, for the searches.
db::Database& filled(db::Backend backend) {
    db::Database& db = desk(backend).scratch->db();
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.FOBRANCHFILE")).toInt() != g_lines)
        positions::userids::UserIdFileImport(db).importFile(importRequest(), core::Progress::none());
    return db;
}

void searchKeystroke(benchmark::State& state, db::Backend backend, const QString& typed) {
    db::Database& db = filled(backend);
    ui::GridModel grid;
    QList<ui::GridColumn> columns;
    for (int c = 0; c < positions::userids::column::kCount; ++c) columns.append(ui::GridColumn{});
    grid.setColumns(columns);
    qsizetype rows = 0;
    for (auto _ : state) {
        const QList<QVariantList> found =
            positions::userids::UserIdStore(db).list(positions::userids::SearchField::NeatId, typed);
        grid.replaceRows(found);
        grid.setRowCount(std::max(positions::userids::kListRows, grid.rowCount() + 1));
        rows = found.size();
    }
    state.counters["rows"] = double(rows);
}

// The floor: the mapping rows read straight, each value's text touched.
void plainRead(benchmark::State& state, db::Backend backend) {
    db::Database& db = filled(backend);
    qsizetype rows = 0;
    for (auto _ : state) {
        std::size_t bytes = 0;
        rows = 0;
        db::Query read(db,
                       QStringLiteral("SELECT BRANCHCODE, CTCLID, CLIENTID, PROCLIENT, IDNAME, ROW_ID, PREFIX"
                                      " FROM sysadm.FOBRANCHFILE WHERE RECORDTYPE IS NULL ORDER BY ROW_ID"));
        read.exec();
        while (read.next()) {
            for (int c = 0; c < positions::userids::column::kCount; ++c)
                bytes += std::size_t(read.text(c).size());
            ++rows;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = double(rows);
}

const benchsupport::AtStart registered([] {
    g_lines = benchsupport::intOption("--lines", g_lines);
    for (db::Backend backend : benchsupport::backends()) {
        const std::string name = db::backendName(backend).toStdString();
        const auto add = [&](const std::string& label, std::function<void(benchmark::State&)> run) {
            benchmark::RegisterBenchmark((label + "/" + name).c_str(), [run](benchmark::State& st) {
                benchsupport::orSkip(st, [&] { run(st); });
            })->Apply(benchsupport::medianOfFive);
        };
        add("ImportFile", [backend](benchmark::State& st) { importFile(st, backend); });
        add("ImportFloorRawInsert", [backend](benchmark::State& st) { rawInsert(st, backend); });
        add("SearchKeystroke/every row",
            [backend](benchmark::State& st) { searchKeystroke(st, backend, QString()); });
        add("SearchKeystroke/U01",
            [backend](benchmark::State& st) { searchKeystroke(st, backend, QStringLiteral("U01")); });
        add("SearchFloorPlainRead/every row", [backend](benchmark::State& st) { plainRead(st, backend); });
    }
});

}  // namespace
