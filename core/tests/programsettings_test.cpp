/*
 * Checks how the one row of sysadm.parameter becomes program-wide settings, and how the company
 * name is read from sysadm.para. Each test starts from newly made tables, changes the row through
 * set(), then calls a function under test and compares both of its outputs: the functions::
 * globals it fills and the SettingsRowControls it returns. The globals are state shared by the
 * whole process, so the fixture resets them before the row is loaded and holds a restorer for as
 * long as the test lives.
 */
#include <gtest/gtest.h>

#include <QDate>

#include "core/db/dberror.h"
#include "core/globals.h"
#include "core/programsettings.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "testsupport/databasetest.h"
#include "testsupport/restore.h"

namespace {

class ProgramSettingsTest : public testsupport::DatabaseTest {
protected:
    // The reset comes first, so a value an earlier test loaded cannot pass for one read from this
    // row. The insert names six columns; the others hold what the table definition gives them.
    void SetUpDatabase() override {
        functions::ResetGlobals();
        testsupport::createTables(db(), {schema::parameterTable(), schema::paraTable()});
        // The row as a new database is given it.
        db().exec(QStringLiteral(
            "insert into sysadm.parameter (TRADEFILE, TRADETIME, RATEFILE, RATETIME, PROCODE, REFTIME)"
            " values ('c:\\trade.txt', 1, 'c:\\rate.txt', 1, 'PRO', 2)"));
    }
    // There is no WHERE: the update reaches every row, which is right only while the table holds
    // one. The assignment is pasted in as SQL; values can be bound by name.
    void set(const QString& assignment, const db::Binds& binds = {}) {
        db().exec(QStringLiteral("update sysadm.parameter set ") + assignment, binds);
    }

    // Built with the fixture, before SetUpDatabase resets the globals, and destroyed after the
    // test body.
    testsupport::RestoreGlobals globals;
};

TEST_P(ProgramSettingsTest, CreatedRowGivesTheDefaults) {
    const functions::SettingsRowControls controls = functions::LoadProgramSettings(db());
    // The row holds minutes and the countdowns seconds: 1 gives 60, REFTIME 2 gives 120.
    EXPECT_EQ(functions::gTradeCountdown, 60);
    EXPECT_EQ(functions::gRateCountdown, 60);
    EXPECT_EQ(functions::gRefreshCountdown, 120);
    EXPECT_EQ(functions::gTradeFile, QStringLiteral("c:\\trade.txt"));
    EXPECT_EQ(functions::gProCode, QStringLiteral("PRO"));
    // A null and an empty QString compare equal, so either passes here.
    EXPECT_EQ(functions::gPClosDate, QString());
    EXPECT_EQ(functions::gNseLink, QString());
    EXPECT_EQ(functions::gFigureIn, QStringLiteral("A"));
    EXPECT_EQ(functions::gOptPl, QStringLiteral("SAMEDAY"));
    EXPECT_EQ(functions::gCtclIdPara, QStringLiteral("1"));
    EXPECT_EQ(functions::gBrRate, QStringLiteral("N"));
    EXPECT_FALSE(controls.userIdImport);
    EXPECT_FALSE(controls.optionPremium);
    // The limit is written without padding, the deposit with two decimals.
    EXPECT_EQ(controls.limitText, QStringLiteral("0"));
    EXPECT_EQ(controls.depositText, QStringLiteral("1.00"));
}

TEST_P(ProgramSettingsTest, ValuesOfTheRowReachTheSettingsAndControls) {
    set(QStringLiteral("TRADETIME = 0.1, REFTIME = 0.5, PCLOSDATE = :d, USERIDIMP = 'Y', OPT_PREM = 'Y',"
                       " \"limit\" = 12.5, FO_DEPOSIT = NULL, MEMBERID = '90001'"),
        {{QStringLiteral(":d"), QDate(2022, 7, 27)}});
    const functions::SettingsRowControls controls = functions::LoadProgramSettings(db());
    // Fractions of a minute count: 0.1 * 60 = 6 and 0.5 * 60 = 30 seconds.
    EXPECT_EQ(functions::gTradeCountdown, 6);
    EXPECT_EQ(functions::gRefreshCountdown, 30);
    EXPECT_EQ(functions::gPClosDate, QStringLiteral("27-07-2022"));
    EXPECT_EQ(functions::gMemberId, QStringLiteral("90001"));
    EXPECT_TRUE(controls.userIdImport);
    EXPECT_TRUE(controls.optionPremium);
    EXPECT_EQ(controls.limitText, QStringLiteral("12.5"));
    // A NULL deposit is shown as zero, not as an empty text.
    EXPECT_EQ(controls.depositText, QStringLiteral("0.00"));
}

TEST_P(ProgramSettingsTest, NullMemberIdLeavesTheSettingAndOtherFlagsUntick) {
    // Set before loading, to tell a setting left alone from one overwritten with an empty text.
    functions::gMemberId = QStringLiteral("EARLIER");
    set(QStringLiteral("USERIDIMP = NULL, OPT_PREM = 'N'"));
    const functions::SettingsRowControls controls = functions::LoadProgramSettings(db());
    EXPECT_EQ(functions::gMemberId, QStringLiteral("EARLIER"));
    EXPECT_FALSE(controls.userIdImport);
    EXPECT_FALSE(controls.optionPremium);
}

TEST_P(ProgramSettingsTest, IntervalsAreReadAgainFromTheRow) {
    set(QStringLiteral("TRADETIME = 10, RATETIME = 0.2, REFTIME = NULL"));
    // Read straight from the row, without LoadProgramSettings: 10 minutes give 600, 0.2 give 12,
    // and NULL gives 0.
    EXPECT_EQ(functions::ReadIntervalSeconds(db(), functions::IntervalSetting::TradeTime), 600);
    EXPECT_EQ(functions::ReadIntervalSeconds(db(), functions::IntervalSetting::RateTime), 12);
    EXPECT_EQ(functions::ReadIntervalSeconds(db(), functions::IntervalSetting::RefTime), 0);
}

TEST_P(ProgramSettingsTest, MissingRowIsAnError) {
    db().exec(QStringLiteral("delete from sysadm.parameter"));
    // Without a row the load throws; it does not fall back to defaults.
    EXPECT_THROW(functions::LoadProgramSettings(db()), db::DbError);
}

TEST_P(ProgramSettingsTest, CompanyComesFromTheFirstRowOnly) {
    // The para table is made empty, so there is no name yet, which differs from an empty name.
    EXPECT_FALSE(functions::ReadCompanyName(db()).has_value());
    db().exec(QStringLiteral("insert into sysadm.para (COMPANY) values ('KORVANTA SECURITIES')"));
    EXPECT_EQ(functions::ReadCompanyName(db()), QStringLiteral("KORVANTA SECURITIES"));
}

BRENIT_DATABASE_TEST_SUITE(ProgramSettingsTest);

}  // namespace
