// The MTM summary's Show over a day of 1,000,000 trades of 10,000 clients (futures and options of
// 50 underlyings, the day's futures prices as the summary imports them and option closes of every
// strike, two ledger rows a client): each client's mark-to-market at its contracts' closes and its
// ledger of the day, summed exactly, and the grid filled in its colours. Beside it the floor: a
// plain read of the same trade rows. Medians of five, on SQLite and on PostgreSQL.
#include <QDateEdit>
#include <QTimer>

#include "bench/benchsupport.h"
#include "core/schema/schemaupgrade.h"
#include "core/ui/gridview.h"
#include "positions/netpos/mtmsummary.h"
#include "positions/ui/mtmsummarywindow.h"

namespace {

const QDate kDay(2024, 7, 24);
const QDate kExpiry(2024, 7, 25);
constexpr int kClients = 10000;
constexpr int kTrades = 1000000;
constexpr int kUnderlyings = 50;
constexpr int kStrikes = 10;  // each side of the money, calls and puts

QString futureName(int u) {
    return QStringLiteral("FUTSTKSTK%1").arg(u, 3, 10, QLatin1Char('0')) + dates::expiryText(kExpiry);
}
QString optionName(int u) {
    return QStringLiteral("OPTSTKSTK%1").arg(u, 3, 10, QLatin1Char('0')) + dates::expiryText(kExpiry);
}

struct Day {
    std::unique_ptr<benchsupport::ScratchDatabase> database;
};

void fill(db::Database& database) {
    schema::PrepareDatabase(database);
    db::Transaction tx(database);
    std::mt19937 random(55);
    database.exec(QStringLiteral("insert into sysadm.para (COMPANY, FOCMID) values ('BENCH', 'OWNCM')"));
    {
        db::BulkInserter prices(
            database, QStringLiteral("sysadm.fodailyprice"),
            {"WDATE", "CONTNAME", "STRIKEPRICE", "OPTIONTYPE", "CLOSPRICE", "EXPIRYDATE"});
        for (int u = 0; u < kUnderlyings; ++u) {
            const int base = 1000 + 20 * u;
            prices.date(kDay)
                .text(futureName(u))
                .integer(0)
                .text(u"FX")
                .decimal(core::Decimal::fromParts(base * 100 + 35, 2))
                .date(kExpiry)
                .endRow();
            for (int s = -kStrikes; s <= kStrikes; ++s)
                for (const char16_t* type : {u"CE", u"PE"})
                    prices.date(kDay)
                        .text(optionName(u))
                        .integer(base + 10 * s)
                        .text(type)
                        .decimal(core::Decimal::fromParts(500 + 7 * (s + kStrikes), 2))
                        .date(kExpiry)
                        .endRow();
        }
        prices.finish();
    }
    {
        db::BulkInserter trades(database, QStringLiteral("sysadm.fotrnmast"),
                                {"TRADE_DATE", "CLIENTCODE", "SECURITYNAME", "INSTRUMENT_TYPE", "STRIKEPRICE",
                                 "OPTIONTYPE", "TRN_QTY", "TRADEPRICE", "TRADESTATUS"});
        std::uniform_int_distribution<int> client(0, kClients - 1), underlying(0, kUnderlyings - 1),
            strike(-kStrikes, kStrikes), lots(-20, 20), cents(-500, 500);
        for (int i = 0; i < kTrades; ++i) {
            const int u = underlying(random);
            const int base = 1000 + 20 * u;
            const bool future = i % 3 == 0;
            trades.date(kDay).text(benchsupport::clientCode(client(random)));
            if (future) {
                trades.text(futureName(u)).text(u"FUTSTK").null().text(u"XX");
            } else {
                trades.text(optionName(u))
                    .text(u"OPTSTK")
                    .integer(base + 10 * strike(random))
                    .text(i % 2 ? u"CE" : u"PE");
            }
            const int qty = 25 * (lots(random) | 1);
            trades.integer(qty)
                .decimal(core::Decimal::fromParts((future ? base * 100 : 600) + cents(random), 2))
                .text(u"11")
                .endRow();
        }
        trades.finish();
    }
    {
        db::BulkInserter ledger(database, QStringLiteral("sysadm.partytrn"),
                                {"PARTY_CD", "WDATE", "CREDIT", "DEBIT"});
        for (int c = 0; c < kClients; ++c) {
            ledger.text(benchsupport::clientCode(c))
                .date(kDay)
                .decimal(core::Decimal::fromParts(1000000 + c, 2))
                .null()
                .endRow();
            ledger.text(benchsupport::clientCode(c))
                .date(kDay)
                .null()
                .decimal(core::Decimal::fromParts(25050, 2))
                .endRow();
        }
        ledger.finish();
    }
    tx.commit();
    if (database.backend() == db::Backend::Postgres) database.exec(QStringLiteral("ANALYZE"));
}

db::Database& day(db::Backend backend) {
    return benchsupport::kept<Day>(backend,
                                   [backend] {
                                       auto made = std::make_unique<Day>();
                                       made->database = std::make_unique<benchsupport::ScratchDatabase>(
                                           backend, QStringLiteral("mtmsumm"));
                                       fill(made->database->db());
                                       return made;
                                   })
        .database->db();
}

// Show as the user presses it: the read, the exact sums and the grid in its colours.
void runShow(benchmark::State& state, db::Database& database) {
    positions::MtmSummaryWindow window(database);
    window.countdownTimer->stop();
    window.dayPicker->setDate(kDay);
    for (auto _ : state) window.showSummary();
    state.counters["rows"] = window.mtmGrid->grid()->rowCount();
}

// The floor: the same trade rows read as they are, nothing summed.
void runFloor(benchmark::State& state, db::Database& database) {
    benchsupport::runPlainRead(
        state, database,
        QStringLiteral("select CLIENTCODE, SECURITYNAME, INSTRUMENT_TYPE, STRIKEPRICE, "
                       "OPTIONTYPE, TRN_QTY, TRADEPRICE from sysadm.fotrnmast where "
                       "TRADE_DATE = :day"),
        7, {{QStringLiteral(":day"), kDay}});
}

const benchsupport::AtStart registered([] {
    benchsupport::registerOnKept<db::Database>({{"Show", &runShow}, {"Floor", &runFloor}}, &day);
});

}  // namespace
