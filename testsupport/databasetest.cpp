#include "testsupport/databasetest.h"

#include <QCoreApplication>
#include <QUuid>

#include "core/db/dberror.h"
#include "core/db/schemaeditor.h"

namespace testsupport {

namespace {
// The server's own database, where test databases are created and dropped.
db::ConnectionSettings adminSettings() {
    db::ConnectionSettings settings;
    settings.backend = db::Backend::Postgres;
    settings.password.clear();
    if (!db::ConnectionSettings::fromUrl(qEnvironmentVariable("BRENIT_TEST_PG_URL"), &settings))
        throw db::DbError(QStringLiteral("BRENIT_TEST_PG_URL is not a postgresql:// URL"));
    return settings;
}

// A connection to the server's own database makes no schemas there.
std::unique_ptr<db::Database> openAdmin(const db::ConnectionSettings& settings) {
    return db::Database::open(settings, {}, db::Database::Schemas::Skip);
}
}  // namespace

bool postgresConfigured() {
    return !qEnvironmentVariableIsEmpty("BRENIT_TEST_PG_URL");
}

db::ConnectionSettings createPostgresTestDatabase() {
    db::ConnectionSettings settings = adminSettings();
    const QString name = QStringLiteral("brenit_t_%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    {
        auto admin = openAdmin(settings);
        // From PostgreSQL 15 a new database is by default copied block by block through the
        // write-ahead log: for the small template of a test, several times slower than copying
        // its files (which older servers always do, and which they do not let one ask for).
        const bool fileCopy = admin->scalar(QStringLiteral("SHOW server_version_num")).toInt() >= 150000;
        admin->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0%2")
                        .arg(name, fileCopy ? QStringLiteral(" STRATEGY FILE_COPY") : QString()));
    }
    settings.database = name;
    return settings;
}

void dropPostgresTestDatabase(const QString& name) {
    try {
        auto admin = openAdmin(adminSettings());
        admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    } catch (const db::DbError& e) {
        ADD_FAILURE() << "Cannot drop the test database: " << e.what();
    }
}

void DatabaseTest::SetUp() {
    openDatabase();
    if (IsSkipped() || HasFatalFailure()) return;
    SetUpDatabase();
}

// Returns early (skipped or failed) when there is no database to run the case on.
void DatabaseTest::openDatabase() {
    if (GetParam() == db::Backend::Sqlite) {
        ASSERT_TRUE(dir_.isValid());
        settings_.backend = db::Backend::Sqlite;
        settings_.dataDir = dir_.path();
    } else {
        if (!postgresConfigured()) GTEST_SKIP() << "PostgreSQL not configured: set BRENIT_TEST_PG_URL";
        try {
            settings_ = createPostgresTestDatabase();
        } catch (const db::DbError& e) {
            FAIL() << "PostgreSQL is configured but unreachable: " << e.what();
        }
        pgDatabase_ = settings_.database;
    }
    try {
        database_ = db::Database::open(settings_);
    } catch (const db::DbError& e) {
        FAIL() << "Cannot open the test database: " << e.what();
    }
}

void DatabaseTest::TearDown() {
    database_.reset();
    if (!pgDatabase_.isEmpty()) dropPostgresTestDatabase(pgDatabase_);
}

void createTables(db::Database& db, const QList<db::TableDef>& tables) {
    db::SchemaEditor editor(db);
    for (const db::TableDef& table : tables) editor.createTable(table);
}

std::string backendTestName(const ::testing::TestParamInfo<db::Backend>& info) {
    return db::backendName(info.param).toStdString();
}

}  // namespace testsupport
