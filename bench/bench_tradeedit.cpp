// The trade editor over a day of 1,000,000 trades (10,000 clients, 200 underlyings, futures and
// options, a few EX/AS, keyed-in, client-less and clearing-member trades) and the client master
// of the 10,000 clients, with the statistics the desk itself leaves: none on SQLite (the desk
// never analyses there), the trade table's on PostgreSQL (analysed after a large posting): Show/Add with each
// filter and each order (the trades read, at most 10,000, and the grid filled from them), and a
// save of 10,000 keyed-in lines and of 10,000 corrected lines. Beside them the floors: a plain read
// of 10,000 of the day's trades (the grid's twenty columns) and a raw load of 10,000 new trades.
// On SQLite and, when BRENIT_BENCH_PG_URL (or BRENIT_TEST_PG_URL) names a server, on PostgreSQL.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <random>

#include "bench/benchsupport.h"
#include "core/gui/gridmodel.h"
#include "core/schema/schemaupgrade.h"
#include "trades/tradeeditstore.h"
#include "trades/tradeentrygrid.h"

namespace {

using trades::TradeFilter;

// Every loaded trade carries this date. The saves use another one, so emptying their day leaves
// these trades alone.
const QDate kDay(2024, 7, 24);
const QDate kSaveDay(2024, 7, 25);  // the day the saved lines are keyed in on, emptied after each run
constexpr int kTrades = 1000000;
// Stored as FOCMID in sysadm.para and also given to about 5 trades in 1,000 as their client, which
// is what the ClearingMember case has to find.
const QString kClearingMember = QStringLiteral("CM001");

// The day's database for one backend, made by the lambda. The Show cases, the saves and the floors
// all work on it, so what one of them leaves in the trade table is there for those that run later.
db::Database& day(db::Backend backend) {
    return benchsupport::kept<benchsupport::ScratchDatabase>(
               backend,
               [backend] {
                   auto made =
                       std::make_unique<benchsupport::ScratchDatabase>(backend, QStringLiteral("tradeedit"));
                   db::Database& database = made->db();
                   // Comes before the inserts, which need sysadm.para and sysadm.fotrnmast to
                   // exist.
                   schema::PrepareDatabase(database);
                   const auto all = benchsupport::refreshday::underlyings();
                   db::Transaction tx(database);
                   database.exec(
                       QStringLiteral("insert into sysadm.para (FOCMID, NSETRDID) values (:cm, '90001')"),
                       {{QStringLiteral(":cm"), kClearingMember}});
                   // The chain of calls in the loop below fills the cells by position, so its
                   // order has to match this list of twenty columns exactly.
                   db::BulkInserter bulk(
                       database, QStringLiteral("sysadm.fotrnmast"),
                       {"TRADENO",    "ORDERNO",     "TRADE_DATE",  "TRADE_TIME",  "INSTRUMENT_TYPE",
                        "SYMBOL",     "EXPIRYDATE",  "STRIKEPRICE", "OPTIONTYPE",  "SECURITYNAME",
                        "TRN_QTY",    "BUYSELLIND",  "TRADEPRICE",  "NETPRICE",    "TRN_BROK",
                        "CLIENTCODE", "ORGCLIENTID", "USERID",      "TRADESTATUS", "OPENCLOSFLAG"});
                   // A fixed seed, so that both backends get the same trades. Adding or removing a
                   // draw in the loop changes every trade after it.
                   std::mt19937 rng(5);
                   const QDate expiry(2024, 7, 25);
                   for (int i = 0; i < kTrades; ++i) {
                       const auto& u = all[rng() % all.size()];
                       // About one trade in three is a future, the rest are options.
                       const bool future = rng() % 3 == 0;
                       const QString instrument = future ? u.futType() : u.optType();
                       // The price is rounded to the nearest strike step: a price of 1013 with a
                       // step of 20 gives 50.65, then 51, then 1020. It depends on the underlying
                       // alone, so all options of one underlying share a single strike; futures
                       // get 0.
                       const double strike = future ? 0 : std::round(u.price / u.step) * u.step;
                       const QString optionType = future      ? QStringLiteral("FX")
                                                  : rng() % 2 ? QStringLiteral("CE")
                                                              : QStringLiteral("PE");
                       // One draw from 0 to 999 decides the status, the special clients and the
                       // keyed-in trades, so their shares are fixed by ranges: 0 to 9 EX, 10 to 19
                       // AS, 20 to 24 no client, 25 to 29 the clearing member. In a million trades
                       // that is about 10,000 EX, 10,000 AS and 5,000 of each special client.
                       const unsigned roll = rng() % 1000;
                       // About 1,000 trades in the million. Roll 0 also lies in the EX range, so
                       // each keyed-in trade has status EX.
                       const bool manual = roll == 0;
                       const QString status = roll < 10   ? QStringLiteral("EX")
                                              : roll < 20 ? QStringLiteral("AS")
                                                          : QStringLiteral("11");
                       // The random client is drawn only for the rolls outside 20 to 29, about
                       // 990,000 trades over 10,000 codes, or some 99 trades a client.
                       const QString client = roll >= 20 && roll < 25 ? QString()
                                              : roll >= 25 && roll < 30
                                                  ? kClearingMember
                                                  : benchsupport::clientCode(int(rng() % 10000));
                       // Starts at 09:15:00 (33,300 seconds) and adds 0 to 22,499 seconds, so the
                       // last possible time is 15:29:59.
                       const int second = 9 * 3600 + 15 * 60 + int(rng() % (6 * 3600 + 15 * 60));
                       const double qty = (int(rng() % 9) - 4 == 0 ? 1 : int(rng() % 9) - 4) * 25.0;
                       // Futures trade at the underlying's price, options from 25.50 to 125.25 in
                       // steps of 0.25. A remainder of 98 gives 25.5 + 24.5 = 50, the price that
                       // the TradePrice and SearchTradePrice cases look for.
                       const double price = future ? u.price : 25.5 + double(rng() % 400) / 4;
                       // Keyed-in trades have trade and order number 0; the others count up from
                       // i. Number 5123456 is thus the trade with i = 123456, and 7123456 is the
                       // order number of that same trade, unless it was drawn as keyed in.
                       bulk.text(manual ? QStringLiteral("0") : QString::number(5000000 + i))
                           .text(manual ? QStringLiteral("0") : QString::number(7000000 + i))
                           .date(kDay)
                           .text(QTime(0, 0).addSecs(second).toString(QStringLiteral("HH:mm:ss")))
                           .text(instrument)
                           .text(u.symbol)
                           .date(expiry)
                           .number(strike)
                           .text(optionType)
                           .text(dates::contractName(instrument, u.symbol, expiry))
                           .number(qty)
                           .text(qty > 0 ? u"1" : u"2")
                           .number(price)
                           .number(price)
                           .number(1.5)
                           .text(client)
                           .text(client)
                           .text(QStringLiteral("U%1").arg(rng() % 50))
                           .text(status)
                           .text(u"OPEN")
                           .endRow();
                   }
                   bulk.finish();
                   benchsupport::refreshday::loadPartyMaster(database);
                   tx.commit();
                   // Done after the commit and for the trade table alone, so that PostgreSQL plans
                   // the Show queries with figures on the million new rows.
                   if (backend == db::Backend::Postgres)
                       database.exec(QStringLiteral("ANALYZE sysadm.fotrnmast"));
                   return made;
               })
        .db();
}

// The filter each Show case starts from, also used to list the trades for runSaveListed. A case
// that does not touch the instrument type is therefore limited to OPTSTK.
TradeFilter dayFilter() {
    TradeFilter filter;
    filter.tradeDate = kDay;
    filter.instrumentType = QStringLiteral("OPTSTK");
    return filter;
}

// Show/Add as the window runs it: the trades read, then the grid filled from them.
void runShow(benchmark::State& state, db::Database& database, const std::function<void(TradeFilter&)>& set) {
    // Each run changes its own copy, before the loop, so nothing of one case's filter reaches the
    // next and setting it up is not timed.
    TradeFilter filter = dayFilter();
    set(filter);
    // Model and grid are made once and filled again in each pass, so from the second pass on a
    // fill also replaces the rows of the one before.
    ui::GridModel model;
    trades::TradeEntryGrid entry(model);
    for (auto _ : state) entry.fill(trades::readTrades(database, filter).trades, filter.table);
    // The model holds one row more than the trades listed, which is taken off here.
    state.counters["rows"] = double(model.rowCount() - 1);
}

// 10,000 lines keyed in, saved (all new trades) and the saved day emptied again outside the timing.
void runSaveNew(benchmark::State& state, db::Database& database) {
    ui::GridModel model;
    trades::TradeEntryGrid entry(model);
    // Matches the FUTSTK contract that is keyed in on every line below.
    entry.setInstrumentType(QStringLiteral("FUTSTK"));
    entry.reset(10000);
    // Each line gets a client of its own; even rows buy 50 and odd rows sell 25, so both sides are
    // saved.
    for (int row = 0; row < 10000; ++row) {
        model.setText(row, trades::kClient, benchsupport::clientCode(row));
        // Instrument type, symbol and expiry run together: FUTSTK, STK010 and 25JUL2024.
        model.setText(row, trades::kContract, QStringLiteral("FUTSTKSTK01025JUL2024"));
        model.setText(row, trades::kOptionType, QStringLiteral("FX"));
        model.setText(row, trades::kQty, QString::number(row % 2 ? -25 : 50));
        model.setText(row, trades::kStatus, QStringLiteral("11"));
        model.setText(row, trades::kTradePrice, QStringLiteral("1012.35"));
        model.setText(row, trades::kBrokerage, QStringLiteral("1.5"));
    }
    // Built once, outside the loop, so the timing covers the save alone and not the reading of the
    // grid. Every pass saves the same lines.
    const trades::TradeSave save = entry.saveRequest(kSaveDay, trades::TradeTable::Trades);
    qint64 written = 0;
    for (auto _ : state) {
        written = trades::saveTrades(database, save).inserted;
        // Without this delete each pass would add 10,000 more trades to the day and save into a
        // fuller table than the one before. The pause keeps its cost out of the result.
        state.PauseTiming();
        database.exec(QStringLiteral("delete from sysadm.fotrnmast where trade_date = :d"),
                      {{QStringLiteral(":d"), kSaveDay}});
        state.ResumeTiming();
    }
    state.counters["rows"] = double(written);
}

// 10,000 listed trades corrected and saved.
void runSaveListed(benchmark::State& state, db::Database& database) {
    ui::GridModel model;
    trades::TradeEntryGrid entry(model);
    TradeFilter filter = dayFilter();
    // The lines come from stored trades, so the save updates them instead of inserting; the
    // counter below reports the updated ones.
    entry.fill(trades::readTrades(database, filter).trades, filter.table);
    // The trades were loaded with a brokerage of 1.5, so 2.5 makes each of the 10,000 lines a
    // changed one. The loop counts on the filter listing that many.
    for (int row = 0; row < 10000; ++row) model.setText(row, trades::kBrokerage, QStringLiteral("2.5"));
    const trades::TradeSave save = entry.saveRequest(kDay, trades::TradeTable::Trades);
    qint64 written = 0;
    // Nothing is put back between passes: the first changes 1.5 to 2.5, later ones write 2.5
    // again, and the trades keep it afterwards. No Show case filters on brokerage.
    for (auto _ : state) written = trades::saveTrades(database, save).updated;
    state.counters["rows"] = double(written);
}

// The floor of Show: 10,000 of the day's trades, the grid's columns read once as text.
void runReadFloor(benchmark::State& state, db::Database& database) {
    // There is no ORDER BY, so the database returns whichever 10,000 rows it reaches first and the
    // floor carries no cost of sorting. The 20 after the query is its number of columns and must
    // follow the list.
    benchsupport::runPlainRead(
        state, database,
        QStringLiteral("select clientcode, securityname, optiontype, strikeprice, trn_qty, "
                       "openclosflag, tradestatus, tradeprice, trn_brok, netprice, tradeno, "
                       "trade_time, orderno, order_time, ROW_ID, brokrecal, brokround, "
                       "trn_brokold, orgclientid, symbol from sysadm.fotrnmast where "
                       "trade_date = :d limit 10000"),
        20, {{QStringLiteral(":d"), kDay}});
}

// The floor of the save: 10,000 trades loaded raw in one transaction, emptied again untimed.
void runInsertFloor(benchmark::State& state, db::Database& database) {
    for (auto _ : state) {
        db::Transaction tx(database);
        // Clients, quantities and prices are those of runSaveNew, so the two differ in the way of
        // saving and not in the lines. Only thirteen columns are filled, and the values added
        // below must keep their order.
        db::BulkInserter bulk(
            database, QStringLiteral("sysadm.fotrnmast"),
            {"TRADE_DATE", "CLIENTCODE", "SECURITYNAME", "OPTIONTYPE", "STRIKEPRICE", "TRN_QTY", "TRADEPRICE",
             "TRN_BROK", "NETPRICE", "TRADENO", "ORDERNO", "SYMBOL", "EXPIRYDATE"});
        for (int row = 0; row < 10000; ++row)
            bulk.add({kSaveDay, benchsupport::clientCode(row), QStringLiteral("FUTSTKSTK01025JUL2024"),
                      QStringLiteral("FX"), 0.0, row % 2 ? -25.0 : 50.0, 1012.35, 1.5, 1012.35,
                      QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("STK010"),
                      QDate(2024, 7, 25)});
        bulk.finish();
        // Committed before the pause, so that the cost of the commit counts towards the floor.
        tx.commit();
        state.PauseTiming();
        database.exec(QStringLiteral("delete from sysadm.fotrnmast where trade_date = :d"),
                      {{QStringLiteral(":d"), kSaveDay}});
        state.ResumeTiming();
    }
}

// The name goes between "Show" and the backend's suffix in the benchmark's name; set changes the
// filter made by dayFilter.
struct ShowCase {
    const char* name;
    std::function<void(TradeFilter&)> set;
};

const std::vector<ShowCase>& showCases() {
    using trades::TradeOrder;
    using trades::TradeSearch;
    // Made at the first call and kept, so registering for a second backend uses the same list. The
    // first case changes nothing and so measures the filter's default order.
    static const std::vector<ShowCase> cases = {
        {"OrderSymbolTime", [](TradeFilter&) {}},
        {"OrderSymbolExpiry", [](TradeFilter& f) { f.order = TradeOrder::SymbolExpiry; }},
        {"OrderTradeTime", [](TradeFilter& f) { f.order = TradeOrder::TradeTime; }},
        {"AnyInstrument", [](TradeFilter& f) { f.instrumentType.clear(); }},
        {"Contract", [](TradeFilter& f) { f.contract = QStringLiteral("OPTSTKSTK01025JUL2024"); }},
        {"ManualTrades", [](TradeFilter& f) { f.manualOnly = true; }},
        {"NullClients", [](TradeFilter& f) { f.nullClients = true; }},
        {"Client", [](TradeFilter& f) { f.client = QStringLiteral("C00042"); }},
        {"ClearingMember", [](TradeFilter& f) { f.clearingMember = true; }},
        {"ExAs", [](TradeFilter& f) { f.exerciseAssignment = true; }},
        {"Buy", [](TradeFilter& f) { f.side = trades::TradeSide::Buy; }},
        {"Sale", [](TradeFilter& f) { f.side = trades::TradeSide::Sale; }},
        {"UserId", [](TradeFilter& f) { f.userId = QStringLiteral("U7"); }},
        {"TradePrice", [](TradeFilter& f) { f.tradePrice = core::Decimal(50); }},
        {"SearchTradeNo",
         [](TradeFilter& f) {
             // The search kind and its value go together: number and id columns held as text use
             // searchText, amounts use searchNumber. This one can match a single trade at most,
             // the one with i = 123456.
             f.search = TradeSearch::TradeNo;
             f.searchText = QStringLiteral("5123456");
         }},
        {"SearchQty",
         [](TradeFilter& f) {
             // The largest sale in the day: the smallest draw is 0 - 4 = -4, times 25.
             f.search = TradeSearch::Qty;
             f.searchNumber = core::Decimal(-100);
         }},
        {"SearchTradePrice",
         [](TradeFilter& f) {
             f.search = TradeSearch::TradePrice;
             f.searchNumber = core::Decimal(50);
         }},
        {"SearchOrderNo",
         [](TradeFilter& f) {
             f.search = TradeSearch::OrderNo;
             f.searchText = QStringLiteral("7123456");
         }},
        {"SearchUserId",
         [](TradeFilter& f) {
             // User ids run from U0 to U49, so about one trade in fifty matches.
             f.search = TradeSearch::UserId;
             f.searchText = QStringLiteral("U7");
         }},
        {"SearchOrgClientId",
         [](TradeFilter& f) {
             f.search = TradeSearch::OrgClientId;
             f.searchText = QStringLiteral("C00042");
         }},
        {"SearchStrikePrice",
         [](TradeFilter& f) {
             f.search = TradeSearch::StrikePrice;
             f.searchNumber = core::Decimal(1000);
         }},
        {"Symbol", [](TradeFilter& f) { f.symbol = QStringLiteral("STK010"); }},
        {"SymbolByTradeTime",
         [](TradeFilter& f) {
             // With 200 underlyings a symbol has about 5,000 trades, fewer than the 10,000 a
             // listing may hold, so here the whole result is sorted by time and none of it is cut
             // off.
             f.symbol = QStringLiteral("STK010");
             f.order = TradeOrder::TradeTime;
         }},
    };
    return cases;
}

// Only registers. The day is built when a benchmark body calls day(backend), inside the callable
// given to orSkip, so the loading falls under orSkip as well.
const benchsupport::AtStart registered([] {
    for (db::Backend backend : benchsupport::backends()) {
        const std::string suffix = benchsupport::backendSuffix(backend);
        for (const ShowCase& c : showCases())
            benchmark::RegisterBenchmark(("Show" + std::string(c.name) + suffix).c_str(),
                                         [backend, set = c.set](benchmark::State& state) {
                                             benchsupport::orSkip(state,
                                                                  [&] { runShow(state, day(backend), set); });
                                         })
                ->Apply(benchsupport::medianOfFive);
        // Google Benchmark runs in the order of registration by default, so the saves, which write
        // to the shared day, come after the Show cases and the read floor of the same backend.
        const std::vector<benchsupport::Named<>> others = {{"ShowFloor", &runReadFloor},
                                                           {"SaveNew", &runSaveNew},
                                                           {"SaveListed", &runSaveListed},
                                                           {"SaveFloor", &runInsertFloor}};
        for (const auto& named : others)
            benchmark::RegisterBenchmark((named.name + suffix).c_str(), [backend, run = named.run](
                                                                            benchmark::State& state) {
                benchsupport::orSkip(state, [&] { run(state, day(backend)); });
            })->Apply(benchsupport::medianOfFive);
    }
});

}  // namespace
