/*
 * Checks the client master from three sides: the test of a client record before it is saved, the
 * window that loads, saves, deletes and lists rows of SYSADM.PARTYMST, and the copying of mobile
 * numbers from a second database. The window tests put rows straight into the table, call
 * prepare() first, then fill the boxes and call the window's methods. The results are read from
 * the boxes, the recorded messages and the table itself. The recorder gathers messages until it is
 * cleared.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "core/db/query.h"
#include "core/schema/backofficetables.h"
#include "core/schema/schemaupgrade.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "sms/clientstore.h"
#include "sms/ui/clientmasterwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/rows.h"

namespace {

using sms::ClientMasterWindow;
using sms::ClientRecord;

// checkClient gives back the first problem only, testing code, name, branch and then limit. The
// first rows fill one more field each time, so each reaches the next test in that order.
TEST(CheckClient, StopsAtTheFirstMissingFieldThenAtALimitThatIsNoNumber) {
    struct Case {
        const char* name;
        ClientRecord client;
        const char* problem;
    };
    auto record = [](const char* code, const char* name, const char* branch, const char* limit) {
        ClientRecord c;
        c.code = QString::fromLatin1(code);
        c.name = QString::fromLatin1(name);
        c.branch = QString::fromLatin1(branch);
        c.limit = QString::fromLatin1(limit);
        return c;
    };
    // Only an empty text is missing: a single blank passes as a name and as a branch. The limit
    // may be left empty, but a filled one must read as a number, so "2500.5" passes and "ten" does
    // not.
    const Case cases[] = {
        {"AllMissing", record("", "", "", ""), "Code is Missing"},
        {"NoName", record("C1", "", "", ""), "Client Name is Missing"},
        {"NoBranch", record("C1", "N", "", ""), "Branch is Missing"},
        {"BlanksPass", record("C1", " ", " ", ""), ""},
        {"LimitText", record("C1", "N", "B", "ten"), "Limit must be a number"},
        {"LimitNumber", record("C1", "N", "B", "2500.5"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<sms::ClientProblem> problem = sms::checkClient(c.client);
        // An accepted client becomes an empty text here, which is what an empty problem in the
        // table stands for.
        EXPECT_EQ(problem ? problem->text : QString(), QString::fromLatin1(c.problem));
    }
}

// Gives each test prepared tables and a recorder that catches the window's messages and answers
// its questions.
class ClientMasterTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override { schema::PrepareDatabase(db()); }
    // Inserts past the window and its store. PHNOS is filled because the window does not write it:
    // after a save, '022-1' must still stand in the row. An empty branch or group makes a client
    // for the "without" filters.
    void client(const QString& code, const QString& name, const char* branch = "BR",
                const char* group = "G") {
        db().exec(
            QStringLiteral("INSERT INTO SYSADM.PARTYMST (PAR_CODE, PAR_NAME, BRANCHIND, GROUPCLIENT, PHNOS)"
                           " VALUES (:c, :n, :b, :g, '022-1')"),
            {{QStringLiteral(":c"), code},
             {QStringLiteral(":n"), name},
             {QStringLiteral(":b"), QString::fromLatin1(branch)},
             {QStringLiteral(":g"), QString::fromLatin1(group)}});
    }
    // The grid can have more rows than clients (12 for a single match), so rows without a code are
    // skipped.
    QStringList listedCodes(ClientMasterWindow& w) {
        QStringList codes;
        for (int r = 0; r < w.clientGrid->grid()->rowCount(); ++r)
            if (!w.clientGrid->grid()->text(r, 0).isEmpty()) codes << w.clientGrid->grid()->text(r, 0);
        return codes;
    }
    testsupport::MessageRecorder messages;
};

TEST_P(ClientMasterTest, SaveUpdatesOnlyItsNineColumnsAndTheListFollows) {
    ClientMasterWindow w(db());
    w.prepare();
    EXPECT_EQ(w.clientGrid->grid()->rowCount(), 12);
    // Added after prepare() has filled the list, so the load by code has to find the client in the
    // table.
    client(QStringLiteral("C1"), QStringLiteral("Old Name"));

    w.saveClient();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Code is Missing")});
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));

    w.codeBox->setText(QStringLiteral("c1"));
    w.loadTypedClient();
    EXPECT_EQ(w.codeBox->text(), QStringLiteral("C1"));
    EXPECT_EQ(w.nameBox->text(), QStringLiteral("Old Name"));
    EXPECT_EQ(w.limitBox->text(), QStringLiteral("0")) << "no limit loads as 0";
    EXPECT_EQ(w.smsList->currentText(), QStringLiteral("N"));
    w.nameBox->setText(QStringLiteral("O'Neil & Sons"));
    w.mobileBox->setText(QStringLiteral("919876543210"));
    controls::choose(w.smsList, QStringLiteral("Y"));
    w.limitBox->setText(QStringLiteral("ten"));
    messages.clear();
    w.saveClient();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Limit must be a number")});
    // The refused save left the boxes alone: name, mobile number and SMS choice are not set again
    // before the save that succeeds. An empty limit is accepted and stored as no value, the '-' in
    // the row below.
    w.limitBox->setText(QString());
    w.foActiveCheck->setChecked(true);
    messages.clear();
    w.saveClient();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Client Master Updated Successfully")});
    EXPECT_TRUE(w.codeBox->text().isEmpty());
    EXPECT_EQ(w.limitBox->text(), QStringLiteral("0"));
    EXPECT_EQ(w.smsList->currentText(), QStringLiteral("Y")) << "the SMS choice survives a save";
    EXPECT_EQ(
        testsupport::rows(db(), QStringLiteral("SELECT PAR_CODE, PAR_NAME, MOBILENOS, SMS_ENABLE, CLLIMIT,"
                                               " FO_ACTIVE, PHNOS FROM SYSADM.PARTYMST")),
        QStringList{QStringLiteral("C1|O'Neil & Sons|919876543210|Y|-|Y|022-1")});

    // A new code typed over the loaded client keeps its fields and adds a client.
    w.codeBox->setText(QStringLiteral("C1"));
    w.loadTypedClient();
    w.codeBox->setText(QStringLiteral("C2"));
    w.loadTypedClient();
    EXPECT_EQ(w.nameBox->text(), QStringLiteral("O'Neil & Sons"));
    w.limitBox->setText(QStringLiteral("2500.5"));
    w.saveClient();
    // C1 keeps its own row, so the new code did not rename it. C2 shows '-' for PHNOS because the
    // fields carried over in the boxes do not include the phone numbers.
    EXPECT_EQ(testsupport::rows(db(), QStringLiteral("SELECT PAR_CODE, CLLIMIT, PHNOS FROM SYSADM.PARTYMST"
                                                     " ORDER BY PAR_CODE")),
              (QStringList{QStringLiteral("C1|-|022-1"), QStringLiteral("C2|2500.5|-")}));
    EXPECT_EQ(listedCodes(w), (QStringList{QStringLiteral("C1"), QStringLiteral("C2")}));

    // Delete asks; No keeps the client.
    w.codeBox->setText(QStringLiteral("C2"));
    messages.clear();
    // One answer is given, for the first question. The second delete finds none left and still
    // goes through, with C2 still in the code box.
    messages.answers = {msg::Answer::No};
    w.deleteClient();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Are you sure to Remove this Code")});
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Confirm"));
    w.deleteClient();
    EXPECT_EQ(messages.texts().last(), QStringLiteral("Client Detail Removed Successfully"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM SYSADM.PARTYMST")).toInt(), 1);
}

TEST_P(ClientMasterTest, ListSearchesByPrefixBlindToCaseWithFiltersAndAHundredAtMost) {
    // Z000 to Z119 and the three clients below make 123, more than the list will show.
    for (int i = 0; i < 120; ++i)
        client(QStringLiteral("Z%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Zed"));
    // These codes tell a plain prefix from a LIKE pattern. If "ab_" went in as a pattern, its _
    // would match any character and find ABX1 beside AB_1; "a%" would find all three codes that
    // start with A.
    client(QStringLiteral("AB_1"), QStringLiteral("Anil"));
    client(QStringLiteral("ABX1"), QStringLiteral("Bina"), "");
    client(QStringLiteral("A%B"), QStringLiteral("anand"), "BR", "");
    ClientMasterWindow w(db());
    w.prepare();
    EXPECT_EQ(w.clientGrid->grid()->rowCount(), 101);
    struct Case {
        const char* name;
        const char* search;
        bool byName;
        QRadioButton* ClientMasterWindow::*filter;
        QStringList codes;
    };
    const Case cases[] = {
        {"CodePrefixAnyCase",
         "ab",
         false,
         &ClientMasterWindow::allOption,
         {QStringLiteral("ABX1"), QStringLiteral("AB_1")}},
        {"UnderscoreIsPlain", "ab_", false, &ClientMasterWindow::allOption, {QStringLiteral("AB_1")}},
        {"PercentIsPlain", "a%", false, &ClientMasterWindow::allOption, {QStringLiteral("A%B")}},
        {"NamePrefix",
         "AN",
         true,
         &ClientMasterWindow::allOption,
         {QStringLiteral("A%B"), QStringLiteral("AB_1")}},
        {"WithoutBranch", "A", false, &ClientMasterWindow::withoutBranchOption, {QStringLiteral("ABX1")}},
        {"WithoutGroup", "", false, &ClientMasterWindow::withoutGroupOption, {QStringLiteral("A%B")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (w.*c.filter)->setChecked(true);
        w.byNameOption->setChecked(c.byName);
        w.byCodeOption->setChecked(!c.byName);
        w.searchBox->setText(QString::fromLatin1(c.search));
        w.showClientList();
        QStringList codes = listedCodes(w);
        // Databases sort signs such as % and _ differently against letters, so only the set of
        // codes is compared, not its order.
        codes.sort();
        QStringList expected = c.codes;
        expected.sort();
        EXPECT_EQ(codes, expected);
        EXPECT_EQ(w.clientGrid->grid()->rowCount(), 12);
    }
    // A click on a listed row loads its client; an empty row loads nothing.
    w.loadListedClient(0);
    EXPECT_EQ(w.codeBox->text(), QStringLiteral("A%B"));
    EXPECT_EQ(w.nameBox->text(), QStringLiteral("anand"));
    // Row 5 is one of the 12 rows but holds no client, so the boxes keep the one loaded before.
    w.loadListedClient(5);
    EXPECT_EQ(w.codeBox->text(), QStringLiteral("A%B"));

    const QString shots = qEnvironmentVariable("BRENIT_SCREENSHOT_DIR");
    // The picture needs a folder named by the variable, and only the SQLite run takes it, so runs
    // on other databases do not write the same file.
    if (!shots.isEmpty() && isSqlite()) {
        w.allOption->setChecked(true);
        w.searchBox->setText(QStringLiteral("A"));
        w.resize(820, 640);
        w.show();
        QApplication::processEvents();
        w.grab().save(QDir(shots).filePath(QStringLiteral("client-master.png")));
    }
}

// On a 1366 x 768 screen the list stands beside the fields as tall as the window: many clients in
// view and every column whole.
TEST_P(ClientMasterTest, TheListUsesALaptopScreen) {
    for (int i = 0; i < 60; ++i)
        client(QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Name"));
    ClientMasterWindow w(db());
    w.prepare();
    const QSize room(1350, 720);  // the screen less a taskbar and the window's frame
    // A window cannot be made smaller than its layout's minimum, so with a larger minimum the
    // resize below would not give the size under test.
    EXPECT_LE(w.minimumSizeHint().height(), room.height());
    EXPECT_LE(w.minimumSizeHint().width(), room.width());
    w.resize(room);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();  // the layouts settle
    const ui::GridView& list = *w.clientGrid;
    // Whole-number division counts full rows only, with row 0 standing for the height of them all:
    // a view 649 high with rows of 26 would count 24 and fail.
    EXPECT_GE(list.viewport()->height() / list.rowHeight(0), 25) << "clients in view";
    int columns = 0;
    for (int c = 0; c < list.grid()->columnCount(); ++c) columns += list.columnWidth(c);
    EXPECT_LE(columns, list.viewport()->width()) << "no column cut at the right";
    EXPECT_EQ(w.codeBox->visibleRegion().boundingRect(), w.codeBox->rect()) << "the fields stay in view";
    EXPECT_EQ(w.searchBox->visibleRegion().boundingRect(), w.searchBox->rect());
}

// A NUL pasted into the search box is refused by the box: it never reaches the search's statement
// (on PostgreSQL the driver would fail on it), and the list stays as the text in the box has it.
TEST_P(ClientMasterTest, ANulPastedIntoTheSearchNeverReachesTheList) {
    client(QStringLiteral("AB1"), QStringLiteral("Anil"));
    client(QStringLiteral("ZZ1"), QStringLiteral("Zed"));
    ClientMasterWindow w(db());
    w.prepare();
    w.searchBox->setText(QStringLiteral("A"));
    // insert() acts like a paste at the cursor, and the box takes it whole or not at all: the B is
    // refused along with the NUL, so the text does not become "AB".
    w.searchBox->insert(QStringLiteral("B") + QChar(0));
    EXPECT_EQ(w.searchBox->text(), QStringLiteral("A"));
    EXPECT_EQ(listedCodes(w), QStringList{QStringLiteral("AB1")});
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join('|').toStdString();
}

TEST_P(ClientMasterTest, MobileNumbersComeFromTheLinkedDatabaseAndAnUnknownProfileIsSaid) {
    client(QStringLiteral("C1"), QStringLiteral("One"));
    client(QStringLiteral("C2"), QStringLiteral("Two"));
    db().exec(QStringLiteral("UPDATE SYSADM.PARTYMST SET MOBILENOS = '9800000002' WHERE PAR_CODE = 'C2'"));
    // Declared before the linked database and so destroyed after it: the database is closed before
    // its folder is removed.
    QTemporaryDir folder;
    db::ConnectionSettings other;
    other.backend = db::Backend::Sqlite;
    other.dataDir = folder.path();
    const std::unique_ptr<db::Database> linked = db::Database::open(other);
    testsupport::createTables(*linked, {schema::partyMasterTable()});
    linked->exec(
        QStringLiteral("INSERT INTO SYSADM.PARTYMST (PAR_CODE, MOBILENOS) VALUES ('C1', '9811111111'),"
                       " ('C9', '9899999999')"));
    // Clients are matched by code and only C1 is in both databases. C9 adds no client, and C2
    // keeps its number although the linked database has none for it.
    EXPECT_EQ(sms::ClientStore(db()).copyMobiles(*linked), 1);
    EXPECT_EQ(testsupport::rows(db(), QStringLiteral("SELECT PAR_CODE, MOBILENOS FROM SYSADM.PARTYMST"
                                                     " ORDER BY PAR_CODE")),
              (QStringList{QStringLiteral("C1|9811111111"), QStringLiteral("C2|9800000002")}));

    ClientMasterWindow w(db());
    w.prepare();
    w.linkBox->setText(QStringLiteral("NO SUCH LINK'; DROP TABLE X"));
    w.copyMobileNumbers();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.contains(QStringLiteral("NO SUCH LINK")));
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT MOBILENOS FROM SYSADM.PARTYMST WHERE PAR_CODE = 'C1'")).toString(),
        QStringLiteral("9811111111"));
}

// TEST_P bodies run only for a suite that is instantiated; CheckClient above is a plain TEST and
// needs no such line.
BRENIT_DATABASE_TEST_SUITE(ClientMasterTest);

}  // namespace
