#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "core/db/database.h"
#include "core/db/tabledef.h"

namespace testsupport {

// A test run on both backends, each case on a fresh database: SQLite in a temporary folder,
// PostgreSQL as a new database on the server named by BRENIT_TEST_PG_URL. Without that
// variable the PostgreSQL cases are skipped with the reason; with it, an unreachable server
// fails them.
//
// A fixture sets itself up in SetUpDatabase(), which runs once this case's database is open
// (never for a skipped case or one whose database could not be opened).
class DatabaseTest : public ::testing::TestWithParam<db::Backend> {
protected:
    void SetUp() final;
    void TearDown() override;
    // The fixture's own set-up, on the open database.
    virtual void SetUpDatabase() {}

    db::Database& db() { return *database_; }
    db::Backend backend() const { return GetParam(); }
    bool isSqlite() const { return GetParam() == db::Backend::Sqlite; }
    // The connection settings of this case's database (to open a second connection).
    const db::ConnectionSettings& connectionSettings() const { return settings_; }

    std::unique_ptr<db::Database> database_;

private:
    void openDatabase();

    QTemporaryDir dir_;
    db::ConnectionSettings settings_;
    QString pgDatabase_;
};

std::string backendTestName(const ::testing::TestParamInfo<db::Backend>& info);

// Creates the tables, in the order given, with db::SchemaEditor (a fixture's SetUpDatabase).
void createTables(db::Database& db, const QList<db::TableDef>& tables);

// Opens a fresh PostgreSQL database for a test; returns its settings. Throws db::DbError.
db::ConnectionSettings createPostgresTestDatabase();
void dropPostgresTestDatabase(const QString& name);
// True when BRENIT_TEST_PG_URL is set.
bool postgresConfigured();

}  // namespace testsupport

#define BRENIT_DATABASE_TEST_SUITE(Suite)                                                                    \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::Values(db::Backend::Sqlite, db::Backend::Postgres), \
                             ::testsupport::backendTestName)
