// The trade windows over a day of 1,000,000 trade rows: the trade export file of the day
// (1,000,000 lines), Trade Details of the 200,000 trades of one terminal user id, and the
// Modified Trades list over the whole table (1,000 modified trades, each with its first row:
// 2,000 rows listed), each beside its floor, a plain read of the same rows (for Modified Trades
// the rows of its own query). Medians of five, on
// SQLite and on PostgreSQL.
#include <QLineEdit>
#include <QTemporaryDir>

#include "bench/benchsupport.h"
#include "core/globals.h"
#include "core/ui/gridview.h"
#include "trades/modifiedtrades.h"
#include "trades/tradeexport.h"
#include "trades/ui/modifiedtradeswindow.h"
#include "trades/ui/tradedetailwindow.h"

namespace {

// All rows together: 999,000 first rows with status '11' and the 1,000 modified ones.
constexpr int kTrades = 1000000;
constexpr int kModified = 1000;
const QDate kDay(2022, 7, 21);

// The folder receives the export file and is removed with everything in it when the Day is
// destroyed.
struct Day {
    std::unique_ptr<benchsupport::ScratchDatabase> database;
    QTemporaryDir folder;
};

// The day: five terminal user ids in turn, futures and options of twenty symbols, a buy or a
// sale at a price of two decimals; every thousandth trade has a modified ('12') row too.
std::unique_ptr<Day> makeDay(db::Backend backend) {
    auto day = std::make_unique<Day>();
    day->database = std::make_unique<benchsupport::ScratchDatabase>(backend, QStringLiteral("trades"));
    db::Database& database = day->database->db();
    schema::PrepareDatabase(database);
    db::Transaction tx(database);
    // Leaves exactly one row in the table. The export floor compares the client with a subselect
    // of FOCMID, which PostgreSQL refuses if it returns more than one row.
    database.exec(QStringLiteral("delete from sysadm.para"));
    database.exec(QStringLiteral("insert into sysadm.para (COMPANY, FOCMID) values ('BENCH', 'OWNCM')"));
    db::BulkInserter insert(
        database, QStringLiteral("sysadm.fotrnmast"),
        {"TRADENO", "ORDERNO", "TRADESTATUS", "CLIENTCODE", "ORGCLIENTID", "INSTRUMENT_TYPE", "SYMBOL",
         "EXPIRYDATE", "STRIKEPRICE", "OPTIONTYPE", "TRN_QTY", "TRADEPRICE", "USERID", "TRN_CTCLID", "TMID",
         "TRADE_DATE", "TRADE_TIME", "ORDER_TIME"});
    // Prices run from 5.00 to 20,000.00, drawn as whole hundredths, and quantities from 25 to
    // 1,000 either way.
    std::mt19937 random(47);
    std::uniform_int_distribution<int> cents(500, 2000000);
    std::uniform_int_distribution<int> lots(1, 40);
    // All but quantity and price follows from i, so a second call with the same i gives the same
    // trade and order number, client and contract under another status. i = 13 is a CE option on
    // SYM13 with strike 15650, bought by U3 at 09:15:13.
    const auto row = [&](int i, const char* status) {
        const bool option = i % 3 != 0;
        const QString client = benchsupport::clientCode(i % 5000);
        const int seconds = 9 * 3600 + 15 * 60 + (i % 22000);
        const QString time = QTime(0, 0).addSecs(seconds).toString(QStringLiteral("hh:mm:ss"));
        insert.text(QString::number(100000000 + i))
            .text(QString::number(200000000 + i))
            .text(QString::fromLatin1(status))
            .text(client)
            .text(client)
            .text(option ? QStringLiteral("OPTIDX") : QStringLiteral("FUTIDX"))
            .text(QStringLiteral("SYM%1").arg(i % 20, 2, 10, QLatin1Char('0')))
            .date(QDate(2022, 7, 28));
        // Strikes go from 15000 to 16950 in steps of 50. A future still has to write a null here,
        // or its later values would slip into the wrong columns.
        if (option)
            insert.decimal(core::Decimal(15000 + 50 * (i % 40)));
        else
            insert.null();
        insert.text(option ? (i % 2 ? QStringLiteral("CE") : QStringLiteral("PE")) : QStringLiteral("FX"))
            .decimal(core::Decimal((i % 2 ? 25 : -25) * lots(random)))
            .decimal(core::Decimal::fromParts(cents(random), 2))
            .text(QStringLiteral("U%1").arg(i % 5))
            .text(QStringLiteral("4000111222%1").arg(i % 5))
            .text(QStringLiteral("TM01"))
            .date(kDay)
            .text(time)
            .text(time)
            .endRow();
    };
    for (int i = 0; i < kTrades - kModified; ++i) row(i, "11");
    // The highest number is 999 * 997 = 996,003, below 999,000, so each modified row finds its
    // '11' row. 997 shares no factor with the 3, 5 and 20 used above, so the modified trades
    // spread over all instruments, users and symbols.
    for (int i = 0; i < kModified; ++i) row(i * 997, "12");
    insert.finish();
    tx.commit();
    // Follows the commit and covers every table, so PostgreSQL plans each window's query with
    // current statistics.
    if (backend == db::Backend::Postgres) database.exec(QStringLiteral("ANALYZE"));
    return day;
}

Day& day(db::Backend backend) {
    return benchsupport::kept<Day>(backend, [backend] { return makeDay(backend); });
}

// Each pass exports to the same path. An outcome without a record count shows as 0 lines.
void runExport(benchmark::State& state, Day& d) {
    trades::TradeExportRequest request;
    request.tradeDate = kDay;
    request.path = d.folder.filePath(QStringLiteral("Trade_21072022.txt"));
    for (auto _ : state) {
        const core::Outcome outcome = trades::exportTradeFile(d.database->db(), request);
        state.counters["lines"] = double(outcome.records.value_or(0));
    }
}

// The day has no BF, CF or CL rows and none of its clients is OWNCM, so the conditions drop
// nothing and all 1,000,000 rows are read.
void runExportFloor(benchmark::State& state, Day& d) {
    benchsupport::runPlainRead(
        state, d.database->db(),
        QStringLiteral(
            "select TRADENO, TRADESTATUS, SYMBOL, INSTRUMENT_TYPE, EXPIRYDATE, STRIKEPRICE, OPTIONTYPE, "
            "USERID, TRN_QTY, TRADEPRICE, CLIENTCODE, TMID, TRADE_DATE, TRADE_TIME, ORDERNO, ORDER_TIME "
            "from sysadm.fotrnmast where TRADE_DATE = :day and TRADESTATUS not in ('BF', 'CF', 'CL') "
            "and CLIENTCODE <> (select FOCMID from sysadm.para)"),
        16, {{QStringLiteral(":day"), kDay}});
}

void runDetails(benchmark::State& state, Day& d) {
    // The business date is a global, so it is set to the loaded day before the window is made and
    // put back at the end for whatever runs next.
    const QString businessDate = functions::gCurDate;
    functions::gCurDate = kDay.toString(QStringLiteral("dd-MM-yyyy"));
    trades::TradeDetailWindow window(d.database->db());
    window.userIdBox->setText(QStringLiteral("U3"));
    // The window is made once outside the loop; only the query and the filling of its grid are
    // timed.
    for (auto _ : state) window.showTrades();
    state.counters["rows"] = window.tradeGrid->grid()->rowCount();
    functions::gCurDate = businessDate;
}

// Status '11' leaves out the modified rows, so U3 has 999,000 / 5 = 199,800 trades here.
void runDetailsFloor(benchmark::State& state, Day& d) {
    benchsupport::runPlainRead(
        state, d.database->db(),
        QStringLiteral("select TRADE_DATE, TRADE_TIME, TRADENO, ORDERNO, ORGCLIENTID, "
                       "CLIENTCODE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, STRIKEPRICE, "
                       "OPTIONTYPE, TRN_QTY, TRADEPRICE, USERID, TRN_CTCLID from "
                       "sysadm.fotrnmast where TRADESTATUS = '11' and TRADE_DATE = :day "
                       "and USERID = :userid"),
        15, {{QStringLiteral(":day"), kDay}, {QStringLiteral(":userid"), QStringLiteral("U3")}});
}

void runModified(benchmark::State& state, Day& d) {
    trades::ModifiedTradesWindow window(d.database->db());
    for (auto _ : state) window.showRows();
    state.counters["rows"] = window.reportGrid->grid()->rowCount();
}

// Takes the query from the same function as the report, so a change there changes the floor too;
// the 12 must stay its number of columns.
void runModifiedFloor(benchmark::State& state, Day& d) {
    benchsupport::runPlainRead(state, d.database->db(), trades::modifiedTradesQuery(), 12);
}

// Pairs each benchmark with its floor, and hands over day itself so that the data is made on
// demand.
const benchsupport::AtStart registered([] {
    benchsupport::registerOnKept<Day>({{"TradeExport", &runExport},
                                       {"TradeExportFloor", &runExportFloor},
                                       {"TradeDetails", &runDetails},
                                       {"TradeDetailsFloor", &runDetailsFloor},
                                       {"ModifiedTrades", &runModified},
                                       {"ModifiedTradesFloor", &runModifiedFloor}},
                                      &day);
});

}  // namespace
