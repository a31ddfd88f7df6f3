// The obligation report over 10,000 live-margin clients: Show (query, exact figures, grid),
// View (the report built afresh and laid out in the viewer's pages) and Dos Print (the report
// built afresh, written as paginated text and the print command started), beside the floor: a
// plain read of the same livemargin rows. Medians of five, on SQLite and on PostgreSQL.
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include "bench/benchsupport.h"
#include "core/db/query.h"
#include "core/report/report.h"
#include "core/ui/gridview.h"
#include "core/ui/reportviewer.h"
#include "margin/reports/obligation.h"
#include "margin/ui/obligation.h"

namespace {

constexpr int kClients = 10000;

// One live margin row per client with figures of two decimals; every 50th row has no PL.
void fill(db::Database& database) {
    schema::PrepareDatabase(database);
    db::Transaction tx(database);
    database.exec(QStringLiteral("delete from sysadm.livemargin"));
    db::BulkInserter insert(database, QStringLiteral("sysadm.livemargin"),
                            {"CLIENTCD", "SPAN", "MTMVALUE", "FINBAL", "PL", "OPT_PREM"});
    std::mt19937 random(27);
    std::uniform_int_distribution<int> cents(-5000000, 50000000);
    auto amount = [&] { return core::Decimal::fromParts(cents(random), 2); };
    for (int i = 0; i < kClients; ++i) {
        insert.text(benchsupport::clientCode(i)).decimal(amount()).decimal(amount()).decimal(amount());
        if (i % 50 == 0)
            insert.null();
        else
            insert.decimal(amount());
        insert.decimal(amount()).endRow();
    }
    insert.finish();
    tx.commit();
    if (database.backend() == db::Backend::Postgres) database.exec(QStringLiteral("ANALYZE"));
}

void runShow(benchmark::State& state, db::Database& database) {
    margin::Obligation window(database);
    for (auto _ : state) window.showRows();
    state.counters["rows"] = window.reportGrid->grid()->rowCount();
}

void runView(benchmark::State& state, db::Database& database) {
    margin::Obligation window(database);
    window.setInstalledPrinters({QStringLiteral("Office")});
    // The viewer has laid its first page out when it opens; it is closed at once.
    QObject::connect(&window, &ui::ReportWindow::viewerOpened, &window, [&](ui::ReportViewer* viewer) {
        state.counters["pages"] = viewer->pageCount();
        QTimer::singleShot(0, viewer, &QDialog::reject);
    });
    for (auto _ : state) window.viewReport();
}

void runDosPrint(benchmark::State& state, db::Database& database) {
    QTemporaryDir folder;
    margin::Obligation window(database);
    window.setOutputFolder(folder.path());
    window.setPrintCommand(QStringLiteral("/bin/true"));
    for (auto _ : state) window.dosPrint();
}

// The floor: the same rows read as they are, no figures derived, nothing shown.
void runFloor(benchmark::State& state, db::Database& database) {
    for (auto _ : state) {
        db::Query q(
            database,
            QStringLiteral("select CLIENTCD, PL, OPT_PREM, SPAN, MTMVALUE, FINBAL from sysadm.livemargin"));
        q.exactNumbers().exec();
        int rows = 0;
        while (q.next()) {
            benchmark::DoNotOptimize(q.text(0));
            for (int c = 1; c < 6; ++c) benchmark::DoNotOptimize(q.decimal(c));
            ++rows;
        }
        state.counters["rows"] = rows;
    }
}

// Each run on a database of its own with the live margin rows.
template <void (*run)(benchmark::State&, db::Database&)>
void onFilled(benchmark::State& state, db::Database& database) {
    fill(database);
    run(state, database);
}

const benchsupport::AtStart registered([] {
    benchsupport::registerOnNewDatabases(QStringLiteral("obligation"), {{"Show", &onFilled<runShow>},
                                                                        {"View", &onFilled<runView>},
                                                                        {"DosPrint", &onFilled<runDosPrint>},
                                                                        {"Floor", &onFilled<runFloor>}});
});

}  // namespace
