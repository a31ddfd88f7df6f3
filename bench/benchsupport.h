#pragma once

// What the benchmark programs share: the databases they measure on (SQLite in a folder of their
// own; PostgreSQL as a database made for the run on the server BRENIT_BENCH_PG_URL, else
// BRENIT_TEST_PG_URL, names, dropped afterwards), the names their generated days use, and the
// end of their main().
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/db/connectionsettings.h"
#include "core/db/database.h"
#include "core/db/dberror.h"

namespace benchsupport {

// The PostgreSQL server to measure on: BRENIT_BENCH_PG_URL, else BRENIT_TEST_PG_URL; empty when
// neither is set.
inline QString postgresUrl() {
    const QString url = qEnvironmentVariable("BRENIT_BENCH_PG_URL");
    return url.isEmpty() ? qEnvironmentVariable("BRENIT_TEST_PG_URL") : url;
}

// The settings of that server's administration connection (the password only from the URL);
// false when no server is named or the text is not a postgresql:// URL.
inline bool postgresServer(db::ConnectionSettings* admin) {
    db::ConnectionSettings settings;
    settings.backend = db::Backend::Postgres;
    settings.password.clear();
    const QString url = postgresUrl();
    if (url.isEmpty() || !db::ConnectionSettings::fromUrl(url, &settings) ||
        settings.backend != db::Backend::Postgres)
        return false;
    *admin = settings;
    return true;
}

// A database of the benchmark's own, open while this object lives: SQLite in a temporary folder,
// or on PostgreSQL a new database ("brenit_bench_<tag>_...") dropped again at the end.
class ScratchDatabase {
public:
    // Throws db::DbError when the database cannot be made, on PostgreSQL also when no server is
    // named.
    ScratchDatabase(db::Backend backend, const QString& tag) : backend_(backend) {
        if (backend == db::Backend::Sqlite) {
            if (!dir_.isValid()) throw db::DbError(QStringLiteral("cannot make a temporary folder"));
            db::ConnectionSettings settings;
            settings.dataDir = dir_.path();
            database_ = db::Database::open(settings);
            return;
        }
        if (!postgresServer(&admin_))
            throw db::DbError(
                QStringLiteral("set BRENIT_BENCH_PG_URL or BRENIT_TEST_PG_URL to a postgresql:// URL"));
        const QString name = QStringLiteral("brenit_bench_%1_%2_%3")
                                 .arg(tag)
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
        openAdmin()->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0").arg(name));
        pgName_ = name;
        db::ConnectionSettings own = admin_;
        own.database = name;
        try {
            database_ = db::Database::open(own);
        } catch (const db::DbError&) {
            drop();
            throw;
        }
    }
    ~ScratchDatabase() {
        database_.reset();
        drop();
    }
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    db::Database& db() { return *database_; }
    db::Backend backend() const { return backend_; }
    // "SQLite" or "PostgreSQL", for the benchmarks' names and labels.
    QString backendName() const { return db::backendName(backend_); }

private:
    // The server's own database, where the benchmark's database is made and dropped; no schemas.
    std::unique_ptr<db::Database> openAdmin() const {
        return db::Database::open(admin_, {}, db::Database::Schemas::Skip);
    }

    void drop() {
        if (pgName_.isEmpty()) return;
        try {
            openAdmin()->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(pgName_));
        } catch (const db::DbError& e) {
            std::fprintf(stderr, "cannot drop the benchmark database %s: %s\n", qPrintable(pgName_),
                         e.what());
        }
        pgName_.clear();
    }

    db::Backend backend_;
    QTemporaryDir dir_;
    db::ConnectionSettings admin_;
    QString pgName_;
    std::unique_ptr<db::Database> database_;
};

// The databases a program measures on: SQLite always, PostgreSQL too when a server is named.
inline std::vector<std::unique_ptr<ScratchDatabase>> scratchDatabases(const QString& tag) {
    std::vector<std::unique_ptr<ScratchDatabase>> all;
    all.push_back(std::make_unique<ScratchDatabase>(db::Backend::Sqlite, tag));
    db::ConnectionSettings admin;
    if (postgresServer(&admin)) all.push_back(std::make_unique<ScratchDatabase>(db::Backend::Postgres, tag));
    return all;
}

// ---------------------------------------------------------------- the generated days

// The code of the i-th client (from 0): "C00001", "C00002", ...
inline QString clientCode(int i) {
    return QStringLiteral("C%1").arg(i + 1, 5, 10, QLatin1Char('0'));
}

// The sixteen risk-array columns of system.repcat$_param_file: PARA01 to PARA16.
inline QStringList riskArrayColumns() {
    QStringList columns;
    for (int i = 1; i <= 16; ++i) columns << QStringLiteral("PARA%1").arg(i, 2, 10, QLatin1Char('0'));
    return columns;
}

// ---------------------------------------------------------------- main()

// Widget benchmarks draw on the offscreen platform unless QT_QPA_PLATFORM names another; call
// before the QApplication is made.
inline void useOffscreenPlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Reads the benchmark options from the command line and runs the benchmarks they select; the
// program's exit code. Call it while the application object lives.
inline int runBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

}  // namespace benchsupport
