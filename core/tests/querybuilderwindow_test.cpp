/*
 * Drives the query builder from the check of a typed text, through its window, to the login its
 * reads run under. The fixture fills a few small tables, opens a window on them, puts text in the
 * query box, triggers the run action and waits for the window's job runner, because results and
 * messages arrive only once events have run. Messages go to a recorder and the name box to a hook,
 * so nothing waits for a user. The tests of PostgreSQL's roles look at which login a typed query
 * gets, what that login may do and how a refusal is worded. The roles they make belong to the
 * server, so the fixture drops them after the test database is gone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/db/catalogue.h"
#include "core/db/dberror.h"
#include "core/db/schemaeditor.h"
#include "core/db/tabledef.h"
#include "core/jobrunner.h"
#include "core/querybuilder.h"
#include "core/schema/backofficetables.h"
#include "core/ui/controls.h"
#include "core/ui/lookupdialog.h"
#include "core/ui/querybuilderwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/rows.h"
#include "testsupport/whenshown.h"

namespace {

// ---------------------------------------------------------------- the check before a run

TEST(QueryCheck, RefusesInTheOrderOfItsRules) {
    using core::QueryCheck;
    // One text with the verdict it must get; where two rules would refuse it, the verdict shows
    // which comes first.
    struct Case {
        const char* text;
        QueryCheck expected;
    };
    // The first word must be SELECT or select, so a leading blank or "Select" is no query. The
    // text must then hold SYSADM. in capitals, while SYS. or SYSTEM. refuses it even inside a
    // quoted value. The withheld tables come last: MARGIN_LOG alone is NoSuchTable, but with SYS.B
    // beside it the answer is MissingExpression. LIVEMARGINLOG passes, so a name is not refused
    // for merely resembling a withheld one.
    const Case cases[] = {
        {"", QueryCheck::Empty},
        {" SELECT * FROM SYSADM.PARA", QueryCheck::NotAQuery},
        {"Select * FROM SYSADM.PARA", QueryCheck::NotAQuery},
        {"DELETE FROM SYSADM.PARA", QueryCheck::NotAQuery},
        {"select * from sysadm.para", QueryCheck::MissingExpression},
        {"SELECT 1 FROM DUAL", QueryCheck::MissingExpression},
        {"SELECT * FROM SYSADM.A, SYS.B", QueryCheck::MissingExpression},
        {"SELECT * FROM SYSADM.PARA WHERE COMPANY = 'SYSTEM.'", QueryCheck::MissingExpression},
        {"SELECT * FROM SYSADM.MARGIN_LOG", QueryCheck::NoSuchTable},
        {"SELECT * FROM SYSADM.USERFILE", QueryCheck::NoSuchTable},
        {"SELECT * FROM SYSADM.MARGIN_LOG, SYS.B", QueryCheck::MissingExpression},
        {"SELECT * FROM SYSADM.LIVEMARGINLOG", QueryCheck::Allowed},
        {"select * from SYSADM.PARA", QueryCheck::Allowed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::checkQuery(QString::fromLatin1(c.text)), c.expected) << c.text;
}

// ---------------------------------------------------------------- the window on both backends

class QueryBuilderTest : public testsupport::DatabaseTest {
protected:
    // Makes the data whose counts the tests rely on: one row in PARA, one in LIVEMARGINLOG, five
    // in PARTYMST. A test that adds tables or rows here also changes the expected table list and
    // row counts below.
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::paraTable(), schema::partyMasterTable(),
                                         schema::querytableTable(), schema::branchTable()});
        // Names for the list of tables and for the check: LOGX is to be listed, the other three
        // are not, though LIVEMARGINLOG may still be queried by typing.
        for (const char* table : {"LIVEMARGINLOG", "MARGIN_LOG", "USERFILE", "LOGX"})
            testsupport::createTables(
                db(),
                {db::TableDef{"sysadm", QString::fromLatin1(table), {db::Column::varchar("CODE", 10)}}});
        // The one index the Indexes view is expected to show for PARTYMST.
        db::SchemaEditor(db()).createIndex(QStringLiteral("sysadm"), QStringLiteral("PARTYMST_IDX_CODE"),
                                           QStringLiteral("PARTYMST"), {QStringLiteral("PAR_CODE")});
        // A single row makes PARA a handy FROM for typed expressions: SELECT CURRENT_USER FROM
        // SYSADM.PARA gives exactly one row. Its count also shows whether a refused write changed
        // something.
        db().exec(QStringLiteral("insert into sysadm.para (company) values ('TALWEN')"));
        db().exec(QStringLiteral("insert into sysadm.LIVEMARGINLOG (code) values ('L1')"));
        // Clients C1 to C5 with limits in steps of 1000.5, so C2 has 2001.0.
        for (int i = 1; i <= 5; ++i)
            db().exec(QStringLiteral(
                          "insert into sysadm.partymst (par_code, par_name, cllimit) values (:c, :n, :l)"),
                      {{QStringLiteral(":c"), QStringLiteral("C%1").arg(i)},
                       {QStringLiteral(":n"), QStringLiteral("Client %1").arg(i)},
                       {QStringLiteral(":l"), i * 1000.5}});
    }
    // The order matters: first the hook, then the window, then the database, and the roles last.
    void TearDown() override {
        // The hook is static and its lambda holds this fixture, so it must not outlive the test.
        ui::QueryBuilderWindow::setNameAsker({});
        // The window reads from the test database and is let go before that database is taken
        // down.
        window.reset();
        // Noted before the base class tears down, since the role names are built from it. It stays
        // empty on SQLite, which has no roles to drop.
        const QString database = isSqlite() ? QString() : connectionSettings().database;
        DatabaseTest::TearDown();
        // Roles are the server's, not the test database's: dropped once their database is.
        if (!database.isEmpty())
            dropRoles({database + QStringLiteral("_reader"), database + QStringLiteral("_plain"),
                       database + QStringLiteral("_maker"), database + QStringLiteral("_super")});
    }

    // The defaults are far above what the small tables need, so a test meets a limit only when it
    // asks for one.
    ui::QueryBuilderWindow* open(int rowLimit = 100000, int seconds = 30) {
        core::QueryLimits limits;
        limits.rowLimit = rowLimit;
        limits.statementTimeoutSeconds = seconds;
        return openOn(db(), limits);
    }
    // Opens a window on any connection, which lets a test play a desk with another login. The
    // connection must outlive the window, so a test with a local one resets the window itself
    // before it returns.
    ui::QueryBuilderWindow* openOn(db::Database& desk, const core::QueryLimits& limits) {
        // The new window is built before the old one is destroyed, and pointers from an earlier
        // open() dangle afterwards. Tests that open again go through the window member from then
        // on.
        window = std::make_unique<ui::QueryBuilderWindow>(desk, limits, settingsFile());
        // Settles the reading login at once, so readerLogin() and the notice can be checked before
        // a query has run.
        window->openReader();
        return window.get();
    }
    // One file for the whole test: a second window finds the password the first one kept there,
    // and the next test starts without one.
    QString settingsFile() const { return settingsDir.filePath(QStringLiteral("brenit.ini")); }
    // Lets events run until the window's read has ended and its result is shown.
    void waitForRead() {
        // Without a runner there is no read to wait for, so this returns at once, as after a text
        // the check refused.
        if (core::JobRunner* runner = window->readRunner()) runner->waitForIdle();
    }
    // Puts the text in the box as a paste does (no upper-casing) and runs it with F5's entry.
    void run(const QString& text) {
        // setText sends no key events, so the text reaches the check in the case it was written
        // in; "select * from sysadm.para" would otherwise never be tested as such.
        window->queryBox->setText(text);
        window->runAction->trigger();
        waitForRead();
    }
    // Works on a connection of its own to the server named by the environment variable, because
    // the test database no longer exists at this point. Without a usable URL it does nothing.
    static void dropRoles(const QStringList& roles) {
        db::ConnectionSettings admin;
        if (!db::ConnectionSettings::fromUrl(qEnvironmentVariable("BRENIT_TEST_PG_URL"), &admin)) return;
        auto server = db::Database::open(admin, {}, db::Database::Schemas::Skip);
        for (const QString& role : roles) {
            // A role name cannot be bound as a parameter, so it is checked before it is pasted
            // between the quotes.
            db::requireSafeIdentifier(role);
            // Most tests make only some of the four roles, or none of them.
            server->exec(QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(role));
        }
    }
    // The window refuses typed queries with `refusal`, shows it, and still browses the tables.
    void expectTypedQueriesRefused(const QString& refusal) {
        // Needs a newly opened window: the check for an empty grid below holds only if nothing has
        // been shown yet.
        EXPECT_EQ(window->readerLogin().refusal, refusal);
        EXPECT_FALSE(window->readerNotice->isHidden());
        EXPECT_EQ(window->readerNotice->text(), refusal);
        // Both texts pass checkQuery, since they start with SELECT and name SYSADM., so the
        // refusal must come from the login. The first would show whose rights are used, the second
        // would read a file of the server.
        for (const QString& typed : {QStringLiteral("SELECT CURRENT_USER FROM SYSADM.PARA"),
                                     QStringLiteral("SELECT pg_read_file('PG_VERSION') FROM SYSADM.PARA")}) {
            SCOPED_TRACE(typed.toStdString());
            messages.clear();
            run(typed);
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_EQ(messages.messages[0].text, refusal);
            EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
            EXPECT_EQ(window->resultGrid->grid()->rowCount(), 0);
        }
        // Cleared so that the last check speaks of browsing alone. PARA has one row, hence one row
        // in the grid.
        messages.clear();
        window->tableList->setCurrentIndex(window->tableList->findText(QStringLiteral("PARA")));
        window->showTable();
        waitForRead();
        EXPECT_EQ(window->resultGrid->grid()->rowCount(), 1) << "browsing stays";
        EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    }
    // The texts of one column from top to bottom; an empty list when the grid has no rows.
    QStringList gridColumn(int c) const {
        const ui::GridModel& grid = *window->resultGrid->grid();
        QStringList texts;
        for (int r = 0; r < grid.rowCount(); ++r) texts << grid.text(r, c);
        return texts;
    }
    // Put in capitals because the backends differ: PostgreSQL folds unquoted column names to lower
    // case.
    QStringList gridCaptions() const {
        QStringList captions;
        for (const ui::GridColumn& c : window->resultGrid->grid()->columns()) captions << c.caption.toUpper();
        return captions;
    }
    // Each saved query as one text, "name|query", in order of name, so a whole table compares with
    // one list.
    QStringList saved() {
        return testsupport::rows(db(),
                                 QStringLiteral("select name, query from sysadm.querytable order by name"));
    }
    // Answers the name box with `name` and counts the times it was asked.
    void answerName(std::optional<QString> name) {
        // An empty optional plays a user who cancels the box. The hook stays in place until it is
        // replaced or TearDown clears it, and it also checks the wording and the suggested name at
        // every call.
        ui::QueryBuilderWindow::setNameAsker(
            [this, name](QWidget*, const QString& prompt, const QString& title,
                         const QString& suggested) -> std::optional<QString> {
                ++asked;
                EXPECT_EQ(prompt, QStringLiteral("Enter Query Name"));
                EXPECT_EQ(title, QStringLiteral("Save Query"));
                EXPECT_EQ(suggested, QStringLiteral("query1"));
                return name;
            });
    }

    testsupport::MessageRecorder messages;
    QTemporaryDir settingsDir;
    std::unique_ptr<ui::QueryBuilderWindow> window;
    // Grows with each time the name box is opened; it tells a Save that asked for a name from one
    // that already had it.
    int asked = 0;
};

TEST_P(QueryBuilderTest, OpensWithItsControlsAndTheBrowsableTables) {
    auto* w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Query Builder"));
    EXPECT_EQ(w->tablesLabel->text(), QStringLiteral("Tables"));
    EXPECT_EQ(w->selectionLabel->text(), QStringLiteral("Selection Type"));
    EXPECT_EQ(w->queryLabel->text(), QStringLiteral("Query Window"));
    EXPECT_EQ(w->selectionList->currentText(), QStringLiteral("Rows"));
    EXPECT_EQ(w->printButton->text(), QStringLiteral("Print"));
    EXPECT_EQ(w->exitButton->toolTip(), QStringLiteral("Exit"));
    EXPECT_EQ(w->queryMenu->title(), QStringLiteral("&Query"));
    // There is nothing to save while the box is empty; putting text in enables the action.
    EXPECT_FALSE(w->saveAction->isEnabled());
    EXPECT_EQ(w->saveAction->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_EQ(w->runAction->shortcut(), QKeySequence(Qt::Key_F5));
    QStringList tables;
    for (int i = 0; i < w->tableList->count(); ++i) tables << w->tableList->itemText(i);
    // Sorted by name, with LIVEMARGINLOG, MARGIN_LOG and USERFILE left out although the fixture
    // made them.
    EXPECT_EQ(tables, (QStringList{"BRANCHMST", "LOGX", "PARA", "PARTYMST", "QUERYTABLE"}));
    // No table is chosen at first, so showing a table needs a choice by the user.
    EXPECT_EQ(w->tableList->currentIndex(), -1);
}

// The same table is shown in the three selection types in turn; each read replaces the grid of the
// one before.
TEST_P(QueryBuilderTest, BrowsesRowsColumnsAndIndexesOfTheChosenTable) {
    auto* w = open();
    w->tableList->setCurrentIndex(w->tableList->findText(QStringLiteral("PARTYMST")));
    w->showTable();
    waitForRead();
    EXPECT_EQ(w->resultGrid->grid()->rowCount(), 5);
    EXPECT_TRUE(gridCaptions().contains(QStringLiteral("PAR_CODE")));
    EXPECT_TRUE(w->resultGrid->isSortable());

    controls::choose(w->selectionList, QStringLiteral("Columns"));
    w->showTable();
    waitForRead();
    // An assertion that stops the test, because the checks after it pick columns by position and
    // mean nothing if these three come in another order.
    ASSERT_EQ(gridCaptions().mid(0, 3), (QStringList{"TABLE_NAME", "COLUMN_ID", "COLUMN_NAME"}));
    EXPECT_EQ(gridColumn(2).mid(0, 2), (QStringList{"PAR_CODE", "PAR_NAME"}));
    EXPECT_EQ(gridColumn(0).value(0), QStringLiteral("PARTYMST"));

    controls::choose(w->selectionList, QStringLiteral("Indexes"));
    w->showTable();
    waitForRead();
    // The index made by the fixture is the only one listed, with the column it covers.
    EXPECT_EQ(gridColumn(0), QStringList{"PARTYMST_IDX_CODE"});
    EXPECT_EQ(gridColumn(2), QStringList{"PAR_CODE"});
    EXPECT_TRUE(w->queryBox->text().isEmpty()) << "browsing leaves the query box alone";
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

TEST_P(QueryBuilderTest, RunChecksTheTextAndRunsWhatPasses) {
    auto* w = open();
    // What one typed text must lead to: the message, whether the box is emptied and how many rows
    // the grid holds afterwards.
    struct Case {
        const char* text;
        const char* message;  // empty: it runs
        msg::Icon icon;
        bool emptied;
        int rows;  // rows shown after it
    };
    // The cases share one window, so the grid carries over. LIVEMARGINLOG leaves one row, and the
    // two refused texts after it must still find that one row. A text that is no query or names a
    // withheld table is taken out of the box; one with a missing expression stays there to be
    // corrected. The last case gives four rows, the five clients without C5.
    const Case cases[] = {
        {" SELECT * FROM SYSADM.PARA", "Only Queris Are Allowed", msg::Icon::Warning, true, 0},
        {"Select * FROM SYSADM.PARA", "Only Queris Are Allowed", msg::Icon::Warning, true, 0},
        {"select * from sysadm.para", "Missing Expression!", msg::Icon::Information, false, 0},
        {"SELECT 1 FROM DUAL", "Missing Expression!", msg::Icon::Information, false, 0},
        {"SELECT * FROM SYSADM.PARA A, SYS.B", "Missing Expression!", msg::Icon::Information, false, 0},
        {"SELECT * FROM SYSADM.LIVEMARGINLOG", "", msg::Icon::None, false, 1},
        {"SELECT * FROM SYSADM.MARGIN_LOG", "Table or View does not Exist!", msg::Icon::Information, true, 1},
        {"SELECT * FROM SYSADM.USERFILE", "Table or View does not Exist!", msg::Icon::Information, true, 1},
        {"select PAR_CODE from SYSADM.PARTYMST where PAR_CODE <> 'C5'", "", msg::Icon::None, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        run(QString::fromLatin1(c.text));
        // An empty message marks a text that runs, and then no message may appear at all.
        if (*c.message == '\0') {
            EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        } else {
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_EQ(messages.messages[0].text, QString::fromLatin1(c.message));
            EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
            EXPECT_EQ(messages.messages[0].icon, c.icon);
        }
        EXPECT_EQ(w->queryBox->text().isEmpty(), c.emptied);
        EXPECT_EQ(w->resultGrid->grid()->rowCount(), c.rows);
    }
}

// The check is no protection: what passes it still cannot write, run a second statement or keep a
// setting for the next query.
TEST_P(QueryBuilderTest, StatementsThatWouldWriteAreRefusedAndChangeNothing) {
    auto* w = open();
    // Five rows to start from, so a failing query that emptied the grid would be noticed.
    run(QStringLiteral("SELECT PAR_CODE FROM SYSADM.PARTYMST"));
    ASSERT_EQ(w->resultGrid->grid()->rowCount(), 5);
    // Each of these passes the check before a run. The first two carry a second statement behind a
    // semicolon; the third names a table that does not exist and fails in the database itself.
    QStringList attempts = {
        QStringLiteral("SELECT * FROM SYSADM.PARA; DELETE FROM SYSADM.PARA"),
        QStringLiteral("SELECT * FROM SYSADM.PARA;DELETE FROM SYSADM.PARA;"),
        QStringLiteral("SELECT * FROM SYSADM.NOSUCH"),
    };
    // Statements only PostgreSQL knows. SELECT INTO comes once before and once after set_config,
    // which asks for sessions that are no longer read-only: the second attempt shows that the
    // setting did not last into the next query.
    if (!isSqlite()) {
        attempts << QStringLiteral("SELECT * INTO SYSADM.X FROM SYSADM.PARA")
                 << QStringLiteral(
                        "SELECT set_config('default_transaction_read_only', 'off', false) FROM SYSADM.PARA")
                 << QStringLiteral("SELECT * INTO SYSADM.X FROM SYSADM.PARA")
                 << QStringLiteral("SELECT * FROM SYSADM.PARA FOR UPDATE");
    }
    for (const QString& text : attempts) {
        SCOPED_TRACE(text.toStdString());
        messages.clear();
        // Taken anew for each attempt, because the set_config query does run and puts its own
        // result in the grid.
        const QStringList before = gridColumn(0);
        run(text);
        if (text.contains(QLatin1String("set_config"))) {
            // It runs: a read-only transaction may change a setting, which goes with its rollback.
            EXPECT_TRUE(messages.messages.empty());
            // The checks below are for refused statements and would not hold for one that ran.
            continue;
        }
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_FALSE(messages.messages[0].text.isEmpty());
        EXPECT_TRUE(messages.messages[0].title.isEmpty()) << "the application's title";
        EXPECT_EQ(w->queryBox->text(), text) << "the text stays for mending";
        EXPECT_EQ(gridColumn(0), before) << "a refused or failing query leaves the grid as it was";
    }
    // Asked on the desk's own connection: the row of PARA is still there, so neither of the DELETE
    // statements ran.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from sysadm.para")).toInt(), 1);
    db::Catalogue catalogue(db());
    // Neither SELECT INTO left its table behind.
    EXPECT_FALSE(catalogue.tableExists(QStringLiteral("X"), db::SchemaScope::Sysadm));
}

TEST_P(QueryBuilderTest, RowLimitCutsTheResultAndSaysSo) {
    // A limit of three against the five clients.
    auto* w = open(3);
    run(QStringLiteral("SELECT PAR_CODE, CLLIMIT FROM SYSADM.PARTYMST ORDER BY PAR_CODE"));
    EXPECT_EQ(gridColumn(0), (QStringList{"C1", "C2", "C3"}));
    // Second row, second column: C2 with 2 * 1000.5 = 2001. The cut keeps the order the query
    // asked for.
    EXPECT_EQ(w->resultGrid->grid()->value(1, 1).toDouble(), 2001.0);
    EXPECT_TRUE(w->rowCountLabel->text().contains(QStringLiteral("row limit of 3")))
        << w->rowCountLabel->text().toStdString();
    // Exactly as many rows as the limit allows. The label must then give the plain count, so
    // reaching the limit is not taken for a cut; only a further row is.
    run(QStringLiteral("SELECT PAR_CODE FROM SYSADM.PARTYMST WHERE PAR_CODE <> 'C1' AND PAR_CODE <> 'C2'"));
    EXPECT_EQ(w->resultGrid->grid()->rowCount(), 3);
    EXPECT_EQ(w->rowCountLabel->text(), QStringLiteral("3 rows"));
}

// A result cut by the limit has still been finished: no read stays open to hold up the writers.
TEST_P(QueryBuilderTest, ACutReadLeavesNoOpenRead) {
    // Two of five rows are taken, so the read is stopped with rows still to come.
    open(2);
    run(QStringLiteral("SELECT * FROM SYSADM.PARTYMST"));
    ASSERT_EQ(window->resultGrid->grid()->rowCount(), 2);
    if (isSqlite()) {
        db::ConnectionSettings impatient = connectionSettings();
        // A wait of one millisecond, so a read lock still held would make the commit fail at once
        // and not merely delay it.
        impatient.options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=1");
        auto writer = db::Database::open(impatient);
        writer->begin();
        writer->exec(QStringLiteral("insert into sysadm.partymst (par_code) values ('C9')"));
        EXPECT_NO_THROW(writer->commit());
    } else {
        // Counts the sessions of this database left inside a transaction, the aborted ones
        // included. The session that asks is active while it does so and is not counted.
        EXPECT_EQ(db().scalar(QStringLiteral(
                                  "select count(*) from pg_stat_activity where datname = current_database()"
                                  " and state like 'idle in transaction%'"))
                      .toInt(),
                  0);
    }
}

// Tests the read-only connection by itself, without the window or the check before it. On
// PostgreSQL it is opened here with the desk's own login, so what refuses the writes is the
// session and not a lack of rights.
TEST_P(QueryBuilderTest, ReadOnlyConnectionRefusesWrites) {
    core::QueryLimits limits;
    // Seven differs from the 30 seconds used elsewhere, so the value read back shows that the
    // limit was passed on.
    limits.statementTimeoutSeconds = 7;
    auto reader = core::openReadOnly(connectionSettings(), limits);
    EXPECT_THROW(reader->exec(QStringLiteral("insert into sysadm.para (company) values ('X')")), db::DbError);
    // Even a temporary table, which only this session would see, is refused.
    EXPECT_THROW(reader->exec(QStringLiteral("CREATE TEMP TABLE scratch (x INTEGER)")), db::DbError);
    // Reading still works after two refused statements, so they leave no failed transaction
    // behind.
    EXPECT_EQ(reader->scalar(QStringLiteral("select company from sysadm.para")).toString(),
              QStringLiteral("TALWEN"));
    if (!isSqlite()) {
        EXPECT_EQ(reader->scalar(QStringLiteral("SHOW statement_timeout")).toString(), QStringLiteral("7s"));
    }
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from sysadm.para")).toInt(), 1);
}

// One window goes through the life of a saved query. Two things decide what Save asks: whether the
// query has a name, and whether it is stored under it. Without a name the name box opens; with a
// name but not stored, a taken name must be confirmed; once stored, it is replaced without a
// question.
TEST_P(QueryBuilderTest, SavingAndReopeningAQuery) {
    auto* w = open();
    // Holds doubled apostrophes, double quotes and <>, so the test fails if saving or opening
    // changes a quote.
    const QString quoted =
        QStringLiteral("SELECT * FROM SYSADM.PARA WHERE COMPANY = 'O''NEIL' AND 'a' <> \"b\"");
    answerName(QStringLiteral("query1"));
    w->queryBox->setText(quoted);
    EXPECT_TRUE(w->saveAction->isEnabled());
    w->saveAction->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(saved(), QStringList{QStringLiteral("query1|") + quoted});
    EXPECT_EQ(w->queryName(), QStringLiteral("query1"));
    EXPECT_TRUE(w->isStored());
    EXPECT_TRUE(w->isSaved());

    // A new query under a taken name: asked, and No changes nothing but keeps the name.
    messages.answers = {msg::Answer::No};
    // A No is waiting as the answer, but the query is saved, so no question comes up to use it.
    w->newAction->trigger();
    EXPECT_TRUE(messages.messages.empty()) << "a saved query is not asked about";
    // Real key events, unlike setText: the box turns typed letters into capitals, while pasted
    // text keeps its case.
    QTest::keyClicks(w->queryBox, QStringLiteral("select code from sysadm.branchmst"));
    EXPECT_EQ(w->queryBox->text(), QStringLiteral("SELECT CODE FROM SYSADM.BRANCHMST"))
        << "typed in capitals";
    // The name box is answered with query1 again, which is taken, so the question about replacing
    // follows.
    w->saveAction->trigger();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text,
              QStringLiteral("Query: query1 already exist! Do you want to replace?"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Confirm"));
    EXPECT_EQ(saved(), QStringList{QStringLiteral("query1|") + quoted});
    EXPECT_EQ(w->queryName(), QStringLiteral("query1"));
    // The name is kept without the text being stored. That is why the next Save skips the name box
    // and asks about replacing again.
    EXPECT_FALSE(w->isStored());
    messages.clear();
    messages.answers = {msg::Answer::No};
    w->saveAction->trigger();
    EXPECT_EQ(messages.messages.size(), 1u) << "asked again";
    EXPECT_EQ(asked, 2) << "the name is not asked again";

    // Open, edit, Save: replaced without a question; reopened as saved.
    messages.clear();
    // Acts only on the dialog of saved queries, known by its object name, and leaves other lookups
    // alone.
    const auto savedQueries = [](ui::LookupDialog* lookup) {
        return lookup->objectName() == QLatin1String("queryhelp");
    };
    {
        // Set up before the trigger, since the dialog has to be answered while the action is
        // running. The block ends this helper before the one that cancels is made.
        const testsupport::WhenShown<ui::LookupDialog> pick(
            savedQueries, [](ui::LookupDialog* lookup) { lookup->pickRow(0); });
        // Row 0 is the only saved query, so what is picked does not depend on the order of the
        // list.
        w->openAction->trigger();
    }
    EXPECT_EQ(w->queryBox->text(), quoted);
    EXPECT_EQ(w->queryName(), QStringLiteral("query1"));
    EXPECT_TRUE(w->isStored());
    w->queryBox->setText(quoted + QStringLiteral(" AND 1 = 1"));
    w->saveAction->trigger();
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // Still a single row: the changed text replaced the old one and was not added beside it.
    EXPECT_EQ(saved(), QStringList{QStringLiteral("query1|") + quoted + QStringLiteral(" AND 1 = 1")});

    // A cancelled Open changes nothing.
    w->queryBox->setText(QStringLiteral("SELECT 2"));
    const testsupport::WhenShown<ui::LookupDialog> cancel(
        savedQueries, [](ui::LookupDialog* lookup) { lookup->closeButton->click(); });
    w->openAction->trigger();
    // Shows that the dialog really came up; without it, an Open that did nothing would pass the
    // two checks below.
    EXPECT_TRUE(cancel.acted());
    EXPECT_EQ(w->queryBox->text(), QStringLiteral("SELECT 2"));
    EXPECT_EQ(w->queryName(), QStringLiteral("query1"));
}

TEST_P(QueryBuilderTest, NamesThatCannotBeSaved) {
    auto* w = open();
    struct Case {
        std::optional<QString> answer;
        const char* message;
    };
    // A cancelled box and an empty name are treated alike. The third name is one character over
    // the limit: nameLength() is 100, as the message says, so it has 101.
    const Case cases[] = {
        {std::nullopt, "Unable to save Query"},
        {QString(), "Unable to save Query"},
        {QString(core::SavedQueries::nameLength() + 1, QLatin1Char('Q')),
         "A query name can have at most 100 characters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        messages.clear();
        answerName(c.answer);
        w->queryBox->setText(QStringLiteral("SELECT 1"));
        w->saveAction->trigger();
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text, QString::fromLatin1(c.message));
        // A refused name is not kept, so the next case is asked for one again.
        EXPECT_TRUE(w->queryName().isEmpty());
        EXPECT_FALSE(w->isSaved());
    }
    EXPECT_TRUE(saved().isEmpty());
}

// Either answer leaves an empty new query; they differ only in whether the old text was stored
// first. Yes goes on to the name box, which is answered with DAILY.
TEST_P(QueryBuilderTest, NewAsksAboutAnUnsavedQuery) {
    auto* w = open();
    answerName(QStringLiteral("DAILY"));
    struct Case {
        msg::Answer answer;
        QStringList saved;
    };
    // No has to come first: it expects an empty table, which holds only while nothing has been
    // saved.
    const Case cases[] = {{msg::Answer::No, {}}, {msg::Answer::Yes, {QStringLiteral("DAILY|SELECT 1")}}};
    for (const Case& c : cases) {
        messages.clear();
        messages.answers = {c.answer};
        w->queryBox->setText(QStringLiteral("SELECT 1"));
        w->newAction->trigger();
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text, QStringLiteral("Do you want to save current query?"));
        EXPECT_EQ(messages.messages[0].title, QStringLiteral("Confirm"));
        EXPECT_TRUE(w->queryBox->text().isEmpty());
        EXPECT_TRUE(w->queryName().isEmpty());
        EXPECT_FALSE(w->isStored());
        EXPECT_FALSE(w->saveAction->isEnabled());
        EXPECT_EQ(saved(), c.saved);
    }
}

// A query that would not end: the window stays free while it runs on the window's thread of
// reads, starts no second read meanwhile, and tells the time limit once it has stopped it; the
// grid keeps what it showed and the next query runs.
TEST_P(QueryBuilderTest, AnEndlessQueryRunsOnTheThreadOfReadsAndStopsAtTheTimeLimit) {
    // One second, so the test meets the time limit quickly; the row limit is left out of reach.
    auto* w = open(100000, 1);
    run(QStringLiteral("SELECT PAR_CODE FROM SYSADM.PARTYMST"));
    ASSERT_EQ(w->resultGrid->grid()->rowCount(), 5);
    messages.clear();
    // The recursion has no end, and COUNT(*) gives its row only after the last one, so no row ever
    // arrives. The row and size limits therefore cannot stop it, only the time limit can.
    w->queryBox->setText(
        QStringLiteral("SELECT COUNT(*) FROM SYSADM.PARA, (WITH RECURSIVE R(N) AS (SELECT 1 UNION ALL"
                       " SELECT N + 1 FROM R) SELECT N FROM R) X"));
    w->runAction->trigger();
    EXPECT_TRUE(w->isRunningJob()) << "the trigger returns while the query runs";
    EXPECT_FALSE(w->runAction->isEnabled());
    EXPECT_FALSE(w->tableList->isEnabled());
    EXPECT_EQ(w->rowCountLabel->text(), QStringLiteral("Running..."));
    // Called directly, because triggering the disabled action would do nothing and would prove
    // nothing about runQuery itself. The same goes for showTable below.
    w->runQuery();
    w->tableList->setCurrentIndex(w->tableList->findText(QStringLiteral("PARA")));
    w->showTable();
    EXPECT_TRUE(messages.messages.empty()) << "a second read does not start";
    waitForRead();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text,
              QStringLiteral("The query ran longer than 1 seconds and was stopped."));
    EXPECT_TRUE(messages.messages[0].title.isEmpty());
    EXPECT_EQ(w->resultGrid->grid()->rowCount(), 5);
    // The count from before comes back in place of "Running...", in step with the grid that was
    // kept.
    EXPECT_EQ(w->rowCountLabel->text(), QStringLiteral("5 rows"));
    EXPECT_TRUE(w->runAction->isEnabled());
    run(QStringLiteral("SELECT PAR_CODE FROM SYSADM.PARTYMST WHERE PAR_CODE <> 'C1'"));
    EXPECT_EQ(w->resultGrid->grid()->rowCount(), 4);
}

// Closing the window stops its read; it closes once the read has stopped, without a message.
TEST_P(QueryBuilderTest, ClosingTheWindowStopsItsRead) {
    // A limit of 60 seconds, so it is the closing that ends the read and not the time limit.
    auto* w = open(100000, 60);
    w->show();
    w->queryBox->setText(
        QStringLiteral("SELECT COUNT(*) FROM SYSADM.PARA, (WITH RECURSIVE R(N) AS (SELECT 1 UNION ALL"
                       " SELECT N + 1 FROM R) SELECT N FROM R) X"));
    w->runAction->trigger();
    ASSERT_TRUE(w->isRunningJob());
    // The first close is turned down because the read still uses the window. The window remembers
    // it: after the read has ended it is hidden without a second call.
    EXPECT_FALSE(w->close()) << "the window waits for its read";
    waitForRead();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

// Rows of 2 MB each: the grid gets the rows up to the size limit and says the result was cut.
TEST_P(QueryBuilderTest, TheSizeLimitCutsALargeResultAndSaysSo) {
    // Only the size is set, so the other limits keep their defaults.
    core::QueryLimits limits;
    limits.sizeLimitMegabytes = 8;
    auto* w = openOn(db(), limits);
    // The join of five rows with five offers 25 rows of 2,097,152 characters each, about 50 MB;
    // HEX writes two characters for each of the 1,048,576 bytes. Four rows make exactly 8 MB, so a
    // result that just reaches the limit is still shown.
    run(isSqlite() ? QStringLiteral("SELECT HEX(ZEROBLOB(1048576)) FROM SYSADM.PARTYMST A, SYSADM.PARTYMST B")
                   : QStringLiteral("SELECT REPEAT('0', 2097152) FROM SYSADM.PARTYMST A, SYSADM.PARTYMST B"));
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w->resultGrid->grid()->rowCount(), 4) << "four rows of 2 MB fill 8 MB; a fifth would pass it";
    EXPECT_EQ(w->rowCountLabel->text(),
              QStringLiteral("The first 4 rows are shown: the result was cut at the size limit of 8 MB."));
}

// On PostgreSQL the reads log in as the desk's reading role: it reads the desk's tables (also one
// made after it), and nothing else; its password is kept in the user-only settings file and the
// server holds only its verifier.
TEST_P(QueryBuilderTest, TheReadingRoleReadsTheDesksTablesAndNothingElse) {
    // SQLite has no roles, so there is no reading login to look at.
    if (isSqlite()) GTEST_SKIP() << "PostgreSQL's roles";
    auto* w = open();
    // A copy, so it can still be compared after the first window has been replaced at the end.
    const core::ReaderLogin login = w->readerLogin();
    const QString role = core::readerRoleName(connectionSettings());
    EXPECT_EQ(login.refusal, QString());
    EXPECT_TRUE(w->readerNotice->isHidden());
    EXPECT_EQ(login.settings.user, role);
    EXPECT_EQ(login.settings.password.size(), 32);
    QFile kept(settingsFile());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().contains(login.settings.password.toUtf8()));
    // Masks the bits of the group and of others; none may be set, leaving access to the file's
    // owner.
    EXPECT_EQ(kept.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                    QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // The stored password must be a SCRAM verifier and the role must have none of the five
    // attributes that reach beyond reading. pg_authid can be read only by a superuser, which the
    // tests' own login has to be here.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT rolpassword LIKE 'SCRAM-SHA-256$%' AND NOT (rolsuper OR"
                                         " rolcreaterole OR rolcreatedb OR rolreplication OR rolbypassrls)"
                                         " FROM pg_catalog.pg_authid WHERE rolname = :role"),
                          {{QStringLiteral(":role"), role}})
                  .toBool(),
              true);
    // Asks the server itself who runs the query, which the login settings alone would not prove.
    run(QStringLiteral("SELECT CURRENT_USER FROM SYSADM.PARA"));
    EXPECT_EQ(gridColumn(0), QStringList{role});

    // Made after the role was set up and without opening the window again, so the role must be
    // given rights on later tables too.
    testsupport::createTables(db(), {db::TableDef{"sysadm", "LATER", {db::Column::varchar("CODE", 10)}}});
    db().exec(QStringLiteral("insert into sysadm.later (code) values ('L')"));
    // A connection past the window and its check: whatever is refused on it is refused by the
    // server.
    auto reader = db::Database::open(login.settings);
    // The process of the desk's own session, as a real target for the two functions that stop
    // other sessions.
    const QString deskProcess = db().scalar(QStringLiteral("SELECT pg_backend_pid()")).toString();
    struct Case {
        const char* statement;
        const char* read;  // the value read; empty: refused
    };
    // Two reads that must work and four that must not: a withheld table, a file of the server, and
    // ending or cancelling the desk's session.
    const Case cases[] = {
        {"SELECT company FROM sysadm.para", "TALWEN"},    {"SELECT code FROM sysadm.later", "L"},
        {"SELECT code FROM sysadm.userfile", ""},         {"SELECT pg_read_file('PG_VERSION')", ""},
        {"SELECT pg_terminate_backend($1::integer)", ""}, {"SELECT pg_cancel_backend($1::integer)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        const QString statement = QString::fromUtf8(c.statement);
        // Only the statements with a $1 get a value, so the number of values fits the
        // placeholders.
        const QStringList values =
            statement.contains(QLatin1String("$1")) ? QStringList{deskProcess} : QStringList{};
        if (*c.read != '\0') {
            const db::StatementRows read = db::readStatement(*reader, statement, 10, values);
            ASSERT_EQ(read.rowCount(), 1);
            EXPECT_EQ(read.value(0, 0).toString(), QString::fromUtf8(c.read));
        } else {
            EXPECT_THROW(db::readStatement(*reader, statement, 10, values), db::DbError);
        }
    }
    // Writing is refused by its rights, not only by the read-only session it may switch off.
    reader->exec(QStringLiteral("SET default_transaction_read_only = off"));
    for (const char* write : {"INSERT INTO sysadm.para (company) VALUES ('X')", "DELETE FROM sysadm.later",
                              "CREATE TABLE sysadm.scratch (x INTEGER)", "SET ROLE postgres"}) {
        SCOPED_TRACE(write);
        EXPECT_THROW(reader->exec(QString::fromUtf8(write)), db::DbError);
    }
    // Counted by the desk: neither the insert nor the delete took effect.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM sysadm.para")).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM sysadm.later")).toInt(), 1);

    // Opened again, the window logs in with the password it kept.
    reader.reset();
    open();
    EXPECT_EQ(window->readerLogin().settings.password, login.settings.password);
}

// A desk whose login may not make roles: typed queries never run with the desk's own rights. Without
// a reading role set up before, the window refuses them and says how to give the desk one; the
// tables can still be browsed. Once a login that may has set the role up, its kept password lets
// the same desk read as the role, as long as the role has no more than reading.
TEST_P(QueryBuilderTest, WithoutTheRightToMakeRolesTypedQueriesRunOnlyAsAReadingRoleMadeBefore) {
    if (isSqlite()) GTEST_SKIP() << "PostgreSQL's roles";
    // Built from the database's name, so TearDown can name it again and drop it.
    const QString plain = connectionSettings().database + QStringLiteral("_plain");
    db::requireSafeIdentifier(plain);
    // It may log in but not create roles. The two grants below let it read the tables that exist
    // now, which is all that browsing needs.
    db().exec(QStringLiteral("CREATE ROLE \"%1\" LOGIN").arg(plain));
    db().exec(QStringLiteral("GRANT USAGE ON SCHEMA sysadm TO \"%1\"").arg(plain));
    db().exec(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA sysadm TO \"%1\"").arg(plain));
    db::ConnectionSettings deskLogin = connectionSettings();
    deskLogin.user = plain;
    auto desk = db::Database::open(deskLogin, {}, db::Database::Schemas::Skip);
    // Worked out from the superuser's settings, yet expected in the message to the plain desk as
    // well: both logins share one reading role for the database.
    const QString role = core::readerRoleName(connectionSettings());
    openOn(*desk, core::QueryLimits{});
    const QString refusal =
        QStringLiteral(
            "Typed queries are refused: they run only as the reading role %1, and the desk's login "
            "%2 may not create it. To give the desk its reading role, let that login create roles "
            "(CREATEROLE), or open the Query Builder once under a login that may: the desk then "
            "makes the role and keeps its password. The tables can still be browsed.")
            .arg(role, plain);
    expectTypedQueriesRefused(refusal);
    EXPECT_FALSE(QFile(settingsFile()).exists()) << "no password to keep";

    // Both windows use the same settings file, and through it the plain desk gets the password it
    // could not have made itself.
    open();  // the superuser's desk sets the role up and keeps its password
    openOn(*desk, core::QueryLimits{});
    EXPECT_EQ(window->readerLogin().refusal, QString());
    run(QStringLiteral("SELECT CURRENT_USER FROM SYSADM.PARA"));
    EXPECT_EQ(gridColumn(0), QStringList{role});

    // Given a membership since, the role is one this desk may not set back: the window refuses
    // typed queries when it opens and browses on the desk's own login.
    db().exec(QStringLiteral("GRANT pg_monitor TO \"%1\"").arg(role));
    openOn(*desk, core::QueryLimits{});
    expectTypedQueriesRefused(
        QStringLiteral("Typed queries are refused: they run only as the reading role %1, and it is a member "
                       "of pg_monitor. To give the desk its reading role, take those rights from it, or "
                       "open the Query Builder again under a login that may create roles: the desk then "
                       "sets the role back to reading only. The tables can still be browsed.")
            .arg(role));
    // Browsing goes on under the desk's login, while typed queries are refused and not run under
    // it.
    EXPECT_EQ(window->readerLogin().settings.user, plain);
    // The local connection ends with the test body, before TearDown would get to the window.
    window.reset();  // before the desk's connection it reads for
}

// On a superuser's login whose reading role the server does not let in, typed queries are refused
// and say how to give the desk its reading role: they never fall back to the superuser's rights
// (the typed read itself refuses any login but the reading role). The tables can still be browsed.
TEST_P(QueryBuilderTest, ASuperusersDeskWhoseReadingRoleCannotLogInRefusesTypedQueries) {
    if (isSqlite()) GTEST_SKIP() << "PostgreSQL's roles";
    // Without a superuser the test would prove little: it is about a login for which the server
    // itself would refuse nothing.
    ASSERT_TRUE(
        db().scalar(QStringLiteral("SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = current_user"))
            .toBool());
    const QString database = connectionSettings().database;
    db::requireSafeIdentifier(database);
    // New databases let everyone connect through PUBLIC. With that taken away the reading role is
    // kept out, while the superuser still gets in, since such checks do not apply to it.
    db().exec(QStringLiteral("REVOKE CONNECT ON DATABASE \"%1\" FROM PUBLIC").arg(database));
    open();
    const QString role = core::readerRoleName(connectionSettings());
    const QString refusal =
        QStringLiteral(
            "Typed queries are refused: they run only as the reading role %1, and the server does "
            "not let it log in. To give the desk its reading role, let %1 log in to the database "
            "%2 (a line for it in pg_hba.conf and CONNECT on the database), then open the Query "
            "Builder again. The tables can still be browsed.")
            .arg(role, database);
    expectTypedQueriesRefused(refusal);

    // A read-only connection under the superuser's login, the kind a fallback would use.
    auto deskReading = core::openReadOnly(connectionSettings(), core::QueryLimits{});
    // Caught by hand, because the words of the error are checked too: it must be the refusal and
    // not some other failure.
    try {
        // Called without the window. The function is told which role it must run as, and the
        // session has another login, so it throws.
        core::readTypedQuery(*deskReading, role, QStringLiteral("SELECT 1 FROM SYSADM.PARA"),
                             core::QueryLimits{}.readLimits());
        ADD_FAILURE() << "a typed query ran as the desk's login";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.driverText().startsWith(QStringLiteral("Typed queries are refused")))
            << e.driverText().toStdString();
    }
}

// A reading role given more than reading: the window takes it back when it opens; given it while
// the window is open, the next typed query is refused and says what the role has.
TEST_P(QueryBuilderTest, AReadingRoleGivenMoreRightsIsRepairedOrRefused) {
    if (isSqlite()) GTEST_SKIP() << "PostgreSQL's roles";
    const QString role = core::readerRoleName(connectionSettings());
    db::requireSafeIdentifier(role);
    // The role is there before the window is first opened, with three attributes and, below, three
    // memberships it must lose.
    db().exec(QStringLiteral("CREATE ROLE \"%1\" LOGIN CREATEROLE CREATEDB BYPASSRLS").arg(role));
    db().exec(
        QStringLiteral("GRANT pg_monitor, pg_read_server_files, pg_signal_backend TO \"%1\"").arg(role));
    // True if the role has one of the five attributes or belongs to another role. It covers what
    // the role may be given in this test, so false means that all of it was taken back.
    const QString rights = QStringLiteral(
        "SELECT r.rolsuper OR r.rolcreaterole OR r.rolcreatedb OR r.rolreplication OR r.rolbypassrls"
        " OR EXISTS (SELECT 1 FROM pg_catalog.pg_auth_members m WHERE m.member = r.oid)"
        " FROM pg_catalog.pg_roles r WHERE r.rolname = :role");
    auto* w = open();
    EXPECT_EQ(w->readerLogin().refusal, QString());
    EXPECT_FALSE(db().scalar(rights, {{QStringLiteral(":role"), role}}).toBool()) << "taken back";
    run(QStringLiteral("SELECT CURRENT_USER FROM SYSADM.PARA"));
    EXPECT_EQ(gridColumn(0), QStringList{role});

    // What is granted while the window is open, and the words the refusal must use for it.
    struct Case {
        const char* given;
        const char* fault;
    };
    // Several memberships are listed with commas, several attributes are joined by "and", and a
    // superuser is told as such.
    const Case cases[] = {
        {"GRANT pg_read_all_settings, pg_write_server_files TO \"%1\"",
         "is a member of pg_read_all_settings, pg_write_server_files"},
        {"GRANT pg_execute_server_program TO \"%1\"", "is a member of pg_execute_server_program"},
        {"ALTER ROLE \"%1\" CREATEROLE BYPASSRLS", "may create roles and bypasses row-level security"},
        {"ALTER ROLE \"%1\" SUPERUSER", "is a superuser"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // Granted behind the back of the open window: its login was found in order when it opened,
        // so the rights must be looked at again for each typed query.
        db().exec(QString::fromLatin1(c.given).arg(role));
        messages.clear();
        // A text that would succeed with some of these rights, so the refusal has to come before
        // it runs.
        run(QStringLiteral("SELECT pg_read_file('PG_VERSION') FROM SYSADM.PARA"));
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(
            messages.messages[0].text,
            QStringLiteral("Typed queries are refused: they run only as the reading role %1, and it %2. "
                           "To give the desk its reading role, take those rights from it, or open the "
                           "Query Builder again under a login that may create roles: the desk then sets "
                           "the role back to reading only. The tables can still be browsed.")
                .arg(role, QString::fromLatin1(c.fault)));
        EXPECT_EQ(gridColumn(0), QStringList{role}) << "the grid keeps what it showed";

        // Opening again sets the role back, which also gives the next case a role without extras
        // to start from.
        open();
        EXPECT_FALSE(db().scalar(rights, {{QStringLiteral(":role"), role}}).toBool()) << "taken back";
        messages.clear();
        run(QStringLiteral("SELECT CURRENT_USER FROM SYSADM.PARA"));
        EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(gridColumn(0), QStringList{role});
    }
}

// A desk whose login may create roles but is no superuser cannot take from its reading role what
// only a superuser may take away. Typed queries are refused in words that say so and give a remedy
// this login does not already have; the role is left as it is, and no message holds its password.
TEST_P(QueryBuilderTest, AReadingRoleOnlyASuperuserCanSetBackIsRefusedInPlainWords) {
    if (isSqlite()) GTEST_SKIP() << "PostgreSQL's roles";
    const QString maker = connectionSettings().database + QStringLiteral("_maker");
    db::requireSafeIdentifier(maker);
    // It may create roles but is no superuser. The reading role is made by the superuser's desk
    // below, so this login did not make it.
    db().exec(QStringLiteral("CREATE ROLE \"%1\" LOGIN CREATEROLE").arg(maker));
    db().exec(QStringLiteral("GRANT USAGE ON SCHEMA sysadm TO \"%1\"").arg(maker));
    db().exec(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA sysadm TO \"%1\"").arg(maker));
    const QString role = core::readerRoleName(connectionSettings());
    db::requireSafeIdentifier(role);
    open();  // the superuser's desk sets the role up and keeps its password
    // Noted only to search the messages for it later. The assertion matters: every text contains
    // the empty one, so the searches would say nothing.
    const QString password = window->readerLogin().settings.password;
    ASSERT_FALSE(password.isEmpty());
    db::ConnectionSettings deskLogin = connectionSettings();
    deskLogin.user = maker;
    auto desk = db::Database::open(deskLogin, {}, db::Database::Schemas::Skip);

    // What the role is given, how the message names it, and the options of the ALTER ROLE it tells
    // a superuser to run.
    struct Case {
        const char* given;
        const char* fault;
        const char* takeAway;
    };
    // The remedy names exactly the attributes found: two given mean two options, and one that is
    // not set is not mentioned.
    const Case cases[] = {
        {"BYPASSRLS", "bypasses row-level security, which only a superuser can take away", "NOBYPASSRLS"},
        {"REPLICATION BYPASSRLS",
         "may replicate and bypasses row-level security, which only a superuser can take away",
         "NOREPLICATION NOBYPASSRLS"},
        {"SUPERUSER", "is a superuser, which only a superuser can take away", "NOSUPERUSER"},
    };
    // The three attributes in one text, for instance "falsefalsetrue" for BYPASSRLS alone, so one
    // comparison shows whether any of them changed.
    const QString given = QStringLiteral(
        "SELECT rolsuper::text || rolreplication::text || rolbypassrls::text FROM pg_catalog.pg_roles"
        " WHERE rolname = :role");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // Takes away what the case before gave. The maker's desk leaves the role as it was, so the
        // attributes would otherwise add up and the messages would name too many.
        db().exec(QStringLiteral("ALTER ROLE \"%1\" NOSUPERUSER NOREPLICATION NOBYPASSRLS").arg(role));
        db().exec(QStringLiteral("ALTER ROLE \"%1\" %2").arg(role, QString::fromLatin1(c.given)));
        // Read after the rights are given and before the maker's desk opens, to compare with the
        // state it leaves.
        const QString before = db().scalar(given, {{QStringLiteral(":role"), role}}).toString();
        openOn(*desk, core::QueryLimits{});
        expectTypedQueriesRefused(
            QStringLiteral("Typed queries are refused: they run only as the reading role %1, and it %2; the "
                           "desk's login %3 is not one. To give the desk its reading role, ask a superuser "
                           "to run ALTER ROLE \"%1\" %4, or open the Query Builder once under a "
                           "superuser's login: the desk then sets the role back to reading only. The "
                           "tables can still be browsed.")
                .arg(role, QString::fromLatin1(c.fault), maker, QString::fromLatin1(c.takeAway)));
        EXPECT_FALSE(window->readerLogin().refusal.contains(password));
        EXPECT_FALSE(window->readerLogin().refusal.contains(QLatin1String("SCRAM")));
        EXPECT_EQ(db().scalar(given, {{QStringLiteral(":role"), role}}).toString(), before)
            << "left as it is";
    }

    // Any other step this login may not take (a membership of a superuser's role to take back) is
    // told by the server's first line alone, with what a superuser can do.
    const QString super = connectionSettings().database + QStringLiteral("_super");
    db::requireSafeIdentifier(super);
    // All three attributes are off, so the membership granted below is the only fault left.
    db().exec(QStringLiteral("ALTER ROLE \"%1\" NOSUPERUSER NOREPLICATION NOBYPASSRLS").arg(role));
    db().exec(QStringLiteral("CREATE ROLE \"%1\" SUPERUSER").arg(super));
    db().exec(QStringLiteral("GRANT \"%1\" TO \"%2\"").arg(super, role));
    openOn(*desk, core::QueryLimits{});
    // Only the beginning and the end are compared, because the rest of the server's sentence in
    // between is its own wording.
    const QString refusal = window->readerLogin().refusal;
    EXPECT_TRUE(refusal.startsWith(
        QStringLiteral("Typed queries are refused: they run only as the reading role %1, and setting it "
                       "up failed (ERROR:  must be superuser")
            .arg(role)))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.endsWith(
        QStringLiteral("). To give the desk its reading role, open the Query Builder once under a "
                       "superuser's login, or have a superuser take back what this login could not, then "
                       "open the Query Builder again. The tables can still be browsed.")))
        << refusal.toStdString();
    EXPECT_FALSE(refusal.contains(QLatin1Char('\n'))) << "no statement of the set-up";
    EXPECT_FALSE(refusal.contains(password));
    window.reset();  // before the desk's connection it reads for
}

// A typed query leaves nothing in the reading session: neither the lock under which connections
// make the schemas ("BRENIT01", so a new connection opens within its bound) nor any other
// advisory lock; the session keeps its own settings.
TEST_P(QueryBuilderTest, ATypedQueryLeavesNoLockInTheReadingSession) {
    if (isSqlite()) GTEST_SKIP() << "PostgreSQL's advisory locks";
    // Thirty seconds, to be found again in the session's setting at the end.
    auto* w = open(100000, 30);
    db::ConnectionSettings impatient = connectionSettings();
    // An open that has to wait for the schema lock gives up after one second, so a lock left
    // behind shows as an error and does not hang the test.
    impatient.schemaLockTimeoutMs = 1000;
    // Limited to this database, so advisory locks held in others on the same server do not disturb
    // the count.
    const QString locksHeld = QStringLiteral(
        "SELECT count(*) FROM pg_catalog.pg_locks WHERE locktype = 'advisory'"
        " AND database = (SELECT oid FROM pg_catalog.pg_database WHERE datname = current_database())");
    // The first three take the same key in different ways: exclusive, shared and without waiting.
    // The last takes two other locks, one with a pair of keys, so releasing the schema lock alone
    // is not enough. All are session locks, which PostgreSQL keeps after the transaction has been
    // rolled back.
    for (const char* typed : {"SELECT pg_advisory_lock(4778958357133537329) FROM SYSADM.PARA",
                              "SELECT pg_advisory_lock_shared(4778958357133537329) FROM SYSADM.PARA",
                              "SELECT pg_try_advisory_lock(4778958357133537329) FROM SYSADM.PARA",
                              "SELECT pg_advisory_lock(1, 2), pg_advisory_lock(3) FROM SYSADM.PARA"}) {
        SCOPED_TRACE(typed);
        messages.clear();
        run(QString::fromLatin1(typed));
        EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(w->resultGrid->grid()->rowCount(), 1) << "the query ran";
        // Asked on the desk's connection while the window, and with it the reading session, is
        // still open: the locks were given up and did not merely vanish with the session.
        EXPECT_EQ(db().scalar(locksHeld).toInt(), 0);
        EXPECT_NO_THROW(db::Database::open(impatient));
    }
    // Clearing the session must not go so far as to drop the time limit set when it was opened.
    run(QStringLiteral("SELECT current_setting('statement_timeout') FROM SYSADM.PARA"));
    EXPECT_EQ(gridColumn(0), QStringList{QStringLiteral("30s")});
}

// Closing the window ends its reading session; shown again, it reads on a new one.
TEST_P(QueryBuilderTest, ClosingTheWindowClosesItsReadingConnection) {
    auto* w = open();
    w->show();
    run(QStringLiteral("SELECT PAR_CODE FROM SYSADM.PARTYMST"));
    // A QPointer turns null when its object is destroyed, so it tells whether the runner is really
    // gone.
    const QPointer<core::JobRunner> runner(w->readRunner());
    ASSERT_FALSE(runner.isNull());
    // No read is running, so the window closes at the first call, unlike one that must stop a read
    // first.
    EXPECT_TRUE(w->close());
    // Objects given to deleteLater go only when this event is delivered, and the test has no event
    // loop of its own to return to, so it is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(runner.isNull());
    EXPECT_EQ(w->readRunner(), nullptr);
    w->show();
    // The old runner is gone, so a result here means the window has made a new one.
    run(QStringLiteral("SELECT PAR_CODE FROM SYSADM.PARTYMST WHERE PAR_CODE <> 'C1'"));
    EXPECT_EQ(w->resultGrid->grid()->rowCount(), 4);
}

TEST_P(QueryBuilderTest, Screenshot) {
    auto* w = open();
    run(QStringLiteral("SELECT PAR_CODE, PAR_NAME, CLLIMIT FROM SYSADM.PARTYMST"));
    w->show();
    // Waits until the window is on the screen, so the picture is taken of a window that has been
    // laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    const QImage shot = w->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The backend is part of the file name, so the run on one backend does not overwrite the
    // picture of the other.
    EXPECT_TRUE(shot.save(QDir::temp().filePath(
        QStringLiteral("lookups-QueryBuilderWindow-%1.png").arg(db::backendName(backend())))));
}

BRENIT_DATABASE_TEST_SUITE(QueryBuilderTest);

}  // namespace
