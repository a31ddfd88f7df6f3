/*
 * Checks how AppSettings reads and writes connection settings and link profiles, and how
 * openLinkDatabase() uses such a profile. Each test works on an ini file in a temporary directory
 * of its own, with the two environment variables that override the connection unset at the start.
 * The tests that write a connection read it back through a fresh object, so that what they compare
 * has gone through the file.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "core/appsettings.h"
#include "core/linkdatabase.h"

using core::AppSettings;

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // A null value unsets the variable, while an empty but non-null one sets it to nothing. The
    // old state is taken in the initializers, before the body changes it; had_ is kept apart
    // because qgetenv() gives an empty array both for an unset variable and for an empty one.
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // The pointer is kept, not the text, so the name must outlive the object, as a string literal
    // does.
    const char* name_;
    bool had_;
    QByteArray old_;
};

class AppSettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("brenit.ini")); }
    // Without these two, a variable set in the shell that runs the tests would override the file.
    // The old values return when the fixture is destroyed after each test.
    ScopedEnv noData{"BRENIT_DATA_DIR", QByteArray()};
    ScopedEnv noUrl{"BRENIT_DB_URL", QByteArray()};
};

TEST_F(AppSettingsTest, DefaultsAreTheOriginalLogin) {
    AppSettings settings(file());
    const db::ConnectionSettings c = settings.connection();
    EXPECT_EQ(c.backend, db::Backend::Sqlite);
    EXPECT_EQ(c.user, QStringLiteral("SYSTEM"));
    EXPECT_EQ(c.password, QStringLiteral("tulipxo"));
    EXPECT_EQ(c.serviceAlias, QStringLiteral("brenit"));
    EXPECT_FALSE(c.dataDir.isEmpty());
    EXPECT_FALSE(c.describe().contains(QStringLiteral("tulipxo")));
}

TEST_F(AppSettingsTest, FileIsUserOnlyAndHoldsNoDefaultPassword) {
    {
        AppSettings settings(file());
        db::ConnectionSettings c = settings.connection();
        c.backend = db::Backend::Postgres;
        settings.setConnection(c);
        settings.sync();
    }
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    EXPECT_FALSE(content.contains("tulipxo"));
    EXPECT_TRUE(content.contains("postgres"));
    // No permission bit of group or others may be left after the mask; the owner's bits are not
    // looked at.
    EXPECT_EQ(QFile::permissions(file()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // The password is absent from the file yet comes back here, so the default is filled in on
    // reading.
    AppSettings again(file());
    EXPECT_EQ(again.connection().backend, db::Backend::Postgres);
    EXPECT_EQ(again.connection().password, QStringLiteral("tulipxo"));
}

TEST_F(AppSettingsTest, EnvironmentOverridesTheConnection) {
    {
        // The inner scope puts the variable back to unset before the URL is tried.
        ScopedEnv data("BRENIT_DATA_DIR", "/tmp/brenit-data");
        EXPECT_EQ(AppSettings(file()).connection().dataDir, QStringLiteral("/tmp/brenit-data"));
    }
    // Nothing stands between the @ and the slash, so the host comes from the query, here a socket
    // directory, and the path gives the database name.
    ScopedEnv url("BRENIT_DB_URL", "postgresql://desk:pw@/risk?host=/run/pg&port=55432");
    const db::ConnectionSettings c = AppSettings(file()).connection();
    EXPECT_EQ(c.backend, db::Backend::Postgres);
    EXPECT_EQ(c.user, QStringLiteral("desk"));
    EXPECT_EQ(c.password, QStringLiteral("pw"));
    EXPECT_EQ(c.host, QStringLiteral("/run/pg"));
    EXPECT_EQ(c.port, 55432);
    EXPECT_EQ(c.database, QStringLiteral("risk"));
}

// Seconds in the file; a value that is not a positive number keeps the default bound.
TEST_F(AppSettingsTest, SchemaLockTimeoutIsReadInSeconds) {
    struct Case {
        const char* written;  // nullptr: not in the file
        int expectedMs;
    };
    const Case cases[] = {{nullptr, 15000}, {"3", 3000}, {"0", 15000}, {"-2", 15000}, {"soon", 15000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written != nullptr ? c.written : "absent");
        // A raw QSettings puts the text in as a hand edit would, "soon" included; sync() gets it
        // into the file before AppSettings reads it.
        QSettings raw(file(), QSettings::IniFormat);
        if (c.written != nullptr)
            raw.setValue(QStringLiteral("database/schemaLockTimeout"), QString::fromLatin1(c.written));
        else
            raw.remove(QStringLiteral("database/schemaLockTimeout"));
        raw.sync();
        EXPECT_EQ(AppSettings(file()).connection().schemaLockTimeoutMs, c.expectedMs);
    }
    // Written back as it was read: another bound in seconds, the default not at all.
    for (const int ms : {4000, 15000}) {
        {
            // The order counts: 4000 leaves an entry in the file, so the pass with 15000 shows
            // that setting the default removes it rather than merely not writing it.
            AppSettings settings(file());
            db::ConnectionSettings c = settings.connection();
            c.schemaLockTimeoutMs = ms;
            settings.setConnection(c);
            settings.sync();
        }
        EXPECT_EQ(AppSettings(file()).connection().schemaLockTimeoutMs, ms);
        EXPECT_EQ(
            QSettings(file(), QSettings::IniFormat).contains(QStringLiteral("database/schemaLockTimeout")),
            ms != 15000);
    }
}

TEST_F(AppSettingsTest, LinkProfilesAreChosenByNameOnly) {
    AppSettings settings(file());
    db::ConnectionSettings backOffice;
    backOffice.backend = db::Backend::Sqlite;
    backOffice.dataDir = QStringLiteral("/srv/backoffice");
    settings.setLinkProfile(QStringLiteral("NSELINK"), backOffice);
    db::ConnectionSettings found;
    // Stored in capitals and found in small letters: the lookup ignores case.
    ASSERT_TRUE(settings.linkProfile(QStringLiteral("nselink"), &found));
    EXPECT_EQ(found.dataDir, QStringLiteral("/srv/backoffice"));
    EXPECT_FALSE(settings.linkProfile(QStringLiteral("OTHER"), &found));
    EXPECT_FALSE(settings.linkProfile(QString(), &found));
}

TEST_F(AppSettingsTest, LinkDatabaseOpensAConfiguredProfileOrSaysWhyNot) {
    AppSettings settings(file());
    db::ConnectionSettings backOffice;
    backOffice.backend = db::Backend::Sqlite;
    backOffice.dataDir = dir.filePath(QStringLiteral("backoffice"));
    settings.setLinkProfile(QStringLiteral("NSELINK"), backOffice);
    db::ConnectionSettings unreachable;
    unreachable.backend = db::Backend::Postgres;
    // A path in the temporary directory where no server listens, so the connection fails without
    // any network.
    unreachable.host = dir.filePath(QStringLiteral("no-server"));
    unreachable.database = QStringLiteral("bo");
    unreachable.user = QStringLiteral("bo");
    unreachable.password = QStringLiteral("s3cret-pass");
    settings.setLinkProfile(QStringLiteral("DOWN"), unreachable);

    const auto linked = core::openLinkDatabase(settings, QStringLiteral("nselink"));
    ASSERT_NE(linked, nullptr);
    linked->exec(QStringLiteral("CREATE TABLE sysadm.probe (x INTEGER)"));

    struct Case {
        const char* profile;
        const char* named;
    };
    for (const Case& c : {Case{"", "no link profile"}, Case{"OTHER", "OTHER"}, Case{"DOWN", "DOWN"}}) {
        try {
            core::openLinkDatabase(settings, QString::fromLatin1(c.profile),
                                   QStringLiteral("The back office"));
            // Not fatal, so the remaining profiles are still tried.
            ADD_FAILURE() << "opened " << c.profile;
        } catch (const core::LinkUnavailable& e) {
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("The back office"))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QLatin1String(c.named))) << e.text().toStdString();
            EXPECT_FALSE(e.text().contains(QStringLiteral("s3cret"))) << e.text().toStdString();
        }
    }
}

}  // namespace
