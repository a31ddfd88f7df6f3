// The margin calculator's Calculate for one client with 500 what-if positions over 40
// underlyings, against the full-size risk-parameter table of the refresh benchmark's day (about
// 75,000 rows over 200 underlyings): the grid rows checked, stored in sysadm.margincal in one
// transaction, read back with the risk rows of the client's underlyings and the exposure rates,
// and both margins computed. "ReadFloor" is the plain read of the same risk rows, each value's
// text touched. SQLite always; PostgreSQL too when BRENIT_BENCH_PG_URL (or BRENIT_TEST_PG_URL)
// names a server.
#include <QApplication>
#include <optional>

#include "bench/benchsupport.h"
#include "core/db/rowreader.h"
#include "core/db/schemaeditor.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "margin/calc/spancallogic.h"

namespace {

namespace day = benchsupport::refreshday;

// Position i goes to underlying i % kSymbols, so 500 positions over 40 underlyings give the first
// 20 of them 13 positions each and the other 20 get 12.
constexpr int kPositions = 500;
constexpr int kSymbols = 40;
// readFloor stores its rows under this code and then selects by it; calculate writes the same code
// out as a literal, so the two have to change together.
const QString kClient = QStringLiteral("C00001");

// One backend's prepared database and the what-if rows. Both benchmarks of a backend share it, so
// the grid they pass to the calculation is the same.
struct Desk {
    std::unique_ptr<benchsupport::ScratchDatabase> scratch;
    QList<QStringList> grid;
};

// Builds the backend's desk at the first call and returns the same one afterwards. Both callers
// fetch it before their timed loop, so the load of the risk table is not measured.
Desk& desk(db::Backend backend) {
    static std::optional<Desk> desks[2];
    std::optional<Desk>& slot = desks[backend == db::Backend::Sqlite ? 0 : 1];
    if (slot) return *slot;
    slot.emplace();
    slot->scratch = std::make_unique<benchsupport::ScratchDatabase>(backend, QStringLiteral("spancal"));
    db::Database& db = slot->scratch->db();
    db::SchemaEditor editor(db);
    editor.createTable(schema::margincalTable());
    editor.createTable(schema::repcatParamFileTable());
    // The floor's query picks risk rows by SYMBOL, for 40 of the 200 underlyings; the index offers
    // it a way round a scan of the whole table.
    editor.createIndex(QStringLiteral("system"), QStringLiteral("repcat_idx"),
                       QStringLiteral("repcat$_param_file"), {QStringLiteral("SYMBOL")});
    editor.createTable(schema::fomtmperTable());
    const std::vector<day::Underlying> all = day::underlyings();
    {
        // Risk rows and exposure rates are committed together. Every underlying gets the same
        // rates, so the choice of contracts does not change them.
        db::Transaction tx(db);
        day::loadRiskParameters(db, all);
        for (const day::Underlying& u : all)
            db.exec(QStringLiteral(
                        "INSERT INTO sysadm.FOMTMPER (INSTRUMENT, LOTSIZE, MTMVALPER) VALUES (:s, 50, 5)"),
                    {{QStringLiteral(":s"), u.symbol}});
        tx.commit();
    }
    // Run after the commit, so that the planner has statistics on the rows just loaded.
    if (backend == db::Backend::Postgres) db.exec(QStringLiteral("ANALYZE"));
    // The fixed seed makes the draws repeat from run to run and for both backends.
    std::mt19937 rng(5);
    for (int i = 0; i < kPositions; ++i) {
        const day::Contract c = day::randomContract(all[static_cast<std::size_t>(i % kSymbols)], rng);
        // The remainder 0 to 19 becomes -10 to 9 and then -250 to 225 in steps of 25: 3 gives -7
        // and -175. The cast comes before the subtraction because rng() is unsigned and 3 - 10
        // would wrap round.
        const int quantity = (static_cast<int>(rng() % 20) - 10) * 25;
        // The cell order is what the calculation reads the row by. A remainder of 10 gives
        // quantity 0, which is written as 25 so that no row is an empty position.
        slot->grid << QStringList{c.future ? QStringLiteral("FUTURE") : QStringLiteral("OPTION"),
                                  c.u->symbol,
                                  c.expiry.toString(QStringLiteral("dd-MM-yyyy")),
                                  QString::number(c.strike),
                                  c.optionType,
                                  QString::number(quantity == 0 ? 25 : quantity),
                                  QString()};
    }
    return *slot;
}

void calculate(benchmark::State& state, db::Backend backend) {
    Desk& d = desk(backend);
    margincalc::SpanCalLogic logic(d.scratch->db());
    const margincalc::CalcRequest request{
        QStringLiteral("C00001"), day::kToday.toString(QStringLiteral("dd-MM-yyyy")), QString(), d.grid};
    std::size_t instruments = 0;
    for (auto _ : state) {
        // Made anew in each pass, so no figures carry over from the pass before; making and
        // destroying it is part of the measured time.
        margincalc::CalcResult result;
        const core::Outcome outcome = logic.calculate(request, result);
        // A calculation that changed nothing would time the wrong work, so the run ends with its
        // first message, or "not stored" when there is none. SkipWithError does not leave the loop
        // by itself, hence the return.
        if (!outcome.changed) {
            const std::string message = outcome.messages.isEmpty()
                                            ? std::string("not stored")
                                            : outcome.messages.first().text.toStdString();
            state.SkipWithError(message.c_str());
            return;
        }
        instruments = result.figures.instruments.size();
        benchmark::DoNotOptimize(result.spanText);
    }
    state.counters["instruments"] = double(instruments);
}

void readFloor(benchmark::State& state, db::Backend backend) {
    Desk& d = desk(backend);
    db::Database& db = d.scratch->db();
    // The client's rows stored once, so that the floor reads the same risk rows on its own too.
    margincalc::CalcResult stored;
    margincalc::SpanCalLogic(db).calculate(
        {kClient, day::kToday.toString(QStringLiteral("dd-MM-yyyy")), QString(), d.grid}, stored);
    const bool sqlite = db.backend() == db::Backend::Sqlite;
    // %1 takes the risk array columns and %2 the client: a bind on SQLite, a setting on
    // PostgreSQL. current_setting raises an error for a setting that was never made, so it must be
    // set before the read.
    const QString sql =
        QStringLiteral(
            "SELECT SYMBOL, INSTRUMENT_TYPE, INDEXTYPE, EXPDATE, PRICE, %1, SPREADVAL, DELTA,"
            " STRIKEPRICE, CALLPUTFLAG FROM system.repcat$_param_file"
            " WHERE SYMBOL IN (SELECT INSTRUMENT FROM sysadm.margincal WHERE CODE = %2)")
            .arg(benchsupport::riskArrayColumns().join(QStringLiteral(", ")),
                 sqlite ? QStringLiteral(":code") : QStringLiteral("current_setting('brenit.calc_client')"));
    db::Binds binds;
    if (sqlite) binds = {{QStringLiteral(":code"), kClient}};
    std::size_t rows = 0;
    for (auto _ : state) {
        std::size_t bytes = 0;
        rows = 0;
        // The PostgreSQL client setting is made inside each pass's transaction, ahead of the
        // reader. The inner block ends the reader before the commit.
        db::Transaction tx(db);
        if (!sqlite) db::setTransactionSetting(db, QStringLiteral("brenit.calc_client"), kClient);
        {
            db::RowReader read(db, sql, binds);
            while (read.next()) {
                // The query names nine columns itself, which leaves sixteen of the 25 to
                // riskArrayColumns; the number must follow a change in either.
                for (int c = 0; c < 25; ++c) bytes += read.text(c).size();
                ++rows;
            }
        }
        tx.commit();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = double(rows);
}

void registerAll() {
    std::vector<db::Backend> backends{db::Backend::Sqlite};
    db::ConnectionSettings admin;
    if (benchsupport::postgresServer(&admin)) backends.push_back(db::Backend::Postgres);
    for (db::Backend backend : backends) {
        const std::string name = db::backendName(backend).toStdString();
        // The lambda runs long after registerAll has returned, so it holds the backend by value.
        // Registering builds no desk.
        benchmark::RegisterBenchmark(("SpanCalCalculate/" + name).c_str(), [=](benchmark::State& st) {
            calculate(st, backend);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("SpanCalReadFloor/" + name).c_str(), [=](benchmark::State& st) {
            readFloor(st, backend);
        })->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when the application object is made, so this has to come first.
    benchsupport::useOffscreenPlatform();
    QApplication app(argc, argv);
    registerAll();
    return benchsupport::runBenchmarks(argc, argv);
}
