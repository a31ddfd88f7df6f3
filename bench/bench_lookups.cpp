// Time of a lookup's search per keystroke (10,000 clients, 100,000 contracts) and of a typed query
// showing 100,000 trade rows in the query builder's grid, each beside its floor: a plain read of
// the same rows straight from the database, measured in the same run; medians of five runs.
#include <benchmark/benchmark.h>

#include <QDate>

#include "bench/benchsupport.h"
#include "core/db/bulkinserter.h"
#include "core/db/query.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/lookups.h"
#include "core/querybuilder.h"
#include "core/schema/backofficetables.h"
#include "core/schema/schematools.h"
#include "core/ui/gridview.h"
#include "core/ui/lookupdialog.h"
#include "core/ui/querybuilderwindow.h"

namespace {

// The client master's size; the trades wrap their client index on it, so each client gets ten of
// the 100,000 trades.
constexpr int kClients = 10000;
constexpr int kContracts = 100000;
constexpr int kTrades = 100000;

// Contract i takes entry i % 4, so the four types come in equal shares.
const char* const kTypes[] = {"FUTIDX", "FUTSTK", "OPTIDX", "OPTSTK"};

// 26 x 20 symbols, "A00".."Z19": a first letter selects about one symbol in 26.
QString symbol(int i) {
    // The letter changes with every i and the number once per 26, so symbol(140) is "K05": 140 %
    // 26 = 10 gives K and 140 / 26 = 5 gives 05. The sequence starts again after 520 values.
    return QStringLiteral("%1%2").arg(QChar(u'A' + i % 26)).arg(i / 26 % 20, 2, 10, QLatin1Char('0'));
}

// A filled database with the connection that wrote it, and a second, read-only connection to it.
// Members are destroyed in reverse order, so the reader goes before the database it reads; keep
// scratch declared first.
struct Desk {
    std::unique_ptr<benchsupport::ScratchDatabase> scratch;
    std::unique_ptr<db::Database> reader;
};

std::unique_ptr<Desk> makeDesk(db::Backend backend) {
    auto made = std::make_unique<Desk>();
    made->scratch = std::make_unique<benchsupport::ScratchDatabase>(backend, QStringLiteral("lookups"));
    db::Database& db = made->scratch->db();
    schema::ensureBackOfficeTables(db);
    // One transaction spans all three loads, so the desk is committed complete or not at all.
    db::Transaction tx(db);
    {
        db::BulkInserter clients(
            db, QStringLiteral("sysadm.partymst"),
            {QStringLiteral("PAR_CODE"), QStringLiteral("PAR_NAME"), QStringLiteral("GROUPCODE")});
        // Names start with the symbol, as in "K05 Traders 140". Over 10,000 clients, 385 names
        // start with K and 19 with K05.
        for (int i = 0; i < kClients; ++i)
            clients.add({benchsupport::clientCode(i), QStringLiteral("%1 Traders %2").arg(symbol(i)).arg(i),
                         QStringLiteral("GROUP%1").arg(i % 50)});
        clients.finish();
    }
    {
        db::BulkInserter contracts(db, QStringLiteral("sysadm.CONTRACTS"),
                                   {QStringLiteral("INSTRUMENT_TYPE"), QStringLiteral("SYMBOL"),
                                    QStringLiteral("EXPIRYDATE"), QStringLiteral("CONTNAME")});
        const QDate first(2022, 7, 28);
        // Each run of 520 contracts shares one expiry and covers 130 symbols in four types.
        // Contract 560 is FUTIDX, symbol(140) = K05, one week after the first expiry, named
        // "FUTIDXK0504AUG20220".
        for (int i = 0; i < kContracts; ++i) {
            const QString type = QString::fromLatin1(kTypes[i % 4]);
            // The weeks wrap after 190, at contract 98,800. The symbols have a cycle of four
            // weeks, and 190 is no multiple of four, so the wrapped rows pair the first expiries
            // with other symbols and no contract name comes twice.
            const QDate expiry = first.addDays(7 * (i / 520 % 190));
            const QString sym = symbol(i / 4);
            contracts.add({type, sym, expiry,
                           type + sym + expiry.toString(QStringLiteral("ddMMMyyyy")).toUpper() +
                               QString::number(i % 4)});
        }
        contracts.finish();
    }
    {
        db::BulkInserter trades(
            db, QStringLiteral("sysadm.fotrnmast"),
            {QStringLiteral("TRADENO"), QStringLiteral("ORDERNO"), QStringLiteral("TRADE_DATE"),
             QStringLiteral("TRADE_TIME"), QStringLiteral("INSTRUMENT_TYPE"), QStringLiteral("SYMBOL"),
             QStringLiteral("EXPIRYDATE"), QStringLiteral("STRIKEPRICE"), QStringLiteral("OPTIONTYPE"),
             QStringLiteral("SECURITYNAME"), QStringLiteral("TRN_QTY"), QStringLiteral("TRADEPRICE"),
             QStringLiteral("CLIENTCODE"), QStringLiteral("TRADESTATUS")});
        const QDate day(2022, 7, 28);
        for (int i = 0; i < kTrades; ++i) {
            // Odd rows carry a positive quantity and even rows a negative one, from 50 to 350: row
            // 3 gives 50 * (1 + 3) = 200. As kClients is even, a client's ten trades all have the
            // same sign.
            trades.add({QString::number(100000000 + i), QString::number(200000000 + i), day,
                        QStringLiteral("28 Jul 2022 10:%1:%2").arg(i / 60 % 60).arg(i % 60),
                        QStringLiteral("FUTSTK"), symbol(i), QDate(2022, 8, 25), 0.0, QStringLiteral("FX"),
                        QStringLiteral("FUTSTK") + symbol(i) + QStringLiteral("25AUG2022"),
                        double((i % 2 ? 1 : -1) * 50 * (1 + i % 7)), 1000.05 + i % 300,
                        benchsupport::clientCode(i % kClients), QStringLiteral("11")});
        }
        trades.finish();
    }
    // The commit has to come before the two steps below: PostgreSQL refuses VACUUM inside a
    // transaction block, and the second connection sees only committed rows.
    tx.commit();
    // On PostgreSQL the first read of new rows also writes their hint bits: vacuumed here, so
    // that neither a case nor its floor pays for that depending on which runs first.
    if (backend == db::Backend::Postgres) db.exec(QStringLiteral("VACUUM ANALYZE"));
    // Only the trade query and its floor read through this connection. The lookup searches and
    // their floors use the scratch database's own, so each case shares a connection with its
    // floor.
    made->reader = core::openReadOnly(db.settings(), core::QueryLimits{});
    return made;
}

// The desk of a backend, built on first use and kept for the program's run.
Desk& desk(db::Backend backend) {
    return benchsupport::kept<Desk>(backend, [backend] { return makeDesk(backend); });
}

// Times the whole path of one search: the statement is run, its rows are collected, and the grid
// model takes them over. No window is shown.
void lookupSearch(benchmark::State& state, db::Backend backend, const core::LookupDefinition& lookup,
                  const QString& typed) {
    // Taken before the loop, so that building the desk on first use stays out of the measured
    // time.
    Desk& d = desk(backend);
    ui::GridModel grid;
    QList<ui::GridColumn> columns;
    for (const core::LookupColumn& c : lookup.columns) columns.append(ui::GridColumn{.caption = c.heading});
    grid.setColumns(columns);
    qsizetype rows = 0;
    for (auto _ : state) {
        // The search is run afresh in each iteration; nothing read in an earlier one is reused
        // here.
        grid.takeRows(ui::lookupRowSource(core::lookupRows(d.scratch->db(), lookup, typed)));
        rows = grid.rowCount();
    }
    state.counters["rows"] = double(rows);
}

// The floor of a search: the same statement read straight, each value's text touched.
void plainSearch(benchmark::State& state, db::Backend backend, const core::LookupDefinition& lookup,
                 const QString& typed) {
    Desk& d = desk(backend);
    // Built from the same lookup and typed text as the search, so both read the same rows. This
    // happens once, outside the timed loop.
    const core::LookupStatement statement = core::lookupStatement(lookup, typed);
    const int columns = int(lookup.columns.size());
    qsizetype rows = 0;
    for (auto _ : state) {
        std::size_t bytes = 0;
        // Reset in each iteration, so the counter reports the rows of one pass and can be compared
        // with the search's counter.
        rows = 0;
        // SQLite is read through its own statement class and the other backend through db::Query.
        // Either way the statement is created and bound inside the loop, so that cost belongs to
        // the floor.
        if (backend == db::Backend::Sqlite) {
            db::SqliteStatement read(d.scratch->db(), statement.sql);
            read.bind(statement.binds);
            while (read.step()) {
                for (int c = 0; c < columns; ++c) bytes += read.text(c).size();
                ++rows;
            }
        } else {
            db::Query read(d.scratch->db(), statement.sql);
            read.bind(statement.binds).exec();
            while (read.next()) {
                for (int c = 0; c < columns; ++c) bytes += std::size_t(read.text(c).size());
                ++rows;
            }
        }
        // Without a visible use of the sum, the compiler could drop the work of adding up the
        // sizes.
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = double(rows);
}

const QString kTradeQuery = QStringLiteral("SELECT * FROM SYSADM.FOTRNMAST");

// A typed query of the day's trades into the query builder's grid.
void tradesShown(benchmark::State& state, db::Backend backend) {
    Desk& d = desk(backend);
    ui::GridModel grid;
    qsizetype rows = 0;
    for (auto _ : state) {
        // The 100000 is kTrades written out; if the number of trades changes, change it too, or
        // the row counters of this case and its floor may part.
        const core::QueryResult result = core::readQuery(*d.reader, kTradeQuery, 100000);
        ui::QueryBuilderWindow::fillGrid(grid, result);
        rows = grid.rowCount();
    }
    state.counters["rows"] = double(rows);
}

// Its floor: the same rows read straight, each value's text touched.
void tradesPlain(benchmark::State& state, db::Backend backend) {
    Desk& d = desk(backend);
    // Run once, untimed, only to learn how many columns SELECT * yields; its rows are not used.
    const int columns = int(core::readQuery(*d.reader, kTradeQuery, 0).columns.size());
    qsizetype rows = 0;
    for (auto _ : state) {
        std::size_t bytes = 0;
        rows = 0;
        // Created in each iteration, so the floor pays for running the query as well as for
        // fetching its rows.
        db::RowReader read(*d.reader, kTradeQuery);
        while (read.next()) {
            for (int c = 0; c < columns; ++c) bytes += read.text(c).size();
            ++rows;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = double(rows);
}

// Registers 14 benchmarks per backend: six searches, each with its floor, and the trade query with
// its own.
const benchsupport::AtStart registered([] {
    for (db::Backend backend : benchsupport::backends()) {
        const std::string name = db::backendName(backend).toStdString();
        struct Search {
            const char* label;
            core::LookupDefinition lookup;
            const char* typed;
        };
        // "K05" is a symbol the generator does produce: 192 contracts carry it, and 3,848 have a
        // symbol starting with K. A search text outside A00 to Z19 would measure something else.
        const Search searches[] = {
            {"Clients/first letter", core::clientLookup(), "K"},
            {"Clients/three letters", core::clientLookup(), "K05"},
            {"Clients/every name", core::clientLookup(), ""},
            {"Contracts/first letter", core::contractLookup(QString(), QDate()), "K"},
            {"Contracts/symbol", core::contractLookup(QString(), QDate()), "K05"},
            {"Contracts/every contract", core::contractLookup(QString(), QDate()), ""},
        };
        for (const Search& s : searches) {
            const core::LookupDefinition& lookup = s.lookup;
            const QString typed = QString::fromLatin1(s.typed);
            // The closure runs long after this loop has ended. Capturing by value copies the
            // definition that the reference names, so the closure does not depend on the searches
            // array; capturing by reference would leave it dangling.
            benchmark::RegisterBenchmark(("LookupSearch/" + name + "/" + s.label).c_str(),
                                         [=](benchmark::State& st) {
                                             benchsupport::orSkip(
                                                 st, [&] { lookupSearch(st, backend, lookup, typed); });
                                         })
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
            // Same label and same captured values as the search above, so the two results can be
            // paired by name.
            benchmark::RegisterBenchmark(("LookupFloor/" + name + "/" + s.label).c_str(),
                                         [=](benchmark::State& st) {
                                             benchsupport::orSkip(
                                                 st, [&] { plainSearch(st, backend, lookup, typed); });
                                         })
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        }
        benchmark::RegisterBenchmark(
            ("QueryTrades/" + name).c_str(),
            [=](benchmark::State& st) { benchsupport::orSkip(st, [&] { tradesShown(st, backend); }); })
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(
            ("QueryTradesFloor/" + name).c_str(),
            [=](benchmark::State& st) { benchsupport::orSkip(st, [&] { tradesPlain(st, backend); }); })
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
});

}  // namespace
