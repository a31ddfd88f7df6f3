/*
 * Drives the main window through its controls on a test database and compares labels, timers,
 * message boxes and stored rows with what is expected. The fixture owns the database until start()
 * moves it into the window; from then on the tests reach it through Main::Con3(). Rows that the
 * start has to read are therefore written between prepare() and start(). A fixed clock sets the
 * business date, and a recorder takes the place of the message boxes, so a test can supply the
 * answers and count what was shown.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QMenuBar>
#include <QTest>

#include "core/db/query.h"
#include "core/globals.h"
#include "core/schema/schemaupgrade.h"
#include "core/ui/parameterwindow.h"
#include "monitor/ui/main.h"
#include "testsupport/databasetest.h"
#include "testsupport/fixedclock.h"
#include "testsupport/messagerecorder.h"

namespace {

class MainWindowTest : public testsupport::DatabaseTest {
protected:
    void SetUp() override {
        // The base set-up can skip the test or fail. Nothing more is prepared then, and gtest does
        // not run the body.
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        functions::ResetGlobals();
    }
    void TearDown() override {
        // The window goes first, while the globals and the database fixture that it works with are
        // still there.
        window.reset();
        functions::ResetGlobals();
        DatabaseTest::TearDown();
    }
    // Starts the main window on the test database.
    bool start() {
        window = std::make_unique<Main>();
        // Hands the test's database over to the window. db() must not be used after this; the
        // tests go on with Main::Con3().
        return window->Form_Load(std::move(database_));
    }
    // Builds the schema ahead of the start, so that a test can change settings rows before
    // Form_Load reads them. It works on db() and so has to come before start().
    void prepare() { schema::PrepareDatabase(db()); }

    // Sets the business date to 28-07-2022, which the trade lines, the expiry and the name of the
    // day table in these tests agree with.
    testsupport::FixedClock clock{QDateTime(QDate(2022, 7, 28), QTime(23, 59))};
    testsupport::MessageRecorder messages;
    // Declared last and so destroyed first, while the clock and the recorder still exist.
    std::unique_ptr<Main> window;
};

TEST_P(MainWindowTest, StartsOnANewDatabase) {
    // No prepare() here: the start itself has to build the schema and its default settings on an
    // empty database.
    ASSERT_TRUE(start());
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Brenit"));
    EXPECT_EQ(functions::gCompanyName, QString());
    EXPECT_EQ(functions::gCurDate, QStringLiteral("28-07-2022"));
    EXPECT_EQ(window->Label10->text(), QStringLiteral("Next Import will start in: 60"));
    EXPECT_EQ(window->Label13->text(), QStringLiteral("Next Import will start in: 60"));
    EXPECT_EQ(window->Label14->text(), QStringLiteral("Next Data Refresh will start in: 120"));
    // The deposit comes from the default of the settings row, 1, shown with two decimals.
    EXPECT_EQ(window->Text18->text(), QStringLiteral("1.00"));
    EXPECT_EQ(window->Text7->text(), QStringLiteral("0"));
    EXPECT_EQ(functions::gSmsCountdown, 300);
    EXPECT_EQ(&Main::Con3(), db::Database::shared());
    EXPECT_TRUE(window->TradeTimer->isActive());
    EXPECT_TRUE(window->SMSTimer->isActive());

    // The design of the window.
    EXPECT_TRUE(window->Option3->isChecked());
    EXPECT_TRUE(window->Option4->isChecked());
    EXPECT_TRUE(window->Check2->isChecked());
    EXPECT_TRUE(window->Check13->isChecked());
    EXPECT_FALSE(window->Check11->isEnabled());
    EXPECT_EQ(window->Text14->text(), QStringLiteral("0"));
    EXPECT_EQ(window->Label12->text(), QStringLiteral("Idle"));
    EXPECT_EQ(window->Label15->text(), QStringLiteral("Refreshing...."));
    EXPECT_EQ(window->Grid1->model()->columnCount(), 18);
    EXPECT_EQ(window->Grid1->model()->rowCount(), 15);
    EXPECT_EQ(window->GridTotal->model()->rowCount(), 1);
    // isVisible() is true only for a widget whose parents are shown too, so the checks on hidden
    // controls would prove nothing before this.
    window->show();
    EXPECT_FALSE(window->Text26->isVisible());
    EXPECT_FALSE(window->Text27->isVisible());
    EXPECT_FALSE(window->Check7->isVisible());
    EXPECT_TRUE(window->Command7->isVisible()) << "until the first SMS tick";
}

TEST_P(MainWindowTest, CaptionNamesTheCompanyAndSettingsReachTheControls) {
    prepare();
    db().exec(QStringLiteral("insert into sysadm.para (COMPANY) values ('KORVANTA SECURITIES')"));
    // The row mixes a NULL with real settings: the NULL deposit has to appear as 0.00. REFTIME is
    // in minutes, so 0.1 gives a refresh countdown of 0.1 x 60 = 6 seconds.
    db().exec(QStringLiteral(
        "update sysadm.parameter set FO_DEPOSIT = NULL, USERIDIMP = 'Y', OPT_PREM = 'Y', REFTIME = 0.1"));
    ASSERT_TRUE(start());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("BRENIT ver 05.03.18 ( KORVANTA SECURITIES )"));
    EXPECT_EQ(functions::gCompanyName, QStringLiteral("KORVANTA SECURITIES"));
    EXPECT_EQ(window->Text18->text(), QStringLiteral("0.00"));
    EXPECT_TRUE(window->Check1->isChecked());
    EXPECT_TRUE(window->Check4->isChecked());
    EXPECT_EQ(window->Label14->text(), QStringLiteral("Next Data Refresh will start in: 6"));
}

TEST_P(MainWindowTest, MissingSettingsRowStopsTheStartWithOneMessage) {
    prepare();
    // Leaves the table in place but empty, so the start finds no settings to read.
    db().exec(QStringLiteral("delete from sysadm.parameter"));
    EXPECT_FALSE(start());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(messages.messages[0].text.contains(QStringLiteral("sysadm.parameter")));
    // A start that failed must leave no shared connection behind and no timer running, since later
    // code would use both.
    EXPECT_EQ(db::Database::shared(), nullptr);
    EXPECT_FALSE(window->TradeTimer->isActive());
}

TEST_P(MainWindowTest, LogoutQuestionDecidesTheClose) {
    ASSERT_TRUE(start());
    window->show();
    // The recorder gives this answer to the next question. No makes close() return false, and the
    // window and its timer carry on.
    messages.answers = {msg::Answer::No};
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->TradeTimer->isActive());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("LOGOUT"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Confirm"));
    EXPECT_EQ(messages.messages[0].buttons, msg::Buttons::YesNo);

    messages.answers = {msg::Answer::Yes};
    EXPECT_TRUE(window->close());
    EXPECT_EQ(db::Database::shared(), nullptr) << "the connection is closed";
}

TEST_P(MainWindowTest, PauseButtonsStopTheirTimersAndTradingCodeEnablesItsOption) {
    ASSERT_TRUE(start());
    // The same button pauses and resumes, and its caption names what the next press does.
    window->Command2->click();
    EXPECT_EQ(window->Command2->text(), QStringLiteral("Resume"));
    EXPECT_FALSE(window->TradeTimer->isActive());
    window->Command4->click();
    EXPECT_EQ(window->Command4->text(), QStringLiteral("Resume Timer"));
    EXPECT_FALSE(window->DataTimer->isActive());
    window->Command2->click();
    EXPECT_EQ(window->Command2->text(), QStringLiteral("Pause"));
    EXPECT_TRUE(window->TradeTimer->isActive());

    // A click toggles the box, so the second click takes the dependent option back to disabled.
    window->Check10->click();
    EXPECT_TRUE(window->Check11->isEnabled());
    window->Check10->click();
    EXPECT_FALSE(window->Check11->isEnabled());
}

TEST_P(MainWindowTest, DepositSaveTakesNumbersOnly) {
    ASSERT_TRUE(start());
    // A figure typed with digit groups is refused by this window, and the stored deposit stays at
    // its default of 1.
    window->Text18->setText(QStringLiteral("12,50,000"));
    window->Command9->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    EXPECT_EQ(Main::Con3().scalar(QStringLiteral("select FO_DEPOSIT from sysadm.parameter")).toDouble(), 1.0);

    // Drops the refusal, so that the count below covers the second save alone.
    messages.clear();
    window->Text18->setText(QStringLiteral("1250000.50"));
    window->Command9->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Deposit Update"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Alert"));
    EXPECT_EQ(Main::Con3().scalar(QStringLiteral("select FO_DEPOSIT from sysadm.parameter")).toDouble(),
              1250000.5);
}

TEST_P(MainWindowTest, MenuOpensOneSettingsWindowAndUnbuiltCommandsAreUnavailable) {
    ASSERT_TRUE(start());
    window->m_parameters_Click();
    // The registry holds open windows by name. The second click must find the same pointer, and
    // the main window must have just one such child.
    QWidget* first = window->windows().find(QStringLiteral("Parameter"));
    ASSERT_NE(first, nullptr);
    window->m_parameters_Click();
    EXPECT_EQ(window->windows().find(QStringLiteral("Parameter")), first);
    EXPECT_EQ(window->findChildren<Parameter*>().size(), 1);

    QStringList bar;
    for (QAction* action : window->menuBar()->actions()) bar << action->text();
    // Compares texts and order together, so a menu entry that is added, renamed or moved fails
    // here.
    EXPECT_EQ(
        bar,
        (QStringList{
            QStringLiteral("&Master"), QStringLiteral("&Imports"), QStringLiteral("&Process"),
            QStringLiteral("&Reports"), QStringLiteral("Data Refresh"), QStringLiteral("Margin Calc"),
            QStringLiteral("Obligation"), QStringLiteral("Missing Rate"), QStringLiteral("Database Backup"),
            QStringLiteral("&Query"), QStringLiteral("&Net Position on Expiry"),
            QStringLiteral("Obligation Fut/Opt"), QStringLiteral("Trade Detail"), QStringLiteral("&Exit")}));
    for (QAction* action : window->menuReports->actions()) {
        if (action->text() == QLatin1String("Option Greak") ||
            action->text() == QLatin1String("Watch Window")) {
            EXPECT_FALSE(action->isEnabled());
        }
    }
}

// A trade file of two NIFTY futures trades of the business date for client CL001: a buy of 50
// and a sale of 25.
QString writeTradeFile(const QTemporaryDir& folder) {
    const QString path = folder.filePath(QStringLiteral("trade.txt"));
    QFile file(path);
    // If the file cannot be written, the returned path is empty and the import that follows has no
    // file to read.
    if (!file.open(QIODevice::WriteOnly)) return {};
    // The 14th field is the side, 1 for the buy and 2 for the sale; the 15th is the quantity, the
    // 16th the price and the 18th the client.
    file.write("5000001,11,FUTIDX,NIFTY,28JUL2022,,XX,,,,,20011,,1,50,16500.25,,CL001,08756,,,"
               "28 Jul 2022 09:15:01,28 Jul 2022 09:15:02,1100000000000001,,28 Jul 2022 09:15:01,0\r\n"
               "5000002,11,FUTIDX,NIFTY,28JUL2022,,XX,,,,,20011,,2,25,16510,,CL001,08756,,,"
               "28 Jul 2022 09:16:01,28 Jul 2022 09:16:02,1100000000000002,,28 Jul 2022 09:16:01,0\r\n");
    return path;
}

TEST_P(MainWindowTest, ImportButtonImportsTheTradeFileOfTheSettings) {
    QTemporaryDir folder;
    const QString path = writeTradeFile(folder);
    prepare();
    // Written before the start, because the path goes into the settings that the window loads at
    // that moment.
    db().exec(QStringLiteral("update sysadm.parameter set TRADEFILE = :f"), {{QStringLiteral(":f"), path}});
    ASSERT_TRUE(start());
    window->Command5->click();
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // The day table is named FO followed by the date as ddmmyyyy.
    EXPECT_EQ(window->fotable, QStringLiteral("FO28072022"));
    EXPECT_EQ(window->Label12->text(), QStringLiteral("Idle"));
    // Sales are stored with a negative quantity, so the sum is the net position: 50 - 25 = 25.
    EXPECT_EQ(Main::Con3().scalar(QStringLiteral("select sum(TRN_QTY) from sysadm.fotrnmast where CLIENTCODE = 'CL001'"))
                  .toDouble(),
              25.0);
    EXPECT_TRUE(window->TradeTimer->isActive());
}

TEST_P(MainWindowTest, ShowRefreshesTheLiveMarginsAfterATradeImport) {
    QTemporaryDir folder;
    const QString path = writeTradeFile(folder);
    prepare();
    db().exec(QStringLiteral("update sysadm.parameter set TRADEFILE = :f"), {{QStringLiteral(":f"), path}});
    ASSERT_TRUE(start());
    // The import comes first, because the refresh builds its margins from the trades already
    // stored.
    window->Command5->click();
    window->Command1->click();
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    db::Database& db = Main::Con3();
    EXPECT_EQ(db.scalar(QStringLiteral("select TRN_QTY from sysadm.MARGIN_TRN where CLIENTCODE = 'CL001'")).toDouble(),
              25.0);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from sysadm.livemargin where CLIENTCD = 'CL001'")).toInt(), 1);
    EXPECT_EQ(window->Grid1->grid()->text(0, 1), QStringLiteral("CL001"));
    EXPECT_EQ(window->Label15->text(), QString()) << "the status is cleared at the end";
    EXPECT_TRUE(window->SMSTimer->isActive());
    QStringList tags;
    // The steps of the refresh log their start and end tags in sysadm.performance. Finding them
    // shows that the run went through its stages and did not stop early.
    db::Query q(db, QStringLiteral("select SOFT_OPTION from sysadm.performance"));
    q.exec();
    while (q.next()) tags << q.text(0);
    for (const char* tag : {"MARGINTRN_START", "MARGINCAL_END", "MARGINBEN_START:", "LIVEMARGIN_END:", "SHOWONLY_END"})
        EXPECT_TRUE(tags.contains(QString::fromLatin1(tag))) << tag;
}

TEST_P(MainWindowTest, StartUpdateReportsCompletion) {
    ASSERT_TRUE(start());
    window->m_update_Click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Updation Completed..."));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Message"));
}

TEST_P(MainWindowTest, ShowsEveryControl) {
    ASSERT_TRUE(start());
    window->resize(1360, 860);
    window->show();
    // Waits until the window is really on the screen, so that the picture and the heights below
    // come from a finished layout.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QImage shot = window->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The backend is part of the file name, so the runs on different backends do not overwrite
    // each other's picture.
    const QString path = QDir::temp().filePath(
        QStringLiteral("brenit-main-%1.png")
            .arg(testsupport::backendTestName(::testing::TestParamInfo<db::Backend>(GetParam(), 0)).c_str()));
    shot.save(path);
    // Every named control of the design is on the window.
    for (const char* name :
         {"Text2",     "Frame3",   "Frame4",   "Frame1",   "Label10",  "Command2", "Command5",
          "Frame2",    "Command3", "Command6", "Check10",  "Check11",  "Check13",  "Command1",
          "Command4",  "Label14",  "Label15",  "Command8", "Text7",    "Text25",   "Grid1",
          "GridTotal", "Label4",   "Frame5",   "Text18",   "Command9", "Text24"})
        EXPECT_NE(window->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_GT(window->Grid1->height(), window->GridTotal->height() * 4) << "the grid takes the free space";
}

BRENIT_DATABASE_TEST_SUITE(MainWindowTest);

}  // namespace
