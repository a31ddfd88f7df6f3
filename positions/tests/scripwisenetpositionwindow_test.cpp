// The scrip-wise net position: its figures, closing rates, position choices, filters, summary
// and order, and its window (lists, expiry box, grid with the totals row, report, failures), on
// both backends.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "core/base/decimalvariant.h"
#include "core/gui/gridmodel.h"
#include "core/report/report.h"
#include "core/ui/gridview.h"
#include "core/ui/reportviewer.h"
#include "positions/netpos/scripwisenetpos.h"
#include "positions/tests/tradefixture.h"
#include "positions/ui/scripwisenetpositionwindow.h"
#include "testsupport/messagerecorder.h"

using positions::PositionChoice;
using positions::ScripwiseFilter;
using positions::ScripwiseRow;

namespace {

using namespace tradefixture;

// Runs the scrip-wise reader directly, with no window. A test stores clients, trades and closing
// prices through the base fixture's helpers, builds a filter and compares the rows that come back.
// The trade helper takes the option type before the strike, while the price helper takes the
// strike before the option type, so arguments copied from one to the other must be swapped.
class ScripwiseNetPositionTest : public TradeTest {
protected:
    // The default argument is evaluated at the call, so a plain read() takes the filter from the
    // globals as they stand at that moment.
    QList<ScripwiseRow> read(const ScripwiseFilter& filter = ScripwiseFilter::fromGlobals()) {
        return positions::readScripwiseNetPosition(db(), filter);
    }
    // Each row as "client|symbol|expiry|option type|net quantity".
    static QStringList lines(const QList<ScripwiseRow>& rows) {
        // Strike, rates and values are left out of the line, so two positions that differ in those
        // alone give the same text. Tests that depend on a strike or a close build their own
        // lines.
        QStringList result;
        for (const ScripwiseRow& r : rows)
            result << QStringList{r.client, r.symbol, r.expiry, r.optionType,
                                  QString::fromStdString(r.netQty.toShortString())}
                          .join('|');
        return result;
    }
};

// Three positions must come out of ten trades. The quantity of the trade of type 13 lands in the
// brought-forward column and still counts in the net: 4 + 10 - 6 = 8. The four trades marked as
// unknown, without a client, later or expired would change the row count or the ACC future if they
// were let in.
TEST_P(ScripwiseNetPositionTest, FuturesMarkedToTheCloseAndOptionsAtTheirPremium) {
    client("C1", "First Client Name", "1");
    trade({"C1", "FUTSTKACC", "", "", "13", "4", "90", "5", kYesterday});
    trade({"C1", "FUTSTKACC", "", "", "11", "10", "100", "5"});
    trade({"C1", "FUTSTKACC", "", "", "11", "-6", "105", "5"});
    trade({"C1", "OPTSTKACC", "CE", "1000", "11", "5", "20"});
    trade({"C1", "OPTSTKACC", "CE", "1000", "11", "-2", "30"});
    trade({"C1", "OPTSTKBBB", "PE", "500", "11", "-3", "10"});
    trade({"X9", "FUTSTKACC", "", "", "11", "2", "50"});                                 // not a known client
    trade({"", "FUTSTKACC", "", "", "11", "2", "50"});                                   // no client code
    trade({"C1", "FUTSTKACC", "", "", "11", "7", "1", "", kToday.addDays(1)});           // traded later
    trade({"C1", "FUTSTKACC", "", "", "11", "7", "1", "", kToday, "", "", kYesterday});  // expired
    // The option type XX on this price row differs from what the future's trades store, and the
    // future is still expected to close at 110.
    price(kToday, "FUTSTKACC", "", "XX", "110");
    // This contract has no price for today, so the close of 25 expected below comes from the day
    // before.
    price(kYesterday, "OPTSTKACC", "1000", "CE", "25");

    const QList<ScripwiseRow> rows = read();
    ASSERT_EQ(rows.size(), 3);
    struct Case {
        const char* symbol;
        const char* optionType;
        const char* strike;
        const char* bf;
        const char* buy;
        const char* sale;
        const char* net;
        const char* value;
        const char* close;
        const char* mtm;
    };
    // The ACC option pays 5 x 20 and receives 2 x 30, which leaves 40 for a net of 3. The BBB put
    // is sold short: -3 x 10 = -30. It has no price row, so its close is 0, and its MTM is 0 like
    // that of the other option.
    const Case cases[] = {
        // 4 x 90 + 10 x 100 - 6 x 105, no brokerage; 8 x 110 - 730.
        {"ACC", "FX", "0", "4", "10", "6", "8", "730", "110", "150"},
        // Options: the premium paid less the premium received, no MTM.
        {"ACC", "CE", "1000", "0", "5", "2", "3", "40", "25", "0"},
        {"BBB", "PE", "500", "0", "0", "3", "-3", "-30", "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.optionType);
        // Rows are looked up by symbol and option type because their order is not under test here.
        // The pointer stays good because the list is const and outlives the loop.
        const ScripwiseRow* row = nullptr;
        for (const ScripwiseRow& r : rows)
            if (r.symbol == QLatin1String(c.symbol) && r.optionType == QLatin1String(c.optionType)) row = &r;
        // A missing row ends the whole test here, which keeps the checks below from reading
        // through a null pointer.
        ASSERT_NE(row, nullptr);
        // The client is shown as its code and the first 10 characters of its name, so "First
        // Client Name" is cut to "First Clie".
        EXPECT_EQ(row->client, "C1 - First Clie");
        EXPECT_EQ(row->expiry, "29-02-2024");
        EXPECT_EQ(row->strike, dec(c.strike));
        EXPECT_EQ(row->bfQty, dec(c.bf));
        EXPECT_EQ(row->buyQty, dec(c.buy));
        EXPECT_EQ(row->saleQty, dec(c.sale));
        EXPECT_EQ(row->netQty, dec(c.net));
        EXPECT_EQ(row->netValue, dec(c.value));
        EXPECT_EQ(row->closeRate, dec(c.close));
        EXPECT_EQ(row->mtm, dec(c.mtm));
    }
}

// The fallback to the previous day depends on whether a price row exists, not on its value.
// FUTSTKBBB has a row of 0 for today, so its MTM is 10 x 0 - 1000 = -1000; falling back to 90
// would give -100. FUTSTKDDD has no row on either day and is valued at 0 as well.
TEST_P(ScripwiseNetPositionTest, CloseOfTheDayElseThePreviousElseZero) {
    client("C1", "One", "1");
    struct Case {
        const char* contract;
        const char* today;     // "": no price row
        const char* previous;  // "": no price row
        const char* close;
        const char* mtm;
    };
    const Case cases[] = {
        {"FUTSTKAAA", "110.5", "90", "110.5", "105"},  // 10 x 110.5 - 1000
        {"FUTSTKBBB", "0", "90", "0", "-1000"},        // a close of 0 is a close
        {"FUTSTKCCC", "", "95", "95", "-50"},
        {"FUTSTKDDD", "", "", "0", "-1000"},
    };
    for (const Case& c : cases) {
        trade({"C1", c.contract, "", "", "11", "10", "100"});
        // Tests the first character, so an empty text stores no row while "0" stores a row with a
        // close of 0. The cases depend on that difference.
        if (*c.today) price(kToday, c.contract, "", "", c.today);
        if (*c.previous) price(kYesterday, c.contract, "", "", c.previous);
    }
    const QList<ScripwiseRow> rows = read();
    ASSERT_EQ(rows.size(), 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contract);
        const ScripwiseRow* row = nullptr;
        // The row's symbol comes without the instrument type, so the prefix is put back to compare
        // it with the contract name.
        for (const ScripwiseRow& r : rows)
            if ("FUTSTK" + r.symbol == QLatin1String(c.contract)) row = &r;
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->closeRate, dec(c.close));
        EXPECT_EQ(row->mtm, dec(c.mtm));
    }
}

// AAA is bought and sold in equal quantity and so is closed; BBB keeps 5 open. AAA's net value is
// 10 x 100 - 10 x 104 = -40, and its MTM is 0 x 120 - (-40) = 40, which is why the price of 120
// has no effect.
TEST_P(ScripwiseNetPositionTest, PositionChoiceKeepsOpenClosedOrAll) {
    client("C1", "One", "1");
    trade({"C1", "FUTSTKAAA", "", "", "11", "10", "100"});
    trade({"C1", "FUTSTKAAA", "", "", "11", "-10", "104"});
    trade({"C1", "FUTSTKBBB", "", "", "11", "5", "10"});
    price(kToday, "FUTSTKAAA", "", "", "120");
    struct Case {
        PositionChoice choice;
        QStringList symbols;
    };
    const Case cases[] = {
        {PositionChoice::Outstanding, {"BBB"}},
        {PositionChoice::Complete, {"AAA"}},
        {PositionChoice::All, {"AAA", "BBB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.choice));
        ScripwiseFilter filter = ScripwiseFilter::fromGlobals();
        filter.position = c.choice;
        const QList<ScripwiseRow> rows = read(filter);
        QStringList symbols;
        for (const ScripwiseRow& r : rows) symbols << r.symbol;
        // The lists are compared without sorting, so the All case also requires AAA to come before
        // BBB.
        EXPECT_EQ(symbols, c.symbols);
        // A closed future's MTM is its realised result, whatever the close.
        for (const ScripwiseRow& r : rows)
            if (r.symbol == "AAA") {
                EXPECT_EQ(r.mtm, dec("40"));
            }
    }
}

// Four trades differ in client, branch, group, expiry, instrument, option type and CTCL id, so
// that one filter field at a time can be seen to pick its own rows. The AAA trade is the
// brought-forward one, and it is the row that disappears when brought-forward trades are ignored.
TEST_P(ScripwiseNetPositionTest, FiltersAreBoundAndComparedExactly) {
    const QDate march(2024, 3, 28);
    client("C1", "One", "1", "BR1", "G1");
    client("C2", "Two", "2", "BR2", "G2");
    trade({"C1", "FUTSTKAAA", "", "", "13", "4", "10", "", kYesterday, "T1"});
    trade({"C1", "OPTIDXNIFTY", "CE", "100", "11", "1", "10", "", kToday, "T1"});
    trade({"C2", "FUTSTKBBB", "", "", "11", "1", "10", "", kToday, "T2", "", march});
    trade({"C2", "FUTSTKBBB", "FX", "", "11", "2", "10", "", kToday, "T2", "", march});

    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing. A case
        // that needed a local variable would not convert to it.
        void (*narrow)(ScripwiseFilter&);
        QStringList rows;
    };
    const QString aaa = "C1 - One|AAA|29-02-2024|FX|4";
    const QString nifty = "C1 - One|NIFTY|29-02-2024|CE|1";
    // A NULL option type and a stored 'FX' both show as FX, in rows of their own.
    const QString bbbNull = "C2 - Two|BBB|28-03-2024|FX|1";
    const QString bbbFx = "C2 - Two|BBB|28-03-2024|FX|2";
    // At this level ALL is an ordinary symbol text and matches nothing, so a caller that wants
    // every symbol must not pass it. The client text with quotes would let other rows through if
    // it were spliced into the statement; as a bound value it is simply a code that no client has.
    // The option type filter compares the stored value, not the shown one: FX finds the stored FX
    // with quantity 2 and misses the NULL with quantity 1, though both display as FX.
    const Case cases[] = {
        {"nothing", [](ScripwiseFilter&) {}, {aaa, bbbNull, bbbFx, nifty}},
        {"symbol", [](ScripwiseFilter& f) { f.symbol = "AAA"; }, {aaa}},
        {"symbol ALL", [](ScripwiseFilter& f) { f.symbol = "ALL"; }, {}},
        {"client", [](ScripwiseFilter& f) { f.client = "C2"; }, {bbbNull, bbbFx}},
        {"quote", [](ScripwiseFilter& f) { f.client = "C1' OR '1'='1"; }, {}},
        {"expiry", [](ScripwiseFilter& f) { f.expiry = QDate(2024, 3, 28); }, {bbbNull, bbbFx}},
        {"instrument", [](ScripwiseFilter& f) { f.instrumentType = "OPTIDX"; }, {nifty}},
        {"option type", [](ScripwiseFilter& f) { f.optionType = "CE"; }, {nifty}},
        {"FX misses NULL", [](ScripwiseFilter& f) { f.optionType = "FX"; }, {bbbFx}},
        {"strike", [](ScripwiseFilter& f) { f.strike = positions::leadingNumber("100abc"); }, {nifty}},
        {"strike by value",
         [](ScripwiseFilter& f) { f.strike = positions::leadingNumber("100.000"); },
         {nifty}},
        {"other strike", [](ScripwiseFilter& f) { f.strike = positions::leadingNumber("100.5"); }, {}},
        // An empty text is bound as NULL, which equals nothing.
        {"empty instrument", [](ScripwiseFilter& f) { f.instrumentType.clear(); }, {}},
        {"group", [](ScripwiseFilter& f) { f.group = "G2"; }, {bbbNull, bbbFx}},
        {"branch", [](ScripwiseFilter& f) { f.branch = "BR1"; }, {aaa, nifty}},
        {"ctcl id", [](ScripwiseFilter& f) { f.ctclId = "T2"; }, {bbbNull, bbbFx}},
        {"ignore BF", [](ScripwiseFilter& f) { f.ignoreBf = true; }, {bbbNull, bbbFx, nifty}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a fresh filter for each case, so the narrowing of one case does not carry
        // over to the next.
        ScripwiseFilter filter = ScripwiseFilter::fromGlobals();
        c.narrow(filter);
        QStringList got = lines(read(filter));
        // Rows equal in symbol, client and expiry come in no particular order.
        got.sort();
        QStringList want = c.rows;
        want.sort();
        EXPECT_EQ(got, want);
    }
}

// The symbol decides first, so C2's AAA rows precede C1's BBB row. Expiries compare as day-first
// texts: 05-02-2024 comes before 28-01-2024 although January is the earlier month. Sorting by real
// dates would break this expectation.
TEST_P(ScripwiseNetPositionTest, OrderedBySymbolClientAndExpiryAsTexts) {
    client("C1", "One", "1");
    client("C2", "Two", "2");
    trade({"C2", "FUTSTKAAA", "", "", "11", "1", "10", "", kToday, "", "", QDate(2024, 1, 28)});
    trade({"C2", "FUTSTKAAA", "", "", "11", "2", "10", "", kToday, "", "", QDate(2024, 2, 5)});
    trade({"C1", "FUTSTKBBB", "", "", "11", "3", "10"});
    trade({"C2", "FUTSTKBBB", "", "", "11", "4", "10"});
    // The parentheses around the list keep its commas from splitting the macro's arguments.
    EXPECT_EQ(lines(read()), (QStringList{"C2 - Two|AAA|05-02-2024|FX|2", "C2 - Two|AAA|28-01-2024|FX|1",
                                          "C1 - One|BBB|29-02-2024|FX|3", "C2 - Two|BBB|29-02-2024|FX|4"}));
}

TEST_P(ScripwiseNetPositionTest, OneClientsContractsComeInTheOrderOfTheirTexts) {
    // Strikes, option types and closes compare as texts: 1000 before 900, a NULL option type
    // before every stored one.
    client("C1", "One", "1");
    // The trades are stored in an order that differs from the expected one, so rows returned in
    // order of insertion would fail. The quantities 1 to 7 identify the trades in the result.
    trade({"C1", "OPTSTKAAA", "CE", "900", "11", "1", "10"});
    trade({"C1", "OPTSTKAAA", "PE", "900", "11", "2", "10"});
    trade({"C1", "OPTSTKAAA", "CE", "1000", "11", "3", "10"});
    trade({"C1", "FUTSTKAAA", "FX", "", "11", "4", "10"});
    trade({"C1", "FUTSTKAAA", "", "", "11", "5", "10"});
    trade({"C1", "FUTSTKBBB", "", "", "11", "6", "10"});
    // Two closes of one contract: a group each, 120 before 95.
    trade({"C1", "FUTSTKCCC", "", "", "11", "7", "10"});
    // Both price rows match the one trade of 7, so the quantity is repeated in full in two rows
    // rather than divided. 120 precedes 95 because the character 1 sorts before 9.
    price(kToday, "FUTSTKCCC", "", "X1", "95");
    price(kToday, "FUTSTKCCC", "", "X2", "120");
    QStringList got;
    for (const ScripwiseRow& r : read())
        got << QStringList{r.symbol, QString::fromStdString(r.strike.toShortString()), r.optionType,
                           QString::fromStdString(r.netQty.toShortString()),
                           QString::fromStdString(r.closeRate.toShortString())}
                   .join('|');
    EXPECT_EQ(got, (QStringList{"AAA|0|FX|5|0", "AAA|0|FX|4|0", "AAA|1000|CE|3|0", "AAA|900|CE|1|0",
                                "AAA|900|PE|2|0", "BBB|0|FX|6|0", "CCC|0|FX|7|120", "CCC|0|FX|7|95"}));
}

TEST_P(ScripwiseNetPositionTest, ClientsOfOneShownTextComeByTheirWholeNames) {
    // One code under two names alike in their first 10 characters: each trade counts under both,
    // shown alike; the positions of the name first in order come first, whatever their strikes.
    client("C5", "Same Name Bravo", "1");
    // Alpha is stored after Bravo but sorts before it, so the first pair of rows belongs to Alpha.
    // Were the rows ordered by the shown text, the two names would tie and the strikes would come
    // as 1000, 1000, 900, 900.
    client("C5", "Same Name Alpha", "2");
    trade({"C5", "OPTSTKAAA", "CE", "900", "11", "1", "10"});
    trade({"C5", "OPTSTKAAA", "CE", "1000", "11", "2", "10"});
    QStringList got;
    for (const ScripwiseRow& r : read())
        got << r.client + '|' + QString::fromStdString(r.strike.toShortString());
    EXPECT_EQ(got, (QStringList{"C5 - Same Name |1000", "C5 - Same Name |900", "C5 - Same Name |1000",
                                "C5 - Same Name |900"}));
}

// The summary adds positions across clients and expiries, and keeps futures and calls of one
// symbol apart by option type. The closed position must be dropped before the adding: C3's trades
// would leave the net at 8 but raise the buys to 10, the sales to 2 and the value from 800 to 820.
TEST_P(ScripwiseNetPositionTest, SymbolSummaryOfOutstandingPositions) {
    client("C1", "One", "1");
    client("C2", "Two", "2");
    client("C3", "Three", "3");
    trade({"C1", "FUTSTKAAA", "", "", "11", "5", "100"});
    trade({"C2", "FUTSTKAAA", "", "", "11", "3", "100", "", kToday, "", "", QDate(2024, 3, 28)});
    trade({"C3", "FUTSTKAAA", "", "", "11", "2", "100"});  // closed: left out
    trade({"C3", "FUTSTKAAA", "", "", "11", "-2", "90"});
    trade({"C1", "OPTSTKAAA", "CE", "100", "11", "1", "10"});
    // One price row serves both expiries: 5 x 110 - 500 = 50 and 3 x 110 - 300 = 30 make the
    // expected MTM of 80.
    price(kToday, "FUTSTKAAA", "", "", "110");

    ScripwiseFilter filter = ScripwiseFilter::fromGlobals();
    filter.symbolSummary = true;
    filter.position = PositionChoice::Outstanding;
    const QList<ScripwiseRow> rows = read(filter);
    ASSERT_EQ(rows.size(), 2);
    // Client, expiry, strike and close differ between the positions that were added up, so a
    // summary row leaves the texts empty and the numbers at 0.
    for (const ScripwiseRow& r : rows) {
        SCOPED_TRACE(r.optionType.toStdString());
        EXPECT_TRUE(r.client.isEmpty());
        EXPECT_TRUE(r.expiry.isEmpty());
        EXPECT_EQ(r.symbol, "AAA");
        EXPECT_EQ(r.strike, dec("0"));
        EXPECT_EQ(r.closeRate, dec("0"));
        if (r.optionType == "FX") {
            EXPECT_EQ(r.buyQty, dec("8"));
            EXPECT_EQ(r.saleQty, dec("0"));
            EXPECT_EQ(r.netQty, dec("8"));
            EXPECT_EQ(r.netValue, dec("800"));
            EXPECT_EQ(r.mtm, dec("80"));
        } else {
            EXPECT_EQ(r.optionType, "CE");
            EXPECT_EQ(r.netValue, dec("10"));
            EXPECT_EQ(r.mtm, dec("0"));
        }
    }
}

// Reading skips a leading space, accepts a minus sign and stops at the first character that cannot
// continue the number, such as the second point in 12.5.1. A text with no number at its start
// gives 0 rather than a failure. This needs no database, so it is a plain test outside the backend
// suites.
TEST(ScripwiseStrike, LeadingNumberOfTheBox) {
    const std::pair<const char*, const char*> cases[] = {
        {"100abc", "100"}, {" 12.5.1", "12.5"}, {"abc", "0"}, {"-3", "-3"}, {"", "0"}, {"17500", "17500"},
    };
    for (const auto& [text, number] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(positions::leadingNumber(text), dec(number));
    }
}

// ---------------------------------------------------------------- the window

class ScripwiseNetPosWindowTest : public TradeTest {
protected:
    // The base set-up runs first, and the contracts table must exist before its rows go in. ACC is
    // inserted twice and after NIFTY, so the symbol list has to remove duplicates and sort. C2's
    // empty group must not become an entry of the group list.
    void SetUpDatabase() override {
        TradeTest::SetUpDatabase();
        testsupport::createTables(db(), {schema::contractsTable()});
        for (const char* symbol : {"NIFTY", "ACC", "ACC"})
            db().exec(QStringLiteral("insert into sysadm.contracts (SYMBOL) values (:s)"),
                      {{QStringLiteral(":s"), QString::fromLatin1(symbol)}});
        client("C1", "First Client", "1", "", "G1");
        client("C2", "Second", "2", "BR2", "");
    }
    // The caller owns the window. Setting an empty printer list keeps the tests independent of the
    // printers of the machine they run on.
    std::unique_ptr<positions::ScripwiseNetPositionWindow> window() {
        auto w = std::make_unique<positions::ScripwiseNetPositionWindow>(db());
        w->setInstalledPrinters({});
        return w;
    }
    static QStringList entries(const QComboBox* list) {
        QStringList result;
        for (int i = 0; i < list->count(); ++i) result << list->itemText(i);
        return result;
    }

    // Collects the title and text of the messages the window raises. As a fixture member it
    // outlives the windows, which are locals of the test bodies.
    testsupport::MessageRecorder messages;
};

TEST_P(ScripwiseNetPosWindowTest, ListsAndStartTexts) {
    auto w = window();
    EXPECT_EQ(w->windowTitle(), "Scripwise Net Position");
    EXPECT_EQ(entries(w->symbolList), (QStringList{"ACC", "NIFTY"}));
    // The symbol box starts empty and has no ALL entry, unlike the lists checked below. That fits
    // the reader, where the symbol ALL matches nothing.
    EXPECT_TRUE(w->symbolList->currentText().isEmpty());
    EXPECT_EQ(entries(w->groupList), (QStringList{"G1", "ALL"}));
    EXPECT_EQ(entries(w->branchList), (QStringList{"BR2", "HO", "ALL"}));
    for (const QComboBox* list : {w->instrumentTypeList, w->optionTypeList, w->groupList, w->branchList})
        EXPECT_EQ(list->currentText(), "ALL");
    EXPECT_TRUE(w->allOption->isChecked());
    EXPECT_FALSE(w->reportCheck->isChecked() || w->ignoreBfCheck->isChecked() ||
                 w->symbolSummaryCheck->isChecked());
    EXPECT_EQ(w->clientBox->maxLength(), 15);
    EXPECT_EQ(w->positionGrid->grid()->rowCount(), 10);
    EXPECT_EQ(w->positionGrid->grid()->columnCount(), 12);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_P(ScripwiseNetPosWindowTest, ExpiryBoxRewritesTypedDatesAndRefusesOthers) {
    auto w = window();
    struct Case {
        const char* typed;
        const char* shown;
        bool refused;
    };
    // Eight or six digits are read as day, month and year, the short year 24 as 2024. An empty box
    // is accepted as no expiry. 31022024 has the right form, but February has no 31st.
    const Case cases[] = {
        {"05022024", "05-02-2024", false},
        {"050224", "05-02-2024", false},
        {"", "", false},
        {"31022024", "31022024", true},  // left as typed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        w->expiryBox->setText(c.typed);
        // Setting the text from code does not raise the line edit's signal for finished editing,
        // so the check is called directly.
        w->checkExpiry();
        EXPECT_EQ(w->expiryBox->text(), c.shown);
        // The count is asserted, not merely expected, because the code below reads the first
        // message by index.
        ASSERT_EQ(messages.messages.size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(messages.texts(), QStringList{"Invalid Date"});
            EXPECT_EQ(messages.messages[0].title, "Validate");
            // Show refuses the same text and reads nothing.
            messages.clear();
            w->showPositions();
            EXPECT_EQ(messages.texts(), QStringList{"Invalid Date"});
            EXPECT_EQ(w->positionGrid->grid()->rowCount(), 10);
        }
    }
}

TEST_P(ScripwiseNetPosWindowTest, GridGrowsFromTenRowsAndEndsWithTheTotals) {
    struct Case {
        int records;
        int totalsRow;  // from 1, as the desk counts rows
    };
    // At least one empty row stands between the records and the totals, and the totals come no
    // higher than row 11. Nine records and one empty row fill the first ten rows, so the totals
    // are in row 11; a tenth record pushes them to row 12.
    for (const Case& c : {Case{0, 11}, Case{9, 11}, Case{10, 12}}) {
        SCOPED_TRACE(c.records);
        // The three cases share one database, so the trades of the previous case have to go first.
        db().exec(QStringLiteral("delete from sysadm.fotrnmast"));
        core::DecimalSum qty, value;
        for (int i = 0; i < c.records; ++i) {
            // The number is padded to two digits so that the text order of the symbols is the
            // order of the loop. The check on the last record's row relies on it.
            const QByteArray contract = QStringLiteral("FUTSTKS%1").arg(i, 2, 10, QChar('0')).toLatin1();
            const QByteArray q = QByteArray::number(i + 1);
            trade({"C1", contract.constData(), "", "", "11", q.constData(), "10.25"});
            qty.add(dec(q.constData()));
            value.add(dec(q.constData()) * dec("10.25"));
        }
        auto w = window();
        w->showPositions();
        const ui::GridModel* grid = w->positionGrid->grid();
        ASSERT_EQ(grid->rowCount(), c.totalsRow);
        const int totals = c.totalsRow - 1;
        for (int r = c.records; r < totals; ++r) EXPECT_TRUE(grid->text(r, 0).isEmpty()) << r;
        if (c.records > 0) {
            EXPECT_EQ(grid->text(c.records - 1, 1),
                      QStringLiteral("S%1").arg(c.records - 1, 2, 10, QChar('0')));
        }
        const auto total = [](const core::DecimalSum& s) {
            return QString::fromStdString(s.valueOr(dec("0")).toShortString());
        };
        // The net value and the MTM are money: two decimals, grouped.
        const auto money = [](const core::Decimal& d) {
            return core::groupedFigure(core::report::amountText(d));
        };
        // There is no price here, so the close is 0 and the MTM is the net value with its sign
        // turned. With nine records the quantities add up to 45, the value to 45 x 10.25 = 461.25
        // and the MTM to -461.25. The closing rate stays blank, since rates of different contracts
        // do not add up. With no records the sums are empty and count as 0.
        const QString expected[12] = {"",         "",
                                      "",         "",
                                      "",         "0",
                                      total(qty), "0",
                                      total(qty), money(value.valueOr(dec("0"))),
                                      "",         money(dec("0") - value.valueOr(dec("0")))};
        for (int col = 0; col < 12; ++col) {
            SCOPED_TRACE(col);
            EXPECT_EQ(grid->text(totals, col), expected[col]);
            EXPECT_TRUE(grid->style(totals, col).bold);
        }
        EXPECT_FALSE(grid->style(0, 5).bold);
        EXPECT_TRUE(w->positionGrid->isSortable());
        EXPECT_TRUE(messages.messages.empty());
    }
}

TEST_P(ScripwiseNetPosWindowTest, CellsHoldTheFiguresAndTheTotalsSumWhatTheCellsShow) {
    // Net values of more digits than a double holds: a cell shows the nearest double, and the
    // totals row adds up what the cells show, in the grid's rows and in the symbol summary.
    trade({"C1", "FUTSTKAAA", "", "", "11", "123456789", "12345.6789"});
    trade({"C2", "FUTSTKBBB", "", "", "13", "98765431", "0.1234567891"});
    trade({"C2", "OPTSTKBBB", "CE", "150.5", "11", "-3", "2.25"});
    price(kToday, "FUTSTKBBB", "", "", "0.2");
    for (const bool summary : {false, true}) {
        SCOPED_TRACE(summary);
        auto w = window();
        w->symbolSummaryCheck->setChecked(summary);
        w->showPositions();
        ASSERT_TRUE(messages.messages.empty());
        // Reads with the window's own filter, so row r of this list must be row r of the grid,
        // both in the detail and in the summary. The three trades differ in symbol or option type,
        // which gives three rows either way.
        const QList<ScripwiseRow> rows = positions::readScripwiseNetPosition(db(), w->filter());
        ASSERT_EQ(rows.size(), 3);
        const ui::GridModel* grid = w->positionGrid->grid();
        ASSERT_EQ(grid->rowCount(), 11);
        const auto figure = [](const core::Decimal& d) { return QString::fromStdString(d.toShortString()); };
        for (int r = 0; r < rows.size(); ++r) {
            SCOPED_TRACE(r);
            const ScripwiseRow& row = rows[r];
            const QString texts[] = {row.client, row.symbol, row.expiry, row.optionType};
            // The strike, a number, sits in column 3 between the texts, so both kinds of column
            // are mapped by explicit index lists.
            const int textColumns[] = {0, 1, 2, 4};
            for (int t = 0; t < 4; ++t) EXPECT_EQ(grid->text(r, textColumns[t]), texts[t]);
            const core::Decimal figures[] = {row.strike, row.bfQty,    row.buyQty,    row.saleQty,
                                             row.netQty, row.netValue, row.closeRate, row.mtm};
            const int figureColumns[] = {3, 5, 6, 7, 8, 9, 10, 11};
            for (int f = 0; f < 8; ++f) {
                // The value a cell takes from the figure's text.
                const QVariant value = grid->value(r, figureColumns[f]);
                // The type is checked first because a cell holding text could also convert to the
                // expected number.
                ASSERT_EQ(value.typeId(), QMetaType::Double);
                EXPECT_EQ(value.toDouble(), figure(figures[f]).toDouble()) << figureColumns[f];
            }
        }
        if (!summary) {
            // The long net value shows as its nearest double, not as its own digits.
            EXPECT_EQ(rows[0].netValue, dec("1524157875019.0521"));
            EXPECT_NE(grid->text(0, 9), figure(rows[0].netValue));
        }
        // The net value and MTM columns are wide enough for their widest figure, the bold total
        // included: no figure is cut.
        QCoreApplication::processEvents();
        const int totalsRow = grid->rowCount() - 1;
        for (const int column : {9, 11}) {
            SCOPED_TRACE(column);
            QFont bold = w->positionGrid->font();
            bold.setBold(true);
            // This is the space Qt's standard item delegate leaves at each side of a text, so it
            // is counted twice in the width needed.
            const int margin = w->positionGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr,
                                                                     w->positionGrid) +
                               1;
            int needed = QFontMetrics(bold).horizontalAdvance(grid->text(totalsRow, column)) + 2 * margin;
            for (int r = 0; r < rows.size(); ++r)
                needed =
                    std::max(needed, w->positionGrid->fontMetrics().horizontalAdvance(grid->text(r, column)) +
                                         2 * margin);
            EXPECT_GE(w->positionGrid->horizontalHeader()->sectionSize(column), needed);
        }
        const int totals = grid->rowCount() - 1;
        // The expected total is built from the cells' plain texts, not from the records. Once a
        // figure has been rounded to a double, the sum of the rounded figures can differ from the
        // rounded sum of the exact ones.
        for (const int column : {5, 6, 7, 8, 9, 11}) {
            SCOPED_TRACE(column);
            core::DecimalSum shown;
            for (int r = 0; r < rows.size(); ++r)
                shown.add(*core::Decimal::parse(grid->plainText(r, column).toStdString()));
            // The totals cell holds the sum as a number cell holds its text.
            EXPECT_EQ(grid->value(totals, column).toDouble(), figure(shown.valueOr(dec("0"))).toDouble());
        }
        EXPECT_TRUE(grid->text(totals, 10).isEmpty());
    }
}

TEST_P(ScripwiseNetPosWindowTest, ReportShowsTheViewerAndLeavesTheGrid) {
    trade({"C1", "FUTSTKACC", "", "", "11", "10", "100"});
    trade({"C2", "OPTSTKACC", "CE", "1000", "11", "-5", "20"});
    price(kToday, "FUTSTKACC", "", "", "101");
    auto w = window();
    w->showPositions();
    ASSERT_EQ(w->positionGrid->grid()->rowCount(), 11);
    // The first cell belongs to C1. The report below is narrowed to C2, so a grid refilled by
    // mistake would show in this cell as well as in the row count.
    const QString firstClient = w->positionGrid->grid()->text(0, 0);

    QString caption;
    int rows = 0;
    QString firstCell;
    core::report::RowKind lastKind = core::report::RowKind::Data;
    // The figures are taken inside the handler, while the viewer exists. The connection must be
    // made before the report is asked for.
    QObject::connect(w.get(), &positions::ScripwiseNetPositionWindow::viewerOpened, w.get(),
                     [&](ui::ReportViewer* viewer) {
                         caption = viewer->windowTitle();
                         const core::report::ReportSource& shown = viewer->rows();
                         // Counts data rows alone, so the closing total row does not hide a wrong
                         // number of positions.
                         for (qsizetype r = 0; r < shown.rowCount(); ++r)
                             rows += shown.kind(r) == core::report::RowKind::Data ? 1 : 0;
                         QStringList cells;
                         shown.cells(0, cells);
                         firstCell = cells.value(0);
                         lastKind = shown.kind(shown.rowCount() - 1);
                         // The picture is written on one backend, so the other run does not
                         // overwrite the same path.
                         if (backend() == db::Backend::Sqlite) {
                             viewer->resize(1000, 700);
                             viewer->grab().save("/tmp/scrip-viewer.png");
                         }
                         // The timer fires once the event loop runs with the viewer open, and
                         // closes it with no user present. The checks after the call need the
                         // viewer to have been dismissed.
                         QTimer::singleShot(0, viewer, &QDialog::reject);
                     });
    w->reportCheck->setChecked(true);
    w->clientBox->setText("C2");
    w->showPositions();
    EXPECT_EQ(caption, "Scripwise Net Position");
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(firstCell, "C2 - Second");
    EXPECT_EQ(lastKind, core::report::RowKind::Total);
    EXPECT_EQ(w->positionGrid->grid()->rowCount(), 11) << "the grid is left as it was";
    EXPECT_EQ(w->positionGrid->grid()->text(0, 0), firstClient);
    EXPECT_TRUE(messages.messages.empty());
    if (backend() == db::Backend::Sqlite) {
        w->reportCheck->setChecked(false);
        w->clientBox->clear();
        w->resize(1100, 520);
        w->show();
        w->grab().save("/tmp/scrip-window.png");
    }
}

// A successful read first fills the grid to 11 rows, so the return to 10 empty rows shows that the
// failure cleared the old positions. Dropping the price table breaks the query itself, while the
// trades remain in place.
TEST_P(ScripwiseNetPosWindowTest, FailingQueryGivesOneErrorAndAnEmptyGrid) {
    trade({"C1", "FUTSTKACC", "", "", "11", "10", "100"});
    auto w = window();
    w->showPositions();
    ASSERT_EQ(w->positionGrid->grid()->rowCount(), 11);
    db().exec(QStringLiteral("drop table sysadm.fodailyprice"));
    w->showPositions();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, "Error");
    EXPECT_EQ(w->positionGrid->grid()->rowCount(), 10);
    EXPECT_TRUE(w->positionGrid->grid()->text(0, 0).isEmpty());
}

// Parameterised tests run only when their suite is instantiated, so a new database fixture in this
// namespace needs a line of its own here.
BRENIT_DATABASE_TEST_SUITE(ScripwiseNetPositionTest);
BRENIT_DATABASE_TEST_SUITE(ScripwiseNetPosWindowTest);

}  // namespace
