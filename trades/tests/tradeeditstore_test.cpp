// The trade editor's store: the list and its filters and orders, the save of new, corrected and
// marked lines in one transaction, and the re-code, on both backends.
#include <gtest/gtest.h>

#include <functional>

#include "core/db/query.h"
#include "core/schema/backofficetables.h"
#include "testsupport/databasetest.h"
#include "testsupport/rows.h"
#include "trades/tradeeditstore.h"
#include "trades/tradeentrygrid.h"

namespace {

using trades::TradeCells;
using trades::TradeFilter;
using trades::TradeTable;

const QDate kDay{2022, 7, 14};

class TradeEditStoreTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        schema::ensureBackOfficeTables(db());
        // CM01 is the code whose trades the list leaves out until clearingMember is set. 12345 is
        // written as tmid on trades keyed into the main table, and saving a new trade there throws
        // when it is null.
        db().exec(QStringLiteral("insert into sysadm.para (FOCMID, NSETRDID) values ('CM01', '12345')"));
        // A1 is the one code in the client master here: other codes list with an empty name and
        // cannot be given by a re-code.
        db().exec(QStringLiteral(
            "insert into sysadm.partymst (PAR_CODE, PAR_NAME) values ('A1', 'Alpha Traders')"));
    }

    // The defaults make an unposted FUTIDX buy of 10 with status 11 on kDay, which day() lists, so
    // a test names only what differs. Designated initialisers must follow the order of declaration
    // (qty before userId, for example), so moving a field breaks the calls.
    struct Trade {
        QString client;
        QString symbol;
        QString time;
        QString qty = QStringLiteral("10");
        QString status = QStringLiteral("11");
        QString tradeNo = QStringLiteral("501");
        QString orderNo = QStringLiteral("601");
        QString userId = QStringLiteral("U1");
        QString price = QStringLiteral("100");
        QString instrument = QStringLiteral("FUTIDX");
        QDate expiry{2022, 7, 28};
        QDate date = kDay;
        QString posting{};
        TradeTable table = TradeTable::Trades;
    };
    // The table name goes in as text because SQL placeholders stand for values only. One :p fills
    // both trade and net price. The contract name is put together as FUTIDX + BANK + 28JUL2022 and
    // keeps that date even when a test sets another expiry. Brokerage is left out, which is why it
    // later lists as 0.
    void add(const Trade& t) {
        db().exec(QStringLiteral(
                      "insert into %1 (trade_date, clientcode, symbol, securityname, optiontype, trade_time, "
                      "trn_qty, tradestatus, tradeno, orderno, userid, tradeprice, netprice, "
                      "instrument_type, expirydate, postingflag, orgclientid) values (:d, :c, :s, :n, "
                      "'FX', :t, :q, :st, :tn, :on, :u, :p, :p, :i, :e, :pf, 'ORG')")
                      .arg(trades::qualifiedName(t.table)),
                  {{":d", t.date},
                   {":c", t.client},
                   {":s", t.symbol},
                   {":n", t.instrument + t.symbol + QStringLiteral("28JUL2022")},
                   {":t", t.time},
                   {":q", t.qty},
                   {":st", t.status},
                   {":tn", t.tradeNo},
                   {":on", t.orderNo},
                   {":u", t.userId},
                   {":p", t.price},
                   {":i", t.instrument},
                   {":e", t.expiry},
                   {":pf", t.posting}});
    }
    // The listed trades as "client symbol time".
    QStringList listed(const TradeFilter& filter) {
        QStringList out;
        // mid(6, 4) cuts the symbol out of the contract: FUTIDXNIFT28JUL2022 gives NIFT. This
        // needs a six-letter instrument type and a four-letter symbol. A null client leaves the
        // text starting with a space.
        for (const TradeCells& cells : trades::readTrades(db(), filter).trades)
            out << QStringLiteral("%1 %2 %3")
                       .arg(cells[trades::kClient], cells[trades::kContract].mid(6, 4),
                            cells[trades::kTradeTime]);
        return out;
    }
    // The base the tests change field by field. The order is left at its default, which lists by
    // symbol and then by time.
    static TradeFilter day() {
        TradeFilter filter;
        filter.tradeDate = kDay;
        filter.instrumentType = QStringLiteral("FUTIDX");
        return filter;
    }
};

TEST_P(TradeEditStoreTest, FiltersNarrowTheDaysUnpostedTrades) {
    add({.client = "A1", .symbol = "NIFT", .time = "09:01"});
    // This is the one sale and the one BANK trade, so the sale, client, user, price, symbol,
    // contract and quantity cases each expect it alone.
    add({.client = "B2", .symbol = "BANK", .time = "09:02", .qty = "-5", .userId = "U2", .price = "250.5"});
    add({.client = {}, .symbol = "NIFT", .time = "09:03"});
    add({.client = "CM01", .symbol = "NIFT", .time = "09:04"});
    add({.client = "A1", .symbol = "NIFT", .time = "09:05", .status = "EX"});
    // A quantity of 0 is neither a buy nor a sale: the trade is in the plain list and in neither
    // of the two side lists.
    add({.client = "A1", .symbol = "NIFT", .time = "09:06", .qty = "0"});
    // Trade number and order number 0 mark a trade keyed in by hand, which is what manualOnly
    // picks.
    add({.client = "A1", .symbol = "NIFT", .time = "09:07", .tradeNo = "0", .orderNo = "0"});
    add({.client = "A1", .symbol = "NIFT", .time = "09:08", .instrument = "OPTIDX"});
    // Never listed: posted, brought forward, another day.
    add({.client = "A1", .symbol = "NIFT", .time = "09:09", .posting = "Y"});
    add({.client = "A1", .symbol = "NIFT", .time = "09:10", .status = "BF"});
    add({.client = "A1", .symbol = "NIFT", .time = "09:11", .date = kDay.addDays(1)});
    add({.client = "A1", .symbol = "NIFT", .time = "09:12", .table = TradeTable::Custodian});

    struct Case {
        const char* name;
        std::function<void(TradeFilter&)> set;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"every day trade but the clearing member's",
         [](TradeFilter&) {},
         {"B2 BANK 09:02", "A1 NIFT 09:01", "A1 NIFT 09:06", "A1 NIFT 09:07"}},
        {"null clients only",
         [](TradeFilter& f) {
             // nullClients overrules the client: if both applied, no trade could match and the
             // list would be empty.
             f.nullClients = true;
             f.client = "A1";
         },
         {" NIFT 09:03"}},
        {"clearing member too",
         [](TradeFilter& f) { f.clearingMember = true; },
         {"B2 BANK 09:02", "A1 NIFT 09:01", "CM01 NIFT 09:04", "A1 NIFT 09:06", "A1 NIFT 09:07"}},
        {"EX/AS only", [](TradeFilter& f) { f.exerciseAssignment = true; }, {"A1 NIFT 09:05"}},
        {"buy: qty 0 not listed",
         [](TradeFilter& f) { f.side = trades::TradeSide::Buy; },
         {"A1 NIFT 09:01", "A1 NIFT 09:07"}},
        {"sale", [](TradeFilter& f) { f.side = trades::TradeSide::Sale; }, {"B2 BANK 09:02"}},
        {"manual trades", [](TradeFilter& f) { f.manualOnly = true; }, {"A1 NIFT 09:07"}},
        {"client", [](TradeFilter& f) { f.client = "B2"; }, {"B2 BANK 09:02"}},
        {"user id", [](TradeFilter& f) { f.userId = "U2"; }, {"B2 BANK 09:02"}},
        {"trade price",
         [](TradeFilter& f) { f.tradePrice = *core::Decimal::parse("250.5"); },
         {"B2 BANK 09:02"}},
        {"symbol", [](TradeFilter& f) { f.symbol = "BANK"; }, {"B2 BANK 09:02"}},
        {"contract", [](TradeFilter& f) { f.contract = "FUTIDXBANK28JUL2022"; }, {"B2 BANK 09:02"}},
        {"instrument type", [](TradeFilter& f) { f.instrumentType = "OPTIDX"; }, {"A1 NIFT 09:08"}},
        {"search empty trade number: nothing",
         [](TradeFilter& f) {
             // An empty search text is still a search and matches no trade number; it does not
             // fall back to the whole day.
             f.search = trades::TradeSearch::TradeNo;
             f.searchText = "";
         },
         {}},
        {"search trade number",
         [](TradeFilter& f) {
             f.search = trades::TradeSearch::TradeNo;
             f.searchText = "0";
         },
         {"A1 NIFT 09:07"}},
        {"search qty",
         [](TradeFilter& f) {
             f.search = trades::TradeSearch::Qty;
             f.searchNumber = -5;
         },
         {"B2 BANK 09:02"}},
        {"order by trade time",
         [](TradeFilter& f) { f.order = trades::TradeOrder::TradeTime; },
         {"A1 NIFT 09:01", "B2 BANK 09:02", "A1 NIFT 09:06", "A1 NIFT 09:07"}},
        {"custodian table", [](TradeFilter& f) { f.table = TradeTable::Custodian; }, {"A1 NIFT 09:12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TradeFilter filter = day();
        c.set(filter);
        EXPECT_EQ(listed(filter), c.expected);
    }
}

TEST_P(TradeEditStoreTest, ListsNamesAndStopsAtTheLimitInTheChosenOrder) {
    // The symbol leads the order: ZETA is first by time and expiry, yet listed last. Of the two
    // ALFA trades the one stored later expires earlier, on 25 August against 29 September, and is
    // listed first.
    add({.client = "A1", .symbol = "ZETA", .time = "09:00", .expiry = {2022, 7, 28}});
    add({.client = "Z9", .symbol = "ALFA", .time = "09:03", .expiry = {2022, 9, 29}});
    add({.client = "A1", .symbol = "ALFA", .time = "09:02", .expiry = {2022, 8, 25}});
    TradeFilter filter = day();
    filter.order = trades::TradeOrder::SymbolExpiry;
    const trades::TradeList all = trades::readTrades(db(), filter);
    ASSERT_EQ(all.trades.size(), 3);
    EXPECT_FALSE(all.more);
    EXPECT_EQ(all.trades[0][trades::kClient], "A1");
    EXPECT_EQ(all.trades[0][trades::kClientName], "Alpha Traders");
    EXPECT_EQ(all.trades[1][trades::kClientName], "");  // no master row
    EXPECT_EQ(all.trades[0][trades::kBrokerage], "0");  // a missing brokerage reads as 0
    EXPECT_EQ(all.trades[2][trades::kContract], "FUTIDXZETA28JUL2022");
    // Three trades match and the limit is 2, so more is set. The limit cuts the ordered list: by
    // symbol and time it keeps ALFA at 09:02 and 09:03, not the earlier ZETA of 09:00.
    filter.limit = 2;
    filter.order = trades::TradeOrder::SymbolTime;
    const trades::TradeList first = trades::readTrades(db(), filter);
    EXPECT_TRUE(first.more);
    ASSERT_EQ(first.trades.size(), 2);
    EXPECT_EQ(first.trades[0][trades::kTradeTime], "09:02");
    EXPECT_EQ(first.trades[1][trades::kTradeTime], "09:03");
}

// With no instrument type a broad filter reads the first trades of each type the table holds
// (and of trades without one) and orders them together; a narrow one reads the day once. Both
// give the day's first trades in the order, whichever type holds them.
TEST_P(TradeEditStoreTest, AnyInstrumentTypeListsTheFirstTradesOfTheDayWhateverTheirType) {
    // By time the types interleave: FUTIDX at 09:01, no type at 09:02, FUTIDX again at 09:03.
    // Lists read type by type come out right only when they are merged, not placed one after
    // another.
    add({.client = "A1", .symbol = "NIFT", .time = "09:04", .instrument = "OPTIDX"});
    add({.client = "A1", .symbol = "BANK", .time = "09:01", .instrument = "FUTIDX"});
    add({.client = "B2", .symbol = "NIFT", .time = "09:02", .instrument = ""});
    add({.client = "A1", .symbol = "BANK", .time = "09:05", .instrument = "OPTIDX"});
    add({.client = "A1", .symbol = "NIFT", .time = "09:03", .instrument = "FUTIDX"});
    add({.client = "A1",
         .symbol = "AAAA",
         .time = "09:00",
         .instrument = "FUTSTK",
         .date = kDay.addDays(-1)});  // a type of another day only
    add({.client = "A1", .symbol = "NIFT", .time = "09:06", .instrument = "OPTIDX", .posting = "Y"});

    struct Case {
        const char* name;
        std::function<void(TradeFilter&)> set;
        int limit;
        QStringList expected;
        bool more;
    };
    // Five trades qualify. A limit of 5 is met exactly, so more stays false; limits 2 and 3 leave
    // trades over. By symbol and expiry all expiries are equal, so the trades of one symbol keep
    // the order they were stored in: NIFT at 09:04, 09:02, 09:03.
    const QList<Case> cases = {
        {"by trade time, two first",
         [](TradeFilter& f) { f.order = trades::TradeOrder::TradeTime; },
         2,
         {"09:01", "09:02"},
         true},
        {"by trade time, all",
         [](TradeFilter& f) { f.order = trades::TradeOrder::TradeTime; },
         10,
         {"09:01", "09:02", "09:03", "09:04", "09:05"},
         false},
        {"by symbol and time, three first", [](TradeFilter&) {}, 3, {"09:01", "09:05", "09:02"}, true},
        {"by symbol and expiry, all",
         [](TradeFilter& f) { f.order = trades::TradeOrder::SymbolExpiry; },
         5,
         {"09:01", "09:05", "09:04", "09:02", "09:03"},
         false},
        {"sale only, none", [](TradeFilter& f) { f.side = trades::TradeSide::Sale; }, 10, {}, false},
        {"narrow: a client, by time",
         [](TradeFilter& f) {
             // A client makes the filter narrow. A1 has four trades, so the limit of 3 drops 09:05
             // and more is set.
             f.client = "A1";
             f.order = trades::TradeOrder::TradeTime;
         },
         3,
         {"09:01", "09:03", "09:04"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TradeFilter filter = day();
        filter.instrumentType.clear();
        filter.limit = c.limit;
        c.set(filter);
        const trades::TradeList list = trades::readTrades(db(), filter);
        QStringList times;  // each trade has a time of its own
        for (const TradeCells& cells : list.trades) times << cells[trades::kTradeTime];
        EXPECT_EQ(times, c.expected);
        EXPECT_EQ(list.more, c.more);
    }
    // A type stored as an empty text (by another program: a bound empty text is NULL) is listed.
    db().exec(QStringLiteral("update sysadm.fotrnmast set instrument_type = '' where trade_time = '09:03'"));
    TradeFilter filter = day();
    filter.instrumentType.clear();
    filter.order = trades::TradeOrder::TradeTime;
    QStringList times;
    for (const TradeCells& cells : trades::readTrades(db(), filter).trades)
        times << cells[trades::kTradeTime];
    EXPECT_EQ(times, (QStringList{"09:01", "09:02", "09:03", "09:04", "09:05"}));
}

// Lists the day into a grid, as the window does.
class TradeEditSaveTest : public TradeEditStoreTest {
protected:
    // The default order puts BANK in row 0 and NIFT below it whichever was stored first, and the
    // row numbers in the tests rest on this. The table passed to fill() stays with the listed
    // lines and decides where their changes are saved.
    void list(TradeTable table = TradeTable::Trades) {
        TradeFilter filter = day();
        filter.table = table;
        entry.setInstrumentType(QStringLiteral("FUTIDX"));
        entry.fill(trades::readTrades(db(), filter).trades, table);
    }
    // This writes the cell in the model and no more. What the entry does when a cell is left has
    // to be called separately with cellLeft().
    void type(int row, int column, const QString& text) { model.setText(row, column, text); }
    // Leaves the client and the price cell as a user would, so the rules of the entry run for
    // them. Net price is not typed: for a price of -5 both prices end up stored as 5.
    void typeNewLine(int row, const QString& client, const QString& contract, const QString& qty,
                     const QString& price) {
        type(row, trades::kClient, client);
        entry.cellLeft(row, trades::kClient);
        type(row, trades::kContract, contract);
        type(row, trades::kQty, qty);
        type(row, trades::kTradePrice, price);
        entry.cellLeft(row, trades::kTradePrice);
        type(row, trades::kBrokerage, QStringLiteral("1.5"));
    }
    // ROW_ID order puts trades already stored ahead of newly inserted ones. A column without a
    // value reads as -, as booktype, mkt_type and tmid do for trades stored by add().
    QStringList stored(TradeTable table) {
        return testsupport::rows(
            db(), QStringLiteral("select clientcode, securityname, symbol, expirydate, instrument_type, "
                                 "trn_qty, buysellind, tradeprice, netprice, tradeno, orderno, "
                                 "tradestatus, openclosflag, booktype, mkt_type, tmid, "
                                 "trn_brok from %1 order by ROW_ID")
                      .arg(trades::qualifiedName(table)));
    }
    // The entry works on this model, so the model must be declared first: it is then built before
    // the entry and destroyed after it.
    ui::GridModel model;
    trades::TradeEntryGrid entry{model};
};

TEST_P(TradeEditSaveTest, NewAndListedLinesAreWrittenAsTheDeskKeysThem) {
    add({.client = "A1", .symbol = "NIFT", .time = "09:01"});
    add({.client = "B2", .symbol = "BANK", .time = "09:02"});
    list();
    // The listed NIFT line: a negative price typed stays negative, the contract in capitals.
    type(1, trades::kContract, QStringLiteral("futidxnift28jul2022"));
    type(1, trades::kTradePrice, QStringLiteral("-5"));
    type(1, trades::kNetPrice, QStringLiteral("-5"));
    type(1, trades::kBrokerage, QStringLiteral("2"));
    // A new line: price without sign, symbol and expiry from the contract, the chosen type.
    entry.setInstrumentType(QStringLiteral("FUTSTK"));
    // The type chosen in the entry wins over the one in the contract name: C3 is stored as FUTSTK
    // under a FUTIDX contract, while the listed line keeps FUTIDX.
    typeNewLine(2, QStringLiteral("C3"), QStringLiteral("FUTIDXNIFTY28JUL2022"), QStringLiteral("-5"),
                QStringLiteral("-5"));
    // Removed after the typing, so that rows 1 and 2 above are still numbered as listed. The
    // stored trade stays until saveTrades() deletes it.
    entry.removeRow(0);  // the BANK trade
    ASSERT_FALSE(entry.checkForSave());
    const trades::SaveCounts counts = trades::saveTrades(db(), entry.saveRequest(kDay, TradeTable::Trades));
    EXPECT_EQ(counts.inserted, 1);
    EXPECT_EQ(counts.updated, 1);
    EXPECT_EQ(counts.deleted, 1);
    // The side follows the sign of the quantity: 10 gives buysellind 1, -5 gives 2. The new trade
    // has trade and order number 0 and the member id 12345 from para; the listed one keeps 501 and
    // 601 and gets no tmid.
    EXPECT_EQ(stored(TradeTable::Trades),
              (QStringList{
                  "A1|FUTIDXNIFT28JUL2022|NIFT|2022-07-28|FUTIDX|10|1|-5|-5|501|601|11|OPEN|-|-|-|2",
                  "C3|FUTIDXNIFTY28JUL2022|NIFTY|2022-07-28|FUTSTK|-5|2|5|5|0|0|11|OPEN|RL|01|12345|1.5"}));
    // Only the keyed-in trade takes a serial number; it is a manual trade.
    EXPECT_EQ(testsupport::rows(db(), "select clientcode from sysadm.fotrnmast where trn_slno is not null"),
              QStringList{"C3"});
    TradeFilter manual = day();
    manual.instrumentType = QStringLiteral("FUTSTK");
    manual.manualOnly = true;
    EXPECT_EQ(trades::readTrades(db(), manual).trades.size(), 1);
}

TEST_P(TradeEditSaveTest, ListedLinesGoBackToTheirOwnTable) {
    add({.client = "A1", .symbol = "NIFT", .time = "09:01"});
    list(TradeTable::Trades);
    type(0, trades::kQty, QStringLiteral("20"));
    typeNewLine(1, QStringLiteral("C3"), QStringLiteral("FUTIDXNIFTY28JUL2022"), QStringLiteral("5"),
                QStringLiteral("7"));
    // "Custodian Trades" ticked after listing: only the new line goes to the custodian table.
    trades::saveTrades(db(), entry.saveRequest(kDay, TradeTable::Custodian));
    // The table given to saveRequest() decides only for new lines: A1 was listed from the main
    // table and is updated there, and C3 does not appear in it.
    EXPECT_EQ(testsupport::rows(db(), "select clientcode, trn_qty from sysadm.fotrnmast"),
              QStringList{"A1|20"});
    // New trades in the custodian table carry BANK as tmid, where the main table gets the member
    // id.
    EXPECT_EQ(testsupport::rows(db(), "select clientcode, trn_qty, tmid from sysadm.foctrnmast"),
              QStringList{"C3|5|BANK"});
}

TEST_P(TradeEditSaveTest, AFailingStatementRollsBackTheWholeSave) {
    add({.client = "A1", .symbol = "NIFT", .time = "09:01"});
    add({.client = "B2", .symbol = "BANK", .time = "09:02"});
    list();
    // Taken from the database before any typing, so the comparison at the end shows that the old
    // quantity and the deleted trade are both back.
    const QStringList before = stored(TradeTable::Trades);
    type(1, trades::kQty, QStringLiteral("99"));
    typeNewLine(2, QStringLiteral("C3"), QStringLiteral("FUTIDXNIFTY28JUL2022"), QStringLiteral("5"),
                QStringLiteral("7"));
    entry.removeRow(0);
    // The third statement, the insert into the custodian table, fails: it is gone.
    db().exec(QStringLiteral("drop table sysadm.foctrnmast"));
    EXPECT_THROW(trades::saveTrades(db(), entry.saveRequest(kDay, TradeTable::Custodian)), std::exception);
    EXPECT_EQ(stored(TradeTable::Trades), before);
}

TEST_P(TradeEditSaveTest, ANewTradeNeedsTheMemberId) {
    db().exec(QStringLiteral("update sysadm.para set NSETRDID = null"));
    entry.reset(10);
    typeNewLine(0, QStringLiteral("C3"), QStringLiteral("FUTIDXNIFTY28JUL2022"), QStringLiteral("5"),
                QStringLiteral("7"));
    EXPECT_THROW(trades::saveTrades(db(), entry.saveRequest(kDay, TradeTable::Trades)), std::exception);
    EXPECT_TRUE(stored(TradeTable::Trades).isEmpty());
}

TEST_P(TradeEditSaveTest, RecodeGivesTheListedTradesAKnownCodeAndCountsThem) {
    add({.client = "A1", .symbol = "NIFT", .time = "09:01"});
    add({.client = "B2", .symbol = "BANK", .time = "09:02"});
    add({.client = "B2", .symbol = "BANK", .time = "09:03"});
    list();
    // Taking the line out of the grid takes it out of listedTrades(), so A1 keeps its code below.
    // Nothing is saved here, so the trade itself stays stored.
    entry.removeRow(2);  // the NIFT trade, listed last
    // A code the client master does not hold changes nothing.
    for (const char* unknown : {"Z9", "z9", ""}) {
        // An unknown code gives nullopt, which differs from the 0 returned at the end for a known
        // code with no trades to change.
        EXPECT_EQ(trades::recodeTrades(db(), QString::fromLatin1(unknown), entry.listedTrades()),
                  std::nullopt)
            << unknown;
    }
    EXPECT_EQ(testsupport::rows(db(), "select clientcode from sysadm.fotrnmast order by trade_time"),
              (QStringList{"A1", "B2", "B2"}));
    db().exec(
        QStringLiteral("insert into sysadm.partymst (PAR_CODE, PAR_NAME) values ('Z9', 'Zeta Capital')"));
    // The same call now succeeds because Z9 is in the client master, and it counts the two BANK
    // trades still listed.
    EXPECT_EQ(trades::recodeTrades(db(), QStringLiteral("Z9"), entry.listedTrades()), 2);
    EXPECT_EQ(testsupport::rows(db(), "select clientcode from sysadm.fotrnmast order by trade_time"),
              (QStringList{"A1", "Z9", "Z9"}));
    EXPECT_EQ(trades::recodeTrades(db(), QStringLiteral("Z9"), {}), 0);
}

TEST_P(TradeEditSaveTest, ARowClickReadsUserAndOriginalClient) {
    add({.client = "A1", .symbol = "NIFT", .time = "09:01"});
    list();
    const std::optional<trades::TradeOrigin> origin = trades::readTradeOrigin(db(), *entry.listedTrade(0));
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->userId, QStringLiteral("U1"));
    EXPECT_EQ(origin->orgClient, QStringLiteral("ORG"));
    // A row id means something only together with its table: the same id looked up in the
    // custodian table, which is empty here, finds nothing.
    EXPECT_FALSE(trades::readTradeOrigin(db(), {TradeTable::Custodian, entry.listedTrade(0)->rowId}));
}

BRENIT_DATABASE_TEST_SUITE(TradeEditStoreTest);
// The derived fixture is a suite of its own: its tests need their own registration, and the tests
// of the base class do not run again under it.
BRENIT_DATABASE_TEST_SUITE(TradeEditSaveTest);

}  // namespace
