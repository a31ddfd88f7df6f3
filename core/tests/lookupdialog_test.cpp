/*
 * Drives the lookup windows the way a user does, by typing, clicking and pressing keys, against
 * database tables filled with a handful of rows, and checks what the list shows and which row is
 * handed over. The fixture inserts the rows; open() builds a dialog, loads it, shows it and waits
 * for it to become active; the tests then read the grid through column() and the result through
 * picked(). These helpers look at the one dialog the fixture currently holds, so opening another
 * replaces it and leaves pointers to the earlier one dangling. The modal test goes through
 * ui::showLookup instead and gets its row as a return value.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QImage>
#include <QTest>
#include <memory>
#include <optional>
#include <tuple>

#include "core/schema/backofficetables.h"
#include "core/ui/lookupdialog.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/whenshown.h"

namespace {

using Binds = db::Binds;

class LookupWindowTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::partyMasterTable(), schema::foinstrumentsTable(), schema::contractsTable(),
                   schema::querytableTable(), schema::cocontractsTable(), schema::branchTable()});
        // Only the first element names std::pair; the list's element type is deduced from it and
        // the other braces convert to it. "abc" and "ABD" share their first two letters but for
        // case, so a search that ignored case would return both. C4 has an empty name: it is
        // listed on opening but not after the search box has been emptied.
        for (const auto& [code, name] : {std::pair{"C1", "abc"}, {"C2", "ABD"}, {"C3", "xyz"}, {"C4", ""}})
            db().exec(QStringLiteral("insert into sysadm.partymst (par_code, par_name, groupcode)"
                                     " values (:c, :n, 'GRP')"),
                      {{QStringLiteral(":c"), QString::fromLatin1(code)},
                       {QStringLiteral(":n"), QString::fromLatin1(name)}});
        // The repeated FUTIDX/NIFTY row must collapse into one, while OPTIDX/NIFTY stays because
        // its type differs, and the OPTSTK row drops out for its empty symbol. The six rows
        // inserted here therefore list as four.
        for (const auto& [type, symbol] : {std::pair{"OPTIDX", "NIFTY"},
                                           {"FUTIDX", "NIFTY"},
                                           {"FUTIDX", "NIFTY"},
                                           {"FUTIDX", "NIFTYIT"},
                                           {"FUTSTK", "ACC"},
                                           {"OPTSTK", ""}})
            db().exec(QStringLiteral(
                          "insert into sysadm.FOINSTRUMENTS (instrument_type, instrument) values (:t, :s)"),
                      {{QStringLiteral(":t"), QString::fromLatin1(type)},
                       {QStringLiteral(":s"), QString::fromLatin1(symbol)}});
        // Two expiries, so that a from-date between them separates the contracts: 1 July 2022
        // keeps the 28 July ones and drops the 30 June one.
        const QDate july(2022, 7, 28);
        const QDate june(2022, 6, 30);
        for (const auto& [type, name, expiry] : {std::tuple{"FUTIDX", "FUTIDXNIFTY28JUL2022", july},
                                                 {"FUTIDX", "FUTIDXNIFTYIT28JUL2022", july},
                                                 {"OPTIDX", "OPTIDXNIFTY28JUL2022", july},
                                                 {"FUTIDX", "FUTIDXNIFTY30JUN2022", june},
                                                 {"FUTSTK", "FUTSTKACC28JUL2022", july}})
            db().exec(QStringLiteral("insert into sysadm.CONTRACTS (instrument_type, contname, expirydate)"
                                     " values (:t, :n, :e)"),
                      {{QStringLiteral(":t"), QString::fromLatin1(type)},
                       {QStringLiteral(":n"), QString::fromLatin1(name)},
                       {QStringLiteral(":e"), expiry}});
        // One name is in lower case and one in upper case, which the search by typing tells apart.
        // The query text contains quotes of its own; bound as a parameter, it needs no escaping.
        for (const auto& [name, query] :
             {std::pair{"query1", "SELECT * FROM SYSADM.PARA WHERE COMPANY = 'X'"},
              {"DAILY", "SELECT * FROM SYSADM.PARTYMST"}})
            db().exec(QStringLiteral("insert into sysadm.querytable (name, query) values (:n, :q)"),
                      {{QStringLiteral(":n"), QString::fromLatin1(name)},
                       {QStringLiteral(":q"), QString::fromLatin1(query)}});
        // The multiplier and the date are stored as a number and a date, so the instrument test
        // can check how the list formats them.
        db().exec(
            QStringLiteral(
                "insert into sysadm.cocontracts (instrument_type, symbol, expirydate, comultiplier,"
                " priceunit, delvunit, mktlot) values ('FUTCOM', 'GOLD', :e, 2.5, '10GRMS', 'KGS', 100)"),
            {{QStringLiteral(":e"), QDate(2022, 8, 5)}});
        db().exec(QStringLiteral(
            "insert into sysadm.branchmst (code, name, active) values ('BR1', 'Main Branch', 'Y')"));
    }
    // The dialog was built on db(), so it is destroyed before the base class takes down what it
    // set up.
    void TearDown() override {
        window.reset();
        DatabaseTest::TearDown();
    }

    // Shows a lookup and keeps it in window, which owns it; the returned pointer is valid until
    // the next open() or TearDown(). The checks are EXPECT because ASSERT cannot be used in a
    // function that returns a value. Waiting for activation matters to the tests that check focus,
    // since a widget has focus only in an active window.
    ui::LookupDialog* open(core::LookupDefinition lookup) {
        auto* made = new ui::LookupDialog(db(), std::move(lookup));
        window.reset(made);
        EXPECT_TRUE(made->load());
        made->show();
        made->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(made));
        return made;
    }

    // The texts of one column of the list, in order.
    QStringList column(int c) const {
        // Reads the model afresh on each call, so a test calls it again after typing to see the
        // narrowed list.
        const ui::GridModel& grid = *window->listGrid()->grid();
        QStringList texts;
        for (int r = 0; r < grid.rowCount(); ++r) texts << grid.text(r, c);
        return texts;
    }
    // The same, sorted (where the database's collation decides the order).
    QStringList sortedColumn(int c) const {
        // QStringList sorts by character code by default, upper case before lower: "ABD" comes
        // before "abc". Expected lists have to be written in that order.
        QStringList texts = column(c);
        texts.sort();
        return texts;
    }

    // A column of the row the open lookup hands over; "(none)" while it has none.
    template <typename Column>
    QString picked(Column column) const {
        // Returning a text for the empty case lets a comparison fail with a readable message
        // instead of dereferencing an empty optional.
        const std::optional<core::PickedRow>& row = window->picked();
        return row ? row->text(column) : QStringLiteral("(none)");
    }

    // The cell's rectangle is in viewport coordinates, so the events go to the viewport and not to
    // the grid itself. An index outside the model gives an invalid rectangle. The ASSERT then
    // leaves only this helper, and the calling test carries on to its next line.
    void doubleClick(int row, int column) {
        ui::GridView* grid = window->listGrid();
        const QRect cell = grid->visualRect(grid->grid()->index(row, column));
        ASSERT_TRUE(cell.isValid());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    testsupport::MessageRecorder messages;
    // Still holds the dialog after it has been closed, which is what lets tests ask a hidden
    // window for its picked row.
    std::unique_ptr<ui::LookupDialog> window;
};

// The client list searches names in the case typed, on both backends; quotes, % and _ are plain
// characters of the name searched for.
TEST_P(LookupWindowTest, ClientListNarrowsToNamesBeginningWithTheTextAsTyped) {
    auto* w = open(core::clientLookup());
    EXPECT_EQ(w->objectName(), QStringLiteral("clienthelp"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Client List"));
    EXPECT_EQ(w->searchLabel->text(), QStringLiteral("Search"));
    EXPECT_EQ(w->closeButton->toolTip(), QStringLiteral("Close"));
    EXPECT_EQ(w->listGrid()->objectName(), QStringLiteral("DataGrid1"));
    EXPECT_EQ(sortedColumn(2), (QStringList{"C1", "C2", "C3", "C4"})) << "opening lists every client";

    struct Case {
        const char* typed;
        QStringList names;
    };
    // "ab" and "AB" each find one name, and "a" leaves out "ABD". As wildcards, "%" would match
    // any name and "_bc" would match "abc"; both must find nothing. The empty case has to follow
    // one that typed something, because clearing an already empty box changes no text. Its result
    // lacks the nameless C4 that the opening list included.
    const Case cases[] = {
        {"ab", {"abc"}}, {"AB", {"ABD"}},
        {"a", {"abc"}},  {"'", {}},
        {"%", {}},       {"_bc", {}},
        {"zz", {}},      {"", {"ABD", "abc", "xyz"}},  // an emptied box: every client with a name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        w->searchBox->clear();
        QTest::keyClicks(w->searchBox, QString::fromLatin1(c.typed));
        EXPECT_EQ(w->searchBox->text(), QString::fromLatin1(c.typed)) << "typed case is kept";
        EXPECT_EQ(sortedColumn(1), c.names);
        EXPECT_TRUE(w->isVisible()) << "no match leaves the window open";
    }
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

// The list keeps each value's characters as stored; a NULL and an empty text are empty cells.
TEST_P(LookupWindowTest, ListedValuesKeepTheirCharactersAndNoneIsEmpty) {
    // The name goes beyond Latin-1, so a narrowing conversion on the way in or out would show. One
    // group column is given a literal NULL and the other a default-constructed QString; both must
    // end up as empty cells.
    db().exec(
        QStringLiteral("insert into sysadm.partymst (par_code, par_name, groupclient, groupcode)"
                       " values ('C5', :n, NULL, :g)"),
        {{QStringLiteral(":n"), QStringLiteral(u"Zoë Müller ₹ 株式")}, {QStringLiteral(":g"), QString()}});
    auto* w = open(core::clientLookup());
    // Only the new row's name begins with a capital Z, so it is row 0 whatever order the database
    // returns.
    QTest::keyClicks(w->searchBox, QStringLiteral("Z"));
    const ui::GridModel& grid = *w->listGrid()->grid();
    ASSERT_EQ(grid.rowCount(), 1);
    QStringList row;
    for (int c = 0; c < grid.columnCount(); ++c) row << grid.text(0, c);
    EXPECT_EQ(row, (QStringList{"", QStringLiteral(u"Zoë Müller ₹ 株式"), "C5", "", ""}));
    for (int c : {0, 3, 4}) EXPECT_TRUE(grid.isEmpty(0, c)) << c;
    doubleClick(0, 1);
    EXPECT_EQ(picked(core::ClientLookupColumn::Name), QStringLiteral(u"Zoë Müller ₹ 株式"));
}
TEST_P(LookupWindowTest, ClientPickHandsOverTheRowAndClosingHandsOverNone) {
    auto* w = open(core::clientLookup());
    // Narrowing to a single row first makes row 0 certain to be C3, without relying on the
    // database's sort order.
    QTest::keyClicks(w->searchBox, QStringLiteral("x"));
    ASSERT_EQ(column(1), QStringList{"xyz"});
    doubleClick(0, 3);  // anywhere in the row: the whole row is selected
    EXPECT_EQ(picked(core::ClientLookupColumn::Code), QStringLiteral("C3"));
    EXPECT_EQ(picked(core::ClientLookupColumn::Name), QStringLiteral("xyz"));
    EXPECT_EQ(picked(core::ClientLookupColumn::AccountGroup), QStringLiteral("GRP"));
    EXPECT_FALSE(w->isVisible()) << "a pick closes the lookup";

    // Destroys the first dialog, so w must not be used from here on. The new one starts without a
    // picked row.
    auto* again = open(core::clientLookup());
    // In a dialog, Enter often presses a default button; here it must neither close the window nor
    // pick.
    QTest::keyClick(again->searchBox, Qt::Key_Return);
    EXPECT_TRUE(again->isVisible()) << "Enter means nothing in the client search";
    QTest::keyClick(again, Qt::Key_Escape);
    EXPECT_FALSE(again->isVisible());
    EXPECT_EQ(again->picked(), std::nullopt);
}

TEST_P(LookupWindowTest, SymbolTypedWithAQuoteIsPickedWithEnterTwice) {
    auto* w = open(core::symbolLookup());
    EXPECT_EQ(w->objectName(), QStringLiteral("symbolhelp"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Symbol Help"));
    EXPECT_EQ(w->searchLabel->text(), QStringLiteral("Symbol"));
    EXPECT_TRUE(w->closeButton->toolTip().isEmpty());
    EXPECT_EQ(w->listGrid()->objectName(), QStringLiteral("Grid1"));
    EXPECT_EQ(column(1), (QStringList{"ACC", "NIFTY", "NIFTY", "NIFTYIT"})) << "distinct, no empty symbol";
    // The box turns the text into upper case and keeps the quote, yet the list narrows as if the
    // quote were not there: "nif'ty" shows as "NIF'TY" and still finds the three symbols beginning
    // with NIFTY.
    QTest::keyClicks(w->searchBox, QStringLiteral("nif'ty"));
    EXPECT_EQ(w->searchBox->text(), QStringLiteral("NIF'TY"));
    EXPECT_EQ(column(1), (QStringList{"NIFTY", "NIFTY", "NIFTYIT"}));
    QTest::keyClick(w->searchBox, Qt::Key_Return);
    ASSERT_TRUE(w->listGrid()->hasFocus()) << "Enter moves on to the grid";
    // One step down from the first row reaches the second NIFTY. The symbol alone could not tell
    // the two apart, so the instrument type is checked too: OPTIDX is the second row.
    QTest::keyClick(w->listGrid(), Qt::Key_Down);
    QTest::keyClick(w->listGrid(), Qt::Key_Return);
    EXPECT_EQ(picked(core::SymbolLookupColumn::Symbol), QStringLiteral("NIFTY"));
    EXPECT_EQ(picked(core::SymbolLookupColumn::InstrumentType), QStringLiteral("OPTIDX"));
    EXPECT_FALSE(w->isVisible());
}

// Closing without a pick, with the close button, Esc or the window's own close, hands over no row.
TEST_P(LookupWindowTest, ClosingWithoutAPickHandsOverNoRow) {
    // Three ways of closing are tried on three different lookups. The fixture still owns the
    // dialog after each, so it can be questioned once hidden.
    open(core::symbolLookup())->closeButton->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->picked(), std::nullopt);
    QTest::keyClick(open(core::contractLookup(QString(), QDate())), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->picked(), std::nullopt);
    open(core::savedQueryLookup())->close();
    EXPECT_EQ(window->picked(), std::nullopt);
}

TEST_P(LookupWindowTest, ContractsOfTheSymbolFromTheDateOfTheType) {
    struct Case {
        const char* type;
        QDate from;
        const char* typed;
        QStringList contracts;
    };
    // With type FUTIDX from 1 July, the June future and the option drop out; an empty type lets
    // the option back in. From 1 June both NIFTY expiries qualify, and the typed text runs on into
    // the date part of the name: "NIFTY2" leaves 28JUL, "NIFTY3" leaves 30JUN. 29 July is one day
    // past the last expiry, so nothing is listed. A null date does not hold back the ACC contract.
    const Case cases[] = {
        {"FUTIDX", QDate(2022, 7, 1), "nifty", {"FUTIDXNIFTY28JUL2022", "FUTIDXNIFTYIT28JUL2022"}},
        {"",
         QDate(2022, 7, 1),
         "NIFTY",
         {"FUTIDXNIFTY28JUL2022", "FUTIDXNIFTYIT28JUL2022", "OPTIDXNIFTY28JUL2022"}},
        {"FUTIDX", QDate(2022, 6, 1), "NIFTY2", {"FUTIDXNIFTY28JUL2022"}},
        {"FUTIDX", QDate(2022, 6, 1), "NIFTY3", {"FUTIDXNIFTY30JUN2022"}},
        {"FUTIDX", QDate(2022, 7, 29), "NIFTY", {}},
        {"", QDate(), "ACC", {"FUTSTKACC28JUL2022"}},
    };
    // Type and date are part of the lookup's definition, so a new dialog is opened for each case;
    // only the typed text is entered in the window.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto* w = open(core::contractLookup(QString::fromLatin1(c.type), c.from));
        QTest::keyClicks(w->searchBox, QString::fromLatin1(c.typed));
        QStringList shown = column(0);
        shown.sort();
        EXPECT_EQ(shown, c.contracts);
    }
    // The window is still the one from the last case, whose list holds a single contract. Enter
    // can therefore only pick the ACC future, so a case added at the end would change what is
    // checked here.
    EXPECT_EQ(window->objectName(), QStringLiteral("conthelp"));
    window->listGrid()->setFocus();
    QTest::keyClick(window->listGrid(), Qt::Key_Return);
    EXPECT_EQ(picked(core::ContractLookupColumn::Contract), QStringLiteral("FUTSTKACC28JUL2022"));
}

TEST_P(LookupWindowTest, SavedQueryNamedInLowerCaseIsListedButNotFoundByTyping) {
    auto* w = open(core::savedQueryLookup());
    EXPECT_EQ(w->objectName(), QStringLiteral("queryhelp"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Query Help"));
    EXPECT_EQ(w->searchLabel->text(), QStringLiteral("Query Name"));
    EXPECT_EQ(column(0), (QStringList{"DAILY", "query1"}));
    // "q" misses "query1" while "d" finds "DAILY": the typed letter is matched as a capital
    // against the name as stored. A name in lower case can be reached only from the unfiltered
    // list.
    QTest::keyClicks(w->searchBox, QStringLiteral("q"));
    EXPECT_EQ(column(0), QStringList());
    w->searchBox->clear();
    QTest::keyClicks(w->searchBox, QStringLiteral("d"));
    EXPECT_EQ(column(0), QStringList{"DAILY"});
    // Emptying the box brings both names back, which puts "query1" at row 1 for the double-click.
    w->searchBox->clear();
    doubleClick(1, 0);
    EXPECT_EQ(picked(core::SavedQueryLookupColumn::Name), QStringLiteral("query1"));
    EXPECT_EQ(picked(core::SavedQueryLookupColumn::Query),
              QStringLiteral("SELECT * FROM SYSADM.PARA WHERE COMPANY = 'X'"));
}

TEST_P(LookupWindowTest, UnopenedLookupsListAndPick) {
    auto* ins = open(core::instrumentLookup());
    EXPECT_EQ(ins->objectName(), QStringLiteral("inshelp"));
    EXPECT_EQ(ins->windowTitle(), QStringLiteral("Instrument Help"));
    EXPECT_EQ(ins->searchLabel->text(), QStringLiteral("Search On Symbol"));
    const ui::GridModel& grid = *ins->listGrid()->grid();
    ASSERT_EQ(grid.rowCount(), 1);
    QStringList row;
    for (int c = 0; c < grid.columnCount(); ++c) row << grid.text(0, c);
    // The stored 2.5 is listed with four decimals and 5 August 2022 as day-month-year. The pick
    // below hands over the same formatted text, not a date value.
    EXPECT_EQ(row, (QStringList{"", "FUTCOM", "GOLD", "05-08-2022", "2.5000", "10GRMS", "KGS", "100"}));
    doubleClick(0, 1);
    EXPECT_EQ(picked(core::InstrumentLookupColumn::Symbol), QStringLiteral("GOLD"));
    EXPECT_EQ(picked(core::InstrumentLookupColumn::Expiry), QStringLiteral("05-08-2022"));

    // Replaces the instrument dialog, so ins and the grid reference taken from it are no longer
    // valid below.
    auto* br = open(core::branchLookup());
    EXPECT_EQ(br->objectName(), QStringLiteral("BRHELP"));
    EXPECT_EQ(br->windowTitle(), QStringLiteral("Branch List"));
    QTest::keyClicks(br->searchBox, QStringLiteral("br"));
    EXPECT_EQ(column(1), QStringList{"BR1"});
    doubleClick(0, 2);
    EXPECT_EQ(picked(core::BranchLookupColumn::Code), QStringLiteral("BR1"));
}

// Enter in the grid picks the highlighted row in every lookup, as a double-click does.
TEST_P(LookupWindowTest, EnterInTheGridPicksTheHighlightedRow) {
    // The definition is stored by value and copied into open(), which then moves its own copy into
    // the dialog. The name only labels failures.
    struct Case {
        const char* name;
        core::LookupDefinition lookup;
        int column;  // of the list, compared between the highlighted row and the pick
    };
    const Case cases[] = {
        {"clienthelp", core::clientLookup(), int(core::ClientLookupColumn::Code)},
        {"symbolhelp", core::symbolLookup(), int(core::SymbolLookupColumn::Symbol)},
        {"conthelp", core::contractLookup(QString(), QDate()), int(core::ContractLookupColumn::Contract)},
        {"queryhelp", core::savedQueryLookup(), int(core::SavedQueryLookupColumn::Name)},
        {"inshelp", core::instrumentLookup(), int(core::InstrumentLookupColumn::Symbol)},
        {"BRHELP", core::branchLookup(), int(core::BranchLookupColumn::Code)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* w = open(c.lookup);
        ui::GridView* grid = w->listGrid();
        // The last row is used so that, in a list of several rows, a pick that always took the
        // first would be noticed. An empty list would give -1, which the next line stops on.
        const int last = grid->grid()->rowCount() - 1;
        ASSERT_GE(last, 0);
        grid->setFocus();
        grid->setCurrentIndex(grid->grid()->index(last, 0));
        // Read before Enter is pressed, so the pick is compared with what was highlighted at that
        // moment.
        const QString highlighted = grid->grid()->text(last, c.column);
        QTest::keyClick(grid, Qt::Key_Return);
        ASSERT_TRUE(w->picked().has_value());
        EXPECT_EQ(w->picked()->values.value(c.column), highlighted);
        EXPECT_FALSE(w->isVisible());
    }
}

// The symbols come from a table only the back office fills: empty, the lookup says so.
TEST_P(LookupWindowTest, AnEmptyInstrumentTableIsNamed) {
    auto* filled = open(core::symbolLookup());
    EXPECT_FALSE(filled->emptySourceLabel->isVisible());
    // The rows are removed between two opens because a dialog reads its list when it is loaded;
    // the second dialog is the one that finds the table empty. isVisible() is true only within a
    // shown window, which open() provides.
    db().exec(QStringLiteral("delete from sysadm.FOINSTRUMENTS"));
    auto* empty = open(core::symbolLookup());
    EXPECT_TRUE(empty->emptySourceLabel->isVisible());
    EXPECT_EQ(
        empty->emptySourceLabel->text(),
        QStringLiteral("SYSADM.FOINSTRUMENTS is empty: the back office fills it with the traded symbols."));
    db().exec(QStringLiteral("delete from sysadm.branchmst"));
    EXPECT_FALSE(open(core::branchLookup())->emptySourceLabel->isVisible())
        << "a table the desk keeps itself is simply an empty list";
    EXPECT_TRUE(messages.messages.empty());
}

TEST_P(LookupWindowTest, ShownModallyItReturnsThePickedRowOrNone) {
    bool seen = false;
    std::optional<core::PickedRow> client;
    {
        // showLookup does not return until the dialog is closed, so the action has to be set up
        // beforehand. The block ends this helper's life before the second one is created, so the
        // two do not both act on the later dialog.
        const testsupport::WhenShown<ui::LookupDialog> pick([&seen](ui::LookupDialog* lookup) {
            seen = lookup->isModal() && lookup->objectName() == QLatin1String("clienthelp");
            const ui::GridModel& grid = *lookup->listGrid()->grid();
            // Looks the row up by its code in column 2, because the database decides the order of
            // the rows.
            for (int r = 0; r < grid.rowCount(); ++r)
                if (grid.text(r, 2) == QLatin1String("C2")) lookup->pickRow(r);
        });
        client = ui::showLookup(db(), core::clientLookup());
    }
    EXPECT_TRUE(seen) << "shown modally";
    ASSERT_TRUE(client.has_value());
    EXPECT_EQ(client->values, (QStringList{"", "ABD", "C2", "", "GRP"}));
    EXPECT_EQ(client->text(core::ClientLookupColumn::Code), QStringLiteral("C2"));
    EXPECT_EQ(client->text(core::ClientLookupColumn::Name), QStringLiteral("ABD"));

    // Kept alive until the end of the test, since acted() is asked after the dialog has closed.
    const testsupport::WhenShown<ui::LookupDialog> close(
        [](ui::LookupDialog* lookup) { lookup->closeButton->click(); });
    EXPECT_EQ(ui::showLookup(db(), core::clientLookup()), std::nullopt);
    EXPECT_TRUE(close.acted());
}

TEST_P(LookupWindowTest, Screenshot) {
    auto* w = open(core::clientLookup());
    const QImage shot = w->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The backend's name is part of the file name, so a run on one backend does not overwrite the
    // picture from another.
    EXPECT_TRUE(shot.save(
        QDir::temp().filePath(QStringLiteral("lookups-clienthelp-%1.png").arg(db::backendName(backend())))));
}

// TEST_P bodies run only for the parameters a suite is instantiated with, so the tests above
// depend on this line.
BRENIT_DATABASE_TEST_SUITE(LookupWindowTest);

}  // namespace
