#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <memory>
#include <tuple>

#include "core/globals.h"
#include "core/schema/backofficetables.h"
#include "core/ui/lookupdialog.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/restore.h"

namespace {

using Binds = db::Binds;

class LookupWindowTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::partyMasterTable(), schema::foinstrumentsTable(), schema::contractsTable(),
                   schema::querytableTable(), schema::cocontractsTable(), schema::branchTable()});
        for (const auto& [code, name] : {std::pair{"C1", "abc"}, {"C2", "ABD"}, {"C3", "xyz"}, {"C4", ""}})
            db().exec(QStringLiteral("insert into sysadm.partymst (par_code, par_name, groupcode)"
                                     " values (:c, :n, 'GRP')"),
                      {{QStringLiteral(":c"), QString::fromLatin1(code)},
                       {QStringLiteral(":n"), QString::fromLatin1(name)}});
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
        for (const auto& [name, query] :
             {std::pair{"query1", "SELECT * FROM SYSADM.PARA WHERE COMPANY = 'X'"},
              {"DAILY", "SELECT * FROM SYSADM.PARTYMST"}})
            db().exec(QStringLiteral("insert into sysadm.querytable (name, query) values (:n, :q)"),
                      {{QStringLiteral(":n"), QString::fromLatin1(name)},
                       {QStringLiteral(":q"), QString::fromLatin1(query)}});
        db().exec(
            QStringLiteral(
                "insert into sysadm.cocontracts (instrument_type, symbol, expirydate, comultiplier,"
                " priceunit, delvunit, mktlot) values ('FUTCOM', 'GOLD', :e, 2.5, '10GRMS', 'KGS', 100)"),
            {{QStringLiteral(":e"), QDate(2022, 8, 5)}});
        db().exec(QStringLiteral(
            "insert into sysadm.branchmst (code, name, active) values ('BR1', 'Main Branch', 'Y')"));
    }
    void TearDown() override {
        window.reset();
        DatabaseTest::TearDown();
    }

    template <typename W>
    W* open() {
        auto* made = new W(db());
        window.reset(made);
        made->Form_Load();
        made->show();
        made->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(made));
        return made;
    }

    // The texts of one column of the list, in order.
    QStringList column(int c) const {
        const ui::GridModel& grid = *window->listGrid()->grid();
        QStringList texts;
        for (int r = 0; r < grid.rowCount(); ++r) texts << grid.text(r, c);
        return texts;
    }
    // The same, sorted (where the database's collation decides the order).
    QStringList sortedColumn(int c) const {
        QStringList texts = column(c);
        texts.sort();
        return texts;
    }

    void doubleClick(int row, int column) {
        ui::GridView* grid = window->listGrid();
        const QRect cell = grid->visualRect(grid->grid()->index(row, column));
        ASSERT_TRUE(cell.isValid());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    testsupport::Restore<functions::ClientHelpResults> clientResults{functions::clienthelp};
    testsupport::Restore<functions::SymbolHelpResults> symbolResults{functions::symbolhelp};
    testsupport::Restore<functions::ContHelpValues> contValues{functions::conthelp};
    testsupport::Restore<functions::QueryHelpResults> queryResults{functions::queryhelp};
    testsupport::Restore<functions::InsHelpResults> insResults{functions::inshelp};
    testsupport::Restore<functions::BrHelpResults> brResults{functions::BRHELP};
    testsupport::MessageRecorder messages;
    std::unique_ptr<ui::LookupDialog> window;
};

// The client list searches names in the case typed, on both backends; quotes, % and _ are plain
// characters of the name searched for.
TEST_P(LookupWindowTest, ClientListNarrowsToNamesBeginningWithTheTextAsTyped) {
    auto* w = open<ui::clienthelp>();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Client List"));
    EXPECT_EQ(w->Label1->text(), QStringLiteral("Search"));
    EXPECT_EQ(w->Command1->toolTip(), QStringLiteral("Close"));
    EXPECT_EQ(w->DataGrid1->objectName(), QStringLiteral("DataGrid1"));
    EXPECT_EQ(sortedColumn(2), (QStringList{"C1", "C2", "C3", "C4"})) << "opening lists every client";

    struct Case {
        const char* typed;
        QStringList names;
    };
    const Case cases[] = {
        {"ab", {"abc"}}, {"AB", {"ABD"}},
        {"a", {"abc"}},  {"'", {}},
        {"%", {}},       {"_bc", {}},
        {"zz", {}},      {"", {"ABD", "abc", "xyz"}},  // an emptied box: every client with a name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        w->Text1->clear();
        QTest::keyClicks(w->Text1, QString::fromLatin1(c.typed));
        EXPECT_EQ(w->Text1->text(), QString::fromLatin1(c.typed)) << "typed case is kept";
        EXPECT_EQ(sortedColumn(1), c.names);
        EXPECT_TRUE(w->isVisible()) << "no match leaves the window open";
    }
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

TEST_P(LookupWindowTest, ClientPickSetsBothResultsAndClosingEmptiesOnlyTheCode) {
    auto* w = open<ui::clienthelp>();
    QTest::keyClicks(w->Text1, QStringLiteral("x"));
    ASSERT_EQ(column(1), QStringList{"xyz"});
    doubleClick(0, 3);  // anywhere in the row: the whole row is selected
    EXPECT_EQ(functions::clienthelp.v_client, QStringLiteral("C3"));
    EXPECT_EQ(functions::clienthelp.v_clname, QStringLiteral("xyz"));
    EXPECT_TRUE(w->wasPicked());
    EXPECT_FALSE(w->isVisible()) << "a pick closes the lookup";

    auto* again = open<ui::clienthelp>();
    QTest::keyClick(again->Text1, Qt::Key_Return);
    EXPECT_TRUE(again->isVisible()) << "Enter means nothing in the client search";
    QTest::keyClick(again, Qt::Key_Escape);
    EXPECT_FALSE(again->isVisible());
    EXPECT_EQ(functions::clienthelp.v_client, QString());
    EXPECT_EQ(functions::clienthelp.v_clname, QStringLiteral("xyz"));
}

TEST_P(LookupWindowTest, SymbolTypedWithAQuoteIsPickedWithEnterTwice) {
    auto* w = open<ui::symbolhelp>();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Symbol Help"));
    EXPECT_EQ(w->Label1->text(), QStringLiteral("Symbol"));
    EXPECT_TRUE(w->Command1->toolTip().isEmpty());
    EXPECT_EQ(column(1), (QStringList{"ACC", "NIFTY", "NIFTY", "NIFTYIT"})) << "distinct, no empty symbol";
    QTest::keyClicks(w->Text1, QStringLiteral("nif'ty"));
    EXPECT_EQ(w->Text1->text(), QStringLiteral("NIF'TY"));
    EXPECT_EQ(column(1), (QStringList{"NIFTY", "NIFTY", "NIFTYIT"}));
    QTest::keyClick(w->Text1, Qt::Key_Return);
    ASSERT_TRUE(w->Grid1->hasFocus()) << "Enter moves on to the grid";
    QTest::keyClick(w->Grid1, Qt::Key_Down);
    QTest::keyClick(w->Grid1, Qt::Key_Return);
    EXPECT_EQ(functions::symbolhelp.V_symbol, QStringLiteral("NIFTY"));
    EXPECT_EQ(functions::symbolhelp.v_instype, QStringLiteral("OPTIDX"));
    EXPECT_FALSE(w->isVisible());
}

// Closing without a pick leaves the last pick for a caller that did not empty it.
TEST_P(LookupWindowTest, ClosingWithoutAPickKeepsTheLastPick) {
    functions::symbolhelp = {QStringLiteral("ACC"), QStringLiteral("FUTSTK")};
    functions::conthelp.v_cont = QStringLiteral("FUTSTKACC28JUL2022");
    functions::queryhelp = {QStringLiteral("DAILY"), QStringLiteral("SELECT 1")};
    open<ui::symbolhelp>()->Command1->click();
    open<ui::conthelp>()->Command1->click();
    open<ui::queryhelp>()->close();
    EXPECT_EQ(functions::symbolhelp.V_symbol, QStringLiteral("ACC"));
    EXPECT_EQ(functions::symbolhelp.v_instype, QStringLiteral("FUTSTK"));
    EXPECT_EQ(functions::conthelp.v_cont, QStringLiteral("FUTSTKACC28JUL2022"));
    EXPECT_EQ(functions::queryhelp.v_name, QStringLiteral("DAILY"));
    EXPECT_EQ(functions::queryhelp.v_query, QStringLiteral("SELECT 1"));
}

TEST_P(LookupWindowTest, ContractsOfTheSymbolFromTheDateOfTheType) {
    struct Case {
        const char* type;
        QDate from;
        const char* typed;
        QStringList contracts;
    };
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        functions::conthelp.V_INS_TYPE = QString::fromLatin1(c.type);
        functions::conthelp.v_expdate = c.from;
        auto* w = open<ui::conthelp>();
        QTest::keyClicks(w->Text1, QString::fromLatin1(c.typed));
        QStringList shown = column(0);
        shown.sort();
        EXPECT_EQ(shown, c.contracts);
    }
    auto* w = static_cast<ui::conthelp*>(window.get());
    functions::conthelp.v_cont.clear();
    w->DataGrid1->setFocus();
    QTest::keyClick(w->DataGrid1, Qt::Key_Return);
    EXPECT_EQ(functions::conthelp.v_cont, QStringLiteral("FUTSTKACC28JUL2022"));
}

TEST_P(LookupWindowTest, SavedQueryNamedInLowerCaseIsListedButNotFoundByTyping) {
    auto* w = open<ui::queryhelp>();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Query Help"));
    EXPECT_EQ(w->Label1->text(), QStringLiteral("Query Name"));
    EXPECT_EQ(column(0), (QStringList{"DAILY", "query1"}));
    QTest::keyClicks(w->Text1, QStringLiteral("q"));
    EXPECT_EQ(column(0), QStringList());
    w->Text1->clear();
    QTest::keyClicks(w->Text1, QStringLiteral("d"));
    EXPECT_EQ(column(0), QStringList{"DAILY"});
    w->Text1->clear();
    doubleClick(1, 0);
    EXPECT_EQ(functions::queryhelp.v_name, QStringLiteral("query1"));
    EXPECT_EQ(functions::queryhelp.v_query, QStringLiteral("SELECT * FROM SYSADM.PARA WHERE COMPANY = 'X'"));
}

TEST_P(LookupWindowTest, UnopenedLookupsListAndPick) {
    auto* ins = open<ui::inshelp>();
    EXPECT_EQ(ins->windowTitle(), QStringLiteral("Instrument Help"));
    EXPECT_EQ(ins->Label1->text(), QStringLiteral("Search On Symbol"));
    const ui::GridModel& grid = *ins->DataGrid1->grid();
    ASSERT_EQ(grid.rowCount(), 1);
    QStringList row;
    for (int c = 0; c < grid.columnCount(); ++c) row << grid.text(0, c);
    EXPECT_EQ(row, (QStringList{"", "FUTCOM", "GOLD", "05-08-2022", "2.5000", "10GRMS", "KGS", "100"}));
    doubleClick(0, 1);
    EXPECT_EQ(functions::inshelp.V_symbol, QStringLiteral("GOLD"));
    EXPECT_EQ(functions::inshelp.v_expdate, QStringLiteral("05-08-2022"));

    auto* br = open<ui::BRHELP>();
    EXPECT_EQ(br->windowTitle(), QStringLiteral("Branch List"));
    QTest::keyClicks(br->Text1, QStringLiteral("br"));
    EXPECT_EQ(column(1), QStringList{"BR1"});
    doubleClick(0, 2);
    EXPECT_EQ(functions::BRHELP.v_brcode, QStringLiteral("BR1"));
}

TEST_P(LookupWindowTest, ShownModallyItReturnsWhetherARowWasPicked) {
    bool seen = false;
    auto pickFirst = [&seen] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* lookup = qobject_cast<ui::clienthelp*>(top);
            if (lookup == nullptr || !lookup->isVisible()) continue;
            seen = lookup->isModal();
            const ui::GridModel& grid = *lookup->DataGrid1->grid();
            for (int r = 0; r < grid.rowCount(); ++r)
                if (grid.text(r, 2) == QLatin1String("C2")) lookup->pickRow(r);
        }
    };
    QTimer::singleShot(0, pickFirst);
    EXPECT_TRUE(ui::showLookup<ui::clienthelp>(db()));
    EXPECT_TRUE(seen) << "shown modally";
    EXPECT_EQ(functions::clienthelp.v_client, QStringLiteral("C2"));

    QTimer::singleShot(0, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* lookup = qobject_cast<ui::clienthelp*>(top); lookup != nullptr && lookup->isVisible())
                lookup->Command1->click();
    });
    EXPECT_FALSE(ui::showLookup<ui::clienthelp>(db()));
    EXPECT_EQ(functions::clienthelp.v_client, QString());
}

TEST_P(LookupWindowTest, Screenshot) {
    auto* w = open<ui::clienthelp>();
    const QImage shot = w->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(
        QDir::temp().filePath(QStringLiteral("lookups-clienthelp-%1.png").arg(db::backendName(backend())))));
}

BRENIT_DATABASE_TEST_SUITE(LookupWindowTest);

}  // namespace
