/*
 * Runs startup::prepare against a test database and checks both places its work shows: the
 * returned Result (messages, window caption, control texts) and the program's globals such as
 * gCurDate and gRefreshCountdown. The tests set up their state through SQL, call prepare, then
 * compare. Because the globals outlive a call, they are reset before a test, and again between
 * steps where an old value could pass for a new one. A failing start is expected to come back as
 * one message in the Result, with no exception, no open transaction and no message box.
 */
#include <gtest/gtest.h>

#include <optional>

#include "core/db/catalogue.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/schema/schemaupgrade.h"
#include "monitor/startup.h"
#include "testsupport/databasetest.h"
#include "testsupport/fixedclock.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/restore.h"

namespace startup = monitor::startup;

namespace {

class StartupTest : public testsupport::DatabaseTest {
protected:
    // Clears what an earlier test left in the globals, so that a value checked later can only come
    // from this test's own calls.
    void SetUpDatabase() override { functions::ResetGlobals(); }

    // The start-up sets the business date and loads the settings into the program's globals.
    testsupport::RestoreGlobals globals;
    // The expected business dates depend on this fixed time: gCurDate must read 28-07-2022 until a
    // test moves the clock.
    testsupport::FixedClock clock{QDateTime(QDate(2022, 7, 28), QTime(9, 30))};
    testsupport::MessageRecorder boxes;
};

TEST_P(StartupTest, FreshDatabaseIsPreparedAndItsSettingsLoaded) {
    const startup::Result first = startup::prepare(db());
    ASSERT_TRUE(first.ok()) << (first.outcome.messages.isEmpty()
                                    ? ""
                                    : first.outcome.messages[0].text.toStdString());
    EXPECT_TRUE(first.outcome.messages.empty());
    EXPECT_EQ(functions::gCurDate, QStringLiteral("28-07-2022"));
    for (const char* table : {"PARAMETER", "LIVEMARGIN", "PARA", "FOTRNMAST"})
        EXPECT_TRUE(db::sysadmTableExists(db(), QString::fromLatin1(table))) << table;
    EXPECT_FALSE(schema::NeedsFirstUpgrade(db()));
    // The caption is an optional: without a row in sysadm.para it stays unset, which is different
    // from a caption with an empty name in it.
    EXPECT_FALSE(first.caption.has_value()) << "a new database names no company";
    EXPECT_EQ(functions::gCompanyName, QString());
    // The seeded settings row.
    EXPECT_EQ(first.controls.depositText, QStringLiteral("1.00"));
    EXPECT_EQ(first.controls.limitText, QStringLiteral("0"));
    EXPECT_FALSE(first.controls.userIdImport);
    EXPECT_FALSE(first.controls.optionPremium);
    EXPECT_EQ(functions::gTradeFile, QString()) << "a new desk's imports name no file";
    EXPECT_EQ(functions::gRateFile, QString());
    EXPECT_EQ(functions::gTradeCountdown, 60);
    EXPECT_EQ(functions::gRefreshCountdown, 120);

    // The next start finds the database ready and reads the same.
    clock.set(QDateTime(QDate(2022, 7, 29), QTime(9, 0)));
    const startup::Result second = startup::prepare(db());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(functions::gCurDate, QStringLiteral("29-07-2022"));
    EXPECT_EQ(second.controls.depositText, first.controls.depositText);
    EXPECT_TRUE(boxes.messages.empty()) << "the start-up opens no box";
}

TEST_P(StartupTest, CompanyAndSettingsRowReachTheResult) {
    // The first start creates the tables that the cases below edit directly.
    ASSERT_TRUE(startup::prepare(db()).ok());
    struct Case {
        const char* name;
        std::optional<QString> company;  // the row of sysadm.para; nothing: no row
        QString settings;                // the update of the settings row
        std::optional<QString> caption;
        QString deposit;
        bool userIdImport;
        bool optionPremium;
        int refreshCountdown;
    };
    // The refresh countdown is REFTIME times 60: 0.1 gives 6, 2 gives 120 and 10 gives 600. A NULL
    // deposit is shown as 0.00, and a lower-case 'y' does not switch the user id import on. The
    // order of the cases matters, because an update leaves unnamed columns alone: the last case
    // does not set OPT_PREM and relies on the 'N' of the case before it.
    const Case cases[] = {
        {"CompanyNamed", QStringLiteral("KORVANTA SECURITIES"),
         QStringLiteral("FO_DEPOSIT = NULL, USERIDIMP = 'Y', OPT_PREM = 'Y', REFTIME = 0.1"),
         QStringLiteral("BRENIT ver 05.03.18 ( KORVANTA SECURITIES )"), QStringLiteral("0.00"), true, true,
         6},
        {"CompanyRowWithoutName", QString(),
         QStringLiteral("FO_DEPOSIT = 1250000.5, USERIDIMP = 'N', OPT_PREM = 'N', REFTIME = 2"),
         QStringLiteral("BRENIT ver 05.03.18 (  )"), QStringLiteral("1250000.50"), false, false, 120},
        {"NoCompanyRow", std::nullopt, QStringLiteral("FO_DEPOSIT = 7, USERIDIMP = 'y', REFTIME = 10"),
         std::nullopt, QStringLiteral("7.00"), false, false, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        functions::ResetGlobals();
        // Leaves at most one company row for a case, whatever the previous one inserted.
        db().exec(QStringLiteral("delete from sysadm.para"));
        // Tests for a value in the optional, not for text: the second case holds a null QString
        // and still inserts a row, which leads to the caption with nothing between its brackets.
        if (c.company)
            db().exec(QStringLiteral("insert into sysadm.para (COMPANY) values (:c)"),
                      {{QStringLiteral(":c"), *c.company}});
        // The settings are a list of SQL assignments, not a single value, so they are joined to
        // the statement and cannot be bound as a parameter.
        db().exec(QStringLiteral("update sysadm.parameter set ") + c.settings);

        const startup::Result result = startup::prepare(db());

        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.caption, c.caption);
        EXPECT_EQ(functions::gCompanyName, c.company.value_or(QString()));
        EXPECT_EQ(result.controls.depositText, c.deposit);
        EXPECT_EQ(result.controls.userIdImport, c.userIdImport);
        EXPECT_EQ(result.controls.optionPremium, c.optionPremium);
        EXPECT_EQ(functions::gRefreshCountdown, c.refreshCountdown);
    }
    EXPECT_TRUE(boxes.messages.empty());
}

TEST_P(StartupTest, FailureComesBackAsOneMessage) {
    ASSERT_TRUE(startup::prepare(db()).ok());
    db().exec(QStringLiteral("insert into sysadm.para (COMPANY) values ('KORVANTA SECURITIES')"));
    // Without its settings row the start-up cannot finish. The company row added above is still
    // read, so the test can tell how far the start came.
    db().exec(QStringLiteral("delete from sysadm.parameter"));
    functions::ResetGlobals();

    // Declared outside the macro so that it can be checked afterwards. It stays empty if prepare
    // throws, and the assertion below then ends the test before the result is used.
    std::optional<startup::Result> result;
    EXPECT_NO_THROW(result = startup::prepare(db()));
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->ok());
    ASSERT_EQ(result->outcome.messages.size(), 1);
    const msg::Message& message = result->outcome.messages[0];
    EXPECT_EQ(message.title, QStringLiteral("Error"));
    EXPECT_EQ(message.icon, msg::Icon::Information);
    EXPECT_TRUE(message.text.contains(QStringLiteral("sysadm.parameter"))) << message.text.toStdString();
    // The settings row is read last: the company was named before it failed.
    EXPECT_EQ(result->caption, QStringLiteral("BRENIT ver 05.03.18 ( KORVANTA SECURITIES )"));
    EXPECT_FALSE(db().inTransaction());
    EXPECT_TRUE(boxes.messages.empty()) << "the start-up opens no box";
}

TEST_P(StartupTest, PreparationThatFailsStopsBeforeTheCompany) {
    // A view holds the name of the company table: the preparation cannot make that table.
    db().exec(QStringLiteral("CREATE VIEW sysadm.para AS SELECT 'KORVANTA SECURITIES' AS COMPANY"));

    const startup::Result result = startup::prepare(db());

    EXPECT_FALSE(result.ok());
    ASSERT_EQ(result.outcome.messages.size(), 1);
    EXPECT_EQ(result.outcome.messages[0].title, QStringLiteral("Error"));
    // Two wordings of the database error are accepted, one with a closing quote after the table
    // name and one without.
    EXPECT_TRUE(result.outcome.messages[0].text.contains(QStringLiteral("para\" already exists")) ||
                result.outcome.messages[0].text.contains(QStringLiteral("para already exists")))
        << result.outcome.messages[0].text.toStdString();
    // The view does contain a company name, so an unset caption and an empty gCompanyName show
    // that the start stopped before reading it.
    EXPECT_FALSE(result.caption.has_value());
    EXPECT_EQ(functions::gCompanyName, QString());
    EXPECT_FALSE(db::sysadmTableExists(db(), QStringLiteral("FOTRNMAST")))
        << "the tables made before it are gone";
    EXPECT_FALSE(db().inTransaction());
    EXPECT_TRUE(boxes.messages.empty());
}

// The TEST_P bodies above run only through an instantiation, which this line supplies for the
// suite.
BRENIT_DATABASE_TEST_SUITE(StartupTest);

}  // namespace
