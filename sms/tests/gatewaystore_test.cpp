/*
 * Checks how the settings of the SMS gateways are stored, validated and edited. A gateway has one
 * row in SYSADM.MSGSETTING, found by its exact name, while a save puts the password into a
 * separate secret file and leaves the table's password column NULL. The fixture therefore points
 * that file into a temporary folder before it uses a store. The store tests call save, load and
 * remove directly; the window tests work through the boxes and buttons, then read the table and
 * the store to see what was kept.
 */
#include "sms/gatewaystore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "core/base/messagesink.h"
#include "core/db/catalogue.h"
#include "core/db/query.h"
#include "core/parameterform.h"
#include "core/schema/schemaupgrade.h"
#include "core/secretstore.h"
#include "sms/ui/smsgatewaysettingswindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"

namespace {

using sms::GatewaySetting;
using sms::GatewayStore;

// Gives each test a prepared table and its own folder for the secret file.
class GatewayStoreTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(secrets_.isValid());
        // Has to come before the first store(), so that the passwords saved by the tests go into
        // the temporary folder.
        core::SecretStore::setDefaultFilePath(secrets_.filePath(QStringLiteral("brenit.ini")));
        schema::PrepareDatabase(db());
        store().prepareTable();
    }
    // The path is set by a static call and would outlive the fixture, while its folder is removed
    // with secrets_. It is cleared here so that it does not go on naming a folder that is gone.
    void TearDown() override {
        core::SecretStore::setDefaultFilePath({});
        DatabaseTest::TearDown();
    }
    // Builds a new GatewayStore for each call, so a loaded value cannot come from the object that
    // saved it.
    GatewayStore store() { return GatewayStore(db(), sms::gatewayPasswords()); }
    // The condition is joined to the statement as written and must be valid SQL. The default 1 = 1
    // is true for each row and counts the whole table.
    qint64 count(const QString& where = QStringLiteral("1 = 1")) {
        return db()
            .scalar(QStringLiteral("select count(*) from sysadm.msgsetting where ") + where)
            .toLongLong();
    }
    QString settingsFileText() {
        QFile file(secrets_.filePath(QStringLiteral("brenit.ini")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir secrets_;
};

TEST_P(GatewayStoreTest, OpeningMakesTheTableOrBringsAnOlderOneUpToItsColumns) {
    struct Case {
        const char* name;
        const char* create;  // the table as it stood; empty: none
    };
    // KEEP is a marker and no statement: that case works on the table as the case before left it.
    // The second table lacks both MSGIPIN and the CDMA sender, so two columns have to be added.
    const Case cases[] = {
        {"NoTable", ""},
        {"WithoutAddressAndCdma",
         "CREATE TABLE SYSADM.MSGSETTING (MSGGATEWAY VARCHAR(30), MSGUSERID VARCHAR(30), MSGPWD VARCHAR(30),"
         " MSGSENDER VARCHAR(30))"},
        {"AsTheUpgradeMakesIt", "KEEP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (QLatin1String(c.create) != QLatin1String("KEEP")) {
            db().exec(QStringLiteral("DROP TABLE SYSADM.MSGSETTING"));
            if (*c.create != '\0') db().exec(QString::fromLatin1(c.create));
        }
        store().prepareTable();
        store().prepareTable();  // again: nothing changes
        db::Catalogue catalogue(db());
        const QList<db::ColumnInfo> columns =
            catalogue.columns(QStringLiteral("sysadm"), QStringLiteral("MSGSETTING"));
        ASSERT_FALSE(columns.isEmpty());
        // Added columns go to the end, so in the second case this also shows that MSGIPIN was
        // added before MSGSENDERCDMA. Names are compared in capitals because databases report them
        // in different case.
        EXPECT_EQ(columns.last().name.toUpper(), QStringLiteral("MSGSENDERCDMA"));
        bool hasAddress = false;
        for (const db::ColumnInfo& info : columns) {
            if (info.name.toUpper() != QLatin1String("MSGIPIN")) continue;
            hasAddress = true;
            // SQLite does not enforce the length of a VARCHAR, so the length is checked on other
            // databases only.
            if (!isSqlite()) {
                EXPECT_EQ(info.length(), 100);
            }
        }
        EXPECT_TRUE(hasAddress);
    }
}

TEST_P(GatewayStoreTest, SaveKeepsOneRowPerNameAndThePasswordOutOfTheTable) {
    // The values go name, GSM sender, CDMA sender, user, address, password; the last argument says
    // whether a password already stored is kept.
    store().save({QStringLiteral("INFINI"), QStringLiteral("S1"), QString(), QStringLiteral("u1"),
                  QStringLiteral("http://a/"), QStringLiteral("first")},
                 false);
    // The same name again replaces the row instead of adding a second. Each value but the name has
    // blanks beside it, to show which are trimmed.
    store().save({QStringLiteral("INFINI"), QStringLiteral("  BRNT "), QStringLiteral(" CD "),
                  QStringLiteral(" u2 "), QStringLiteral("https://gw/send? "), QStringLiteral(" p&2 ")},
                 false);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(count(QStringLiteral("MSGPWD IS NULL")), 1);
    const std::optional<GatewaySetting> loaded = store().load(QStringLiteral("INFINI"));
    ASSERT_TRUE(loaded);
    // Only the GSM sender loses its blanks.
    EXPECT_EQ(loaded->sender, QStringLiteral("BRNT"));
    EXPECT_EQ(loaded->senderCdma, QStringLiteral(" CD "));
    EXPECT_EQ(loaded->userId, QStringLiteral(" u2 "));
    EXPECT_EQ(loaded->address, QStringLiteral("https://gw/send? "));
    EXPECT_EQ(loaded->password, QStringLiteral(" p&2 "));
    EXPECT_FALSE(store().load(QStringLiteral("infini"))) << "names match exactly";

    // Saved again with the password kept.
    store().save({QStringLiteral("INFINI"), QStringLiteral("S3"), QString(), QStringLiteral("u3"),
                  QStringLiteral("http://b/"), QString()},
                 true);
    // The save above was told to keep the password, so its empty one was not written over the
    // stored one.
    EXPECT_EQ(store().load(QStringLiteral("INFINI"))->password, QStringLiteral(" p&2 "));

    store().remove(QStringLiteral("INFINI"));
    EXPECT_EQ(count(), 0);
    // Removing has to reach both places, the row in the table and the entry in the secret file.
    EXPECT_FALSE(settingsFileText().contains(QStringLiteral("p&2"))) << "the password goes with its gateway";
}

TEST_P(GatewayStoreTest, APasswordLeftInTheTableServesUntilTheNextSaveMovesIt) {
    db().exec(
        QStringLiteral("INSERT INTO SYSADM.MSGSETTING (MSGGATEWAY, MSGUSERID, MSGPWD, MSGSENDER, MSGIPIN)"
                       " VALUES ('SMS2', 'u', 'oldpw', 'S', 'http://gw/?')"));
    EXPECT_EQ(sms::accountOf(store().load(QStringLiteral("SMS2"))).password, QStringLiteral("oldpw"));
    // Even a save that keeps the password has to move it: 'oldpw' leaves the column, which becomes
    // NULL, and the next load still returns it.
    store().save(*store().load(QStringLiteral("SMS2")), true);
    EXPECT_EQ(count(QStringLiteral("MSGPWD IS NULL")), 1);
    EXPECT_EQ(store().load(QStringLiteral("SMS2"))->password, QStringLiteral("oldpw"));
}

// A table as the schema upgrade makes it, before the settings window has added the CDMA sender:
// a gateway of the older desk loads all the same.
TEST_P(GatewayStoreTest, AGatewayLoadsFromATableWithoutTheCdmaSender) {
    // The fixture's prepareTable has already added the CDMA column, so the table is made again
    // without it, and prepareTable is not called after that.
    db().exec(QStringLiteral("DROP TABLE SYSADM.MSGSETTING"));
    db().exec(
        QStringLiteral("CREATE TABLE SYSADM.MSGSETTING (MSGGATEWAY VARCHAR(30), MSGUSERID VARCHAR(30),"
                       " MSGPWD VARCHAR(30), MSGSENDER VARCHAR(30), MSGIPIN VARCHAR(100))"));
    db().exec(QStringLiteral("INSERT INTO SYSADM.MSGSETTING VALUES ('SMS2', 'u', 'pw', 'S', 'http://gw/?')"));
    const sms::GatewayAccount account = sms::accountOf(store().load(QStringLiteral("SMS2")));
    EXPECT_EQ(account.userId, QStringLiteral("u"));
    EXPECT_EQ(account.password, QStringLiteral("pw"));
    EXPECT_EQ(account.sender, QStringLiteral("S"));
    EXPECT_TRUE(account.senderCdma.isEmpty());
}

TEST_P(GatewayStoreTest, GatewayNamesFillTheDefaultGatewayListInNameOrder) {
    EXPECT_TRUE(parameterform::gatewayNames(db()).isEmpty());
    // SMS2 is saved before INFINI, so a list in the order of saving would fail the comparison
    // below.
    for (const char* name : {"SMS2", "INFINI"})
        store().save({QString::fromLatin1(name),
                      QStringLiteral("S"),
                      {},
                      QStringLiteral("u"),
                      QStringLiteral("http://gw/?"),
                      QStringLiteral("p")},
                     false);
    EXPECT_EQ(parameterform::gatewayNames(db()),
              (QStringList{QStringLiteral("INFINI"), QStringLiteral("SMS2")}));
    EXPECT_EQ(store().names(), parameterform::gatewayNames(db()));
}

TEST(CheckSetting, RefusesMissingValuesThenAnAddressThatIsNotHttp) {
    // A setting that passes. Each case copies it and makes at most one change, so a refusal can
    // only come from that change.
    const GatewaySetting full{QStringLiteral("INFINI"), QStringLiteral("S"),           QString(),
                              QStringLiteral("u"),      QStringLiteral("http://gw/?"), QStringLiteral("p")};
    struct Case {
        const char* name;
        std::function<void(GatewaySetting&)> change;
        bool passwordKept;
        const char* problem;  // empty: saved
    };
    const Case cases[] = {
        {"Full", [](GatewaySetting&) {}, false, ""},
        {"OnlyCdmaEmpty", [](GatewaySetting& s) { s.senderCdma.clear(); }, false, ""},
        {"NoName", [](GatewaySetting& s) { s.name.clear(); }, false, "All Values Are Manditory"},
        {"BlankSender", [](GatewaySetting& s) { s.sender = QStringLiteral("  "); }, false,
         "All Values Are Manditory"},
        {"NoUser", [](GatewaySetting& s) { s.userId.clear(); }, false, "All Values Are Manditory"},
        {"NoPassword", [](GatewaySetting& s) { s.password.clear(); }, false, "All Values Are Manditory"},
        {"PasswordKept", [](GatewaySetting& s) { s.password.clear(); }, true, ""},
        {"BlankAddress", [](GatewaySetting& s) { s.address = QStringLiteral(" "); }, false,
         "All Values Are Manditory"},
        {"NotHttp", [](GatewaySetting& s) { s.address = QStringLiteral("gw:8080/send?"); }, false,
         "SMS IPin must start with http:// or https://"},
        {"Https", [](GatewaySetting& s) { s.address = QStringLiteral("https://gw/"); }, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GatewaySetting s = full;
        c.change(s);
        const std::optional<sms::SaveProblem> problem = sms::checkSetting(s, c.passwordKept);
        EXPECT_EQ(problem ? problem->text : QString(), QString::fromLatin1(c.problem));
        if (problem) {
            EXPECT_EQ(problem->title.toLower(), QStringLiteral("validate"));
        }
    }
}

// The window: pick, type, save, and what the boxes show after each button.
class GatewayWindowTest : public GatewayStoreTest {
protected:
    // Calls the load outright after choosing the name, so a test that uses it does not depend on
    // the keyboard focus leaving the list.
    void pick(sms::SmsGatewaySettingsWindow& w, const QString& name) {
        w.gatewayList->setCurrentIndex(w.gatewayList->findText(name));
        w.loadChosenGateway();
    }
    // The state after a save, a delete or a refresh: the list goes back to INSTACAMP, but the row
    // of that gateway is not loaded into the boxes.
    void expectRefreshed(sms::SmsGatewaySettingsWindow& w) {
        EXPECT_EQ(w.gatewayList->currentText(), QStringLiteral("INSTACAMP"));
        for (QLineEdit* box : {w.gsmSenderBox, w.cdmaSenderBox, w.userIdBox, w.passwordBox, w.addressBox})
            EXPECT_TRUE(box->text().isEmpty()) << box->objectName().toStdString();
    }
    testsupport::MessageRecorder messages;
};

TEST_P(GatewayWindowTest, SavePickAndDeleteAsTheUserSeesThem) {
    sms::SmsGatewaySettingsWindow w(db());
    w.prepareTable();
    EXPECT_EQ(w.gatewayList->count(), 17);
    EXPECT_EQ(w.gatewayList->currentIndex(), -1);
    EXPECT_EQ(w.passwordBox->echoMode(), QLineEdit::Password);

    // INSTACAMP stored, so Refresh leaves the boxes empty all the same.
    pick(w, QStringLiteral("INSTACAMP"));
    w.gsmSenderBox->setText(QStringLiteral("IC"));
    w.userIdBox->setText(QStringLiteral("icu"));
    w.passwordBox->setText(QStringLiteral("icp"));
    w.addressBox->setText(QStringLiteral("http://ic/?"));
    w.saveGateway();

    pick(w, QStringLiteral("INFINI"));
    EXPECT_TRUE(w.userIdBox->text().isEmpty());
    w.gsmSenderBox->setText(QStringLiteral(" BRNT "));
    w.userIdBox->setText(QStringLiteral("desk"));
    // The password box is still empty and INFINI has no stored password to keep, so this save is
    // refused. The other boxes stay as typed, and the next save only needs the password.
    w.addressBox->setText(QStringLiteral("https://gw/send?"));
    w.saveGateway();
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[1].text, QStringLiteral("All Values Are Manditory"));
    EXPECT_EQ(messages.messages[1].title, QStringLiteral("validate"));
    EXPECT_EQ(messages.messages[1].icon, msg::Icon::Warning);

    w.passwordBox->setText(QStringLiteral("s3cret"));
    w.saveGateway();
    EXPECT_EQ(messages.messages.back().text, QStringLiteral("SMS Gateway Setting Successfully Saved"));
    EXPECT_EQ(messages.messages.back().title, QStringLiteral("Message"));
    expectRefreshed(w);
    EXPECT_EQ(count(QStringLiteral("MSGGATEWAY = 'INFINI' AND MSGSENDER = 'BRNT' AND MSGPWD IS NULL")), 1);

    // Picked again: the password box stands for the stored password and never shows it.
    pick(w, QStringLiteral("INFINI"));
    EXPECT_EQ(w.userIdBox->text(), QStringLiteral("desk"));
    EXPECT_TRUE(w.passwordBox->text().isEmpty());
    EXPECT_EQ(w.passwordBox->placeholderText(), QStringLiteral("unchanged"));
    // A password is stored now, so the empty box means keep it: 's3cret' survives a save that
    // changes only the user.
    w.userIdBox->setText(QStringLiteral("desk2"));
    w.saveGateway();
    EXPECT_EQ(store().load(QStringLiteral("INFINI"))->password, QStringLiteral("s3cret"));
    EXPECT_EQ(store().load(QStringLiteral("INFINI"))->userId, QStringLiteral("desk2"));
    EXPECT_EQ(count(), 2);

    pick(w, QStringLiteral("INFINI"));
    // Refresh empties the boxes and leaves the table alone: the next pick and delete still find
    // INFINI, and the count falls from 2 to 1.
    w.refreshBoxes();
    expectRefreshed(w);
    pick(w, QStringLiteral("INFINI"));
    w.deleteGateway();
    EXPECT_EQ(messages.messages.back().text, QStringLiteral("SMS Gateway Setting Successfully Deleted"));
    expectRefreshed(w);
    EXPECT_EQ(count(), 1);
    pick(w, QStringLiteral("SMS4"));
    w.deleteGateway();  // no row: the same message
    EXPECT_EQ(messages.messages.back().text, QStringLiteral("SMS Gateway Setting Successfully Deleted"));

    const QString shots = qEnvironmentVariable("BRENIT_SCREENSHOT_DIR");
    if (!shots.isEmpty() && isSqlite()) {
        pick(w, QStringLiteral("INSTACAMP"));
        w.show();
        QApplication::processEvents();
        w.grab().save(QDir(shots).filePath(QStringLiteral("sms-gateway-setting.png")));
    }
}

// Leaving the list loads the row again only when the name differs from the one the boxes show,
// so what was typed into the boxes stays.
TEST_P(GatewayWindowTest, LeavingTheListReloadsOnlyAChangedName) {
    store().save({QStringLiteral("SMS2"),
                  QStringLiteral("S2"),
                  {},
                  QStringLiteral("u2"),
                  QStringLiteral("http://a/?"),
                  QStringLiteral("p")},
                 false);
    sms::SmsGatewaySettingsWindow w(db());
    w.prepareTable();
    w.show();
    // Focus moves between the boxes only in an active window; without this, leaving the list would
    // go unnoticed and nothing would be reloaded.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    pick(w, QStringLiteral("SMS2"));
    w.gatewayList->setFocus();
    w.userIdBox->setFocus();
    w.userIdBox->setText(QStringLiteral("typed"));
    w.gatewayList->setFocus();
    w.userIdBox->setFocus();
    EXPECT_EQ(w.userIdBox->text(), QStringLiteral("typed")) << "the same name: nothing reloaded";
    w.gatewayList->setFocus();
    w.gatewayList->setCurrentIndex(w.gatewayList->findText(QStringLiteral("INFINI")));
    w.userIdBox->setFocus();
    EXPECT_TRUE(w.userIdBox->text().isEmpty()) << "another name: its row (none) loaded";
    w.gatewayList->setFocus();
    w.gatewayList->setCurrentIndex(w.gatewayList->findText(QStringLiteral("SMS2")));
    w.userIdBox->setFocus();
    // "typed" was never saved, so the stored user comes back.
    EXPECT_EQ(w.userIdBox->text(), QStringLiteral("u2"));
}

// GatewayWindowTest derives from GatewayStoreTest but is a suite of its own, so each needs its
// line. The tests of the base are not run again under the derived name.
BRENIT_DATABASE_TEST_SUITE(GatewayStoreTest);
BRENIT_DATABASE_TEST_SUITE(GatewayWindowTest);

}  // namespace
