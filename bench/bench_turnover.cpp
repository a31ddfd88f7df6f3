// The turnover report over 1,000,000 trades of a month (2,000 clients, futures and options of
// every status): Show (the read, the exact sums per client, both grids) and View (the report
// built afresh and its first page laid out in the viewer), beside the floor: a plain read of the
// same trade rows and columns, each value once as text. Medians of five, on SQLite and on PostgreSQL.
#include <QLineEdit>
#include <QTimer>

#include "bench/benchsupport.h"
#include "core/ui/gridview.h"
#include "core/ui/reportviewer.h"
#include "trades/ui/turnoverbrokeragewindow.h"

namespace {

constexpr int kTrades = 1000000;
constexpr int kClients = 2000;
// The trade dates run for 30 days from here, and window() asks for the same month in its date
// boxes. Change the two together, or trades fall outside the report.
const QDate kFirstDay{2022, 4, 1};

void fill(db::Database& database) {
    schema::PrepareDatabase(database);
    db::Transaction tx(database);
    {
        db::BulkInserter party(database, QStringLiteral("sysadm.partymst"),
                               {"PAR_CODE", "PAR_NAME", "BRANCHIND", "GROUPCLIENT"});
        // Every seventh client, from client 0 on, has no branch. The others spread over twelve
        // branch codes and all over nine groups: client 8 gets B8 and G8.
        for (int c = 0; c < kClients; ++c)
            party.text(benchsupport::clientCode(c))
                .text(QStringLiteral("Client %1").arg(c))
                .text(c % 7 == 0 ? QString() : QStringLiteral("B%1").arg(c % 12))
                .text(QStringLiteral("G%1").arg(c % 9))
                .endRow();
        party.finish();
    }
    db::BulkInserter trades(database, QStringLiteral("sysadm.fotrnmast"),
                            {"TRADE_DATE", "EXPIRYDATE", "CLIENTCODE", "ORGCLIENTID", "INSTRUMENT_TYPE",
                             "TRADESTATUS", "TRN_QTY", "TRADEPRICE", "STRIKEPRICE", "TRN_BROK", "USERID"});
    static const char* const kInstruments[] = {"FUTIDX", "FUTSTK", "OPTIDX", "OPTSTK"};
    // Repeats act as weights: six of the eleven entries are "11", so a little over half of the
    // trades get it, and about one in eleven gets "13", the status the floor leaves out.
    static const char* const kStatuses[] = {"11", "11", "11", "11", "11", "11", "CL", "EX", "AS", "12", "13"};
    std::mt19937 random(48);
    // One wide range serves every choice through a remainder, which keeps the bias towards low
    // results negligible. Every draw advances the same generator, so adding or removing one
    // changes all the rows after it.
    std::uniform_int_distribution<int> pick(0, 1 << 30);
    for (int i = 0; i < kTrades; ++i) {
        const int client = pick(random) % kClients;
        const QString instrument = QString::fromLatin1(kInstruments[pick(random) % 4]);
        const bool option = instrument.startsWith(QLatin1String("OPT"));
        // A multiple of 25 from 25 to 1000, never zero; a remainder of 3 gives 100. The sign comes
        // from a separate draw below.
        const int lots = (pick(random) % 40 + 1) * 25;
        // Values must follow the order of the inserter's column list. The expiry is the 28th of
        // April, May or June, so a trade of the last two days of April can carry an expiry already
        // past.
        trades.date(kFirstDay.addDays(pick(random) % 30))
            .date(QDate(2022, 4, 28).addMonths(pick(random) % 3))
            .text(benchsupport::clientCode(client))
            .text(benchsupport::clientCode(client))
            .text(instrument)
            .text(QString::fromLatin1(kStatuses[pick(random) % 11]))
            .decimal(pick(random) % 2 ? core::Decimal(lots) : core::Decimal(-lots))
            .decimal(core::Decimal::fromParts(pick(random) % 2000000, 2));
        // Strikes run from 10000 to 19950 in steps of 50. A future takes a null instead, which
        // keeps the later values in their columns.
        if (option)
            trades.decimal(core::Decimal((pick(random) % 200) * 50 + 10000));
        else
            trades.null();
        trades.decimal(core::Decimal::fromParts(pick(random) % 100000, 4))
            .text(QStringLiteral("U1"))
            .endRow();
    }
    trades.finish();
    tx.commit();
    if (database.backend() == db::Backend::Postgres) database.exec(QStringLiteral("ANALYZE"));
}

std::unique_ptr<trades::TurnoverBrokerageWindow> window(db::Database& database) {
    auto w = std::make_unique<trades::TurnoverBrokerageWindow>(database);
    w->Form_Load();
    // These dates take in every day that fill can give a trade.
    w->fromDateBox->setText(QStringLiteral("01-04-2022"));
    w->toDateBox->setText(QStringLiteral("30-04-2022"));
    return w;
}

// The window is made and loaded before the loop, so only showRows is timed.
void runShow(benchmark::State& state, db::Database& database) {
    auto w = window(database);
    for (auto _ : state) w->showRows();
    state.counters["lines"] = w->resultGrid->grid()->rowCount();
}

void runView(benchmark::State& state, db::Database& database) {
    auto w = window(database);
    w->setInstalledPrinters({QStringLiteral("Office")});
    // The handler notes the page count and asks for the viewer to be closed. The zero timer fires
    // only when an event loop next runs, after this handler has returned, so nobody has to close
    // the dialog by hand.
    QObject::connect(w.get(), &ui::ReportWindow::viewerOpened, w.get(), [&](ui::ReportViewer* viewer) {
        state.counters["pages"] = viewer->pageCount();
        QTimer::singleShot(0, viewer, &QDialog::reject);
    });
    for (auto _ : state) w->viewReport();
}

// The floor: the rows and columns Show reads, read once as text, nothing summed or shown.
void runFloor(benchmark::State& state, db::Database& database) {
    // The last argument must match the number of selected columns, as it sets how many values of
    // each row are read. No date condition is needed because fill makes trades of one month only.
    benchsupport::runPlainRead(state, database,
                               QStringLiteral("select TRADE_DATE, EXPIRYDATE, CLIENTCODE, INSTRUMENT_TYPE, "
                                              "TRADESTATUS, TRN_QTY, TRADEPRICE, STRIKEPRICE, TRN_BROK "
                                              "from sysadm.fotrnmast where TRADESTATUS not in ('13')"),
                               9);
}

// Taking the function as a template argument makes each instance a plain function that fits the
// pointer in Named. The fill runs before the measured loop and so is not timed.
template <void (*run)(benchmark::State&, db::Database&)>
void onFilled(benchmark::State& state, db::Database& database) {
    fill(database);
    run(state, database);
}

// Each entry runs on a new database, so every repetition fills its own.
const benchsupport::AtStart registered([] {
    benchsupport::registerOnNewDatabases(
        QStringLiteral("turnover"),
        {{"Show", &onFilled<runShow>}, {"View", &onFilled<runView>}, {"Floor", &onFilled<runFloor>}});
});

}  // namespace
