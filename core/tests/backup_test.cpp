/*
 * Tests a backup of the schema sysadm, from the checks on its target folder and name up to a
 * restore. Plain tests cover those checks and, with a shell script in place of pg_dump, how the
 * dump program is called and how its failure is reported. The parameterized tests fill a real test
 * database, run the backup and compare the source with a second database built from the dump. That
 * restore differs by backend: an SQLite dump is a database file copied into place, a PostgreSQL
 * dump is a script run by psql.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "core/backup.h"
#include "core/db/query.h"
#include "core/schema/schemaupgrade.h"
#include "testsupport/databasetest.h"
#include "testsupport/files.h"

namespace backup = core::backup;

namespace {

QString readText(const QString& path) {
    return QString::fromUtf8(testsupport::readFile(path));
}

using testsupport::writeFile;

// The rows of every table of the schema sysadm.
QMap<QString, qint64> sysadmRows(db::Database& db) {
    // Each backend has its own catalog. The SQLite filter drops internal tables such as
    // sqlite_sequence, the PostgreSQL one drops views, so both lists hold ordinary tables only.
    const QString list = db.backend() == db::Backend::Sqlite
                             ? QStringLiteral(
                                   "SELECT name FROM sysadm.sqlite_master WHERE type = 'table'"
                                   " AND name NOT LIKE 'sqlite%'")
                             : QStringLiteral(
                                   "SELECT table_name FROM information_schema.tables"
                                   " WHERE table_schema = 'sysadm' AND table_type = 'BASE TABLE'");
    QStringList tables;
    {
        // The names are read to the end and the query closed before the counts start, so no
        // catalog cursor is open while the tables are read.
        db::Query q(db, list);
        q.exec();
        while (q.next()) tables << q.text(0);
    }
    QMap<QString, qint64> rows;
    // Keys are lower case so that maps from different sources match whatever case the catalog
    // reports. The count quotes the name in its original spelling, because PostgreSQL compares
    // quoted names exactly.
    for (const QString& t : tables)
        rows.insert(t.toLower(),
                    db.scalar(QStringLiteral("SELECT count(*) FROM sysadm.\"%1\"").arg(t)).toLongLong());
    return rows;
}

TEST(BackupCheck, RefusesAMissingFolderAMissingNameAndANameWithAPath) {
    QTemporaryDir folder;
    // Gives the FolderIsAFile case a path that exists but is no directory.
    writeFile(folder.filePath(QStringLiteral("plain.txt")), "x");
    struct Case {
        const char* name;
        QString folder;
        QString file;
        backup::Check expected;
    };
    // The name is judged before the folder: BlankNameInAMissingFolder has both faults and expects
    // NameMissing. Blank means whitespace of any kind here, a tab included.
    const Case cases[] = {
        {"Fine", folder.path(), QStringLiteral("DESK"), backup::Check::Ok},
        {"FolderWithClosingSeparator", folder.path() + QLatin1Char('/'), QStringLiteral("DESK"),
         backup::Check::Ok},
        {"EmptyName", folder.path(), QString(), backup::Check::NameMissing},
        {"BlankName", folder.path(), QStringLiteral("   "), backup::Check::NameMissing},
        {"BlankNameInAMissingFolder", QString(), QStringLiteral(" \t"), backup::Check::NameMissing},
        {"MissingFolder", folder.filePath(QStringLiteral("absent")), QStringLiteral("DESK"),
         backup::Check::FolderMissing},
        {"EmptyFolder", QString(), QStringLiteral("DESK"), backup::Check::FolderMissing},
        {"FolderIsAFile", folder.filePath(QStringLiteral("plain.txt")), QStringLiteral("DESK"),
         backup::Check::FolderMissing},
        {"Slash", folder.path(), QStringLiteral("a/b"), backup::Check::NameHasPath},
        {"Backslash", folder.path(), QStringLiteral("a\\b"), backup::Check::NameHasPath},
        {"Parent", folder.path(), QStringLiteral("../x"), backup::Check::NameHasPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(backup::check(c.folder, c.file), c.expected);
    }
    EXPECT_EQ(backup::dumpFile(folder.path() + QLatin1Char('/'), QStringLiteral("DESK")),
              folder.filePath(QStringLiteral("DESK.dat")))
        << "a closing separator is not doubled";
    EXPECT_EQ(backup::refusal(backup::Check::FolderMissing).text,
              QStringLiteral("Specified Path Does not Exist"));
    EXPECT_EQ(backup::refusal(backup::Check::FolderMissing).title, QStringLiteral("Information"));
}

// pg_dump is started with an argument list; the password reaches it only in its environment, and
// neither its arguments nor the log hold it.
TEST(BackupDump, PostgresPasswordGoesOnlyIntoTheEnvironment) {
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("fake_dump"));
    // The script writes its arguments one per line, and three environment variables joined by |,
    // into files beside itself. It then prints an error and exits with 3 without creating a dump,
    // so the run has to report failure from the exit status and stderr.
    writeFile(
        program,
        "#!/bin/sh\n"
        "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n"
        "printf '%s|%s|%s' \"$PGPASSWORD\" \"$PGDATABASE\" \"$PGSERVICE\" > \"$(dirname \"$0\")/env.txt\"\n"
        "echo 'connection refused' >&2\n"
        "exit 3\n",
        true);
    // Set in the test's own process, where a child would inherit it. A service name could redirect
    // libpq to other connection settings, so the third field of env.txt must come out empty. It is
    // unset right after the run to keep it from later tests.
    qputenv("PGSERVICE", "elsewhere");
    backup::Request request;
    request.folder = folder.path();
    request.name = QStringLiteral("DESK");
    request.connection.backend = db::Backend::Postgres;
    // The space and the semicolon would split the name if it passed through a shell; it has to
    // arrive whole in PGDATABASE.
    request.connection.database = QStringLiteral("desk; drop");
    request.connection.password = QStringLiteral("s3cret-pw");
    request.pgDumpProgram = program;
    const backup::Result result = backup::run(request);
    qunsetenv("PGSERVICE");

    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QStringLiteral("connection refused"))) << result.error.toStdString();
    // Skipping empty parts drops the piece after the last newline. The count is asserted before
    // args[0] and args[4] are read, since a shorter list would be indexed past its end.
    const QStringList args =
        readText(folder.filePath(QStringLiteral("args.txt"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(args.size(), 5);
    EXPECT_EQ(args[0], QStringLiteral("--schema=sysadm"));
    EXPECT_TRUE(args[4].startsWith(QStringLiteral("--file=") + folder.path()))
        << "written into the folder first";
    EXPECT_FALSE(args.join(QLatin1Char(' ')).contains(QStringLiteral("s3cret-pw")));
    EXPECT_EQ(readText(folder.filePath(QStringLiteral("env.txt"))), QStringLiteral("s3cret-pw|desk; drop|"))
        << "the password and the database by environment, the caller's own libpq settings left out";
    const QString log = readText(backup::logFile(folder.path(), QStringLiteral("DESK")));
    EXPECT_TRUE(log.contains(QStringLiteral("Backup failed"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("s3cret-pw")));
    EXPECT_FALSE(QFile::exists(backup::dumpFile(folder.path(), QStringLiteral("DESK"))));
    // The pattern matches DESK.dat itself as well as names with something appended to it.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("DESK.dat*")}, QDir::Files), QStringList())
        << "no partial file stays";
}

class BackupTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        schema::PrepareDatabase(db());
        // Trades 1, 2 and 3 with quantities 25, 50 and 75; the restore test looks for these three
        // rows in the log.
        for (int i = 1; i <= 3; ++i)
            db().exec(
                QStringLiteral("INSERT INTO sysadm.fotrnmast (TRADENO, CLIENTCODE, TRADESTATUS, TRN_QTY)"
                               " VALUES (:no, 'C1', '11', :q)"),
                {{QStringLiteral(":no"), QString::number(i)}, {QStringLiteral(":q"), 25 * i}});
        // Stored as O'Brien, "A", a tab and B: characters a dump must carry through its own
        // quoting. In PostgreSQL's COPY text format a raw tab would separate columns.
        db().exec(QStringLiteral(
            "INSERT INTO sysadm.PARTYMST (PAR_CODE, PAR_NAME) VALUES ('C1', 'O''Brien, \"A\"\tB')"));
        db().exec(QStringLiteral("INSERT INTO sysadm.holding (PARTY_CD, VALUE) VALUES ('C1', 1250.5)"));
    }

    // Leaves pgDumpProgram at its default; a test that wants a failing run changes the returned
    // request.
    backup::Request request(const QString& folder, const QString& name = QStringLiteral("DESK")) {
        backup::Request r;
        r.folder = folder;
        r.name = name;
        r.connection = connectionSettings();
        return r;
    }

    // A new empty database holding what the dump holds.
    std::unique_ptr<db::Database> restore(const QString& dump, QTemporaryDir& into, QString* pgName) {
        // The copy has to come before the open, under the file name the schema sysadm is looked up
        // by. QFile::copy does not overwrite, so the target folder must not hold that file yet.
        if (isSqlite()) {
            db::ConnectionSettings s;
            s.dataDir = into.path();
            EXPECT_TRUE(QFile::copy(dump, db::sqliteSchemaFile(s.dataDir, QStringLiteral("sysadm"))));
            return db::Database::open(s);
        }
        // The caller owns this database and gets its name through pgName to drop it later. On
        // SQLite pgName is left untouched.
        db::ConnectionSettings s = testsupport::createPostgresTestDatabase();
        *pgName = s.database;
        QProcess psql;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGHOST"), s.host);
        env.insert(QStringLiteral("PGPORT"), QString::number(s.port));
        env.insert(QStringLiteral("PGUSER"), s.user);
        env.insert(QStringLiteral("PGDATABASE"), s.database);
        // An empty password is not exported, which leaves libpq free to use one from the inherited
        // environment or a password file.
        if (!s.password.isEmpty()) env.insert(QStringLiteral("PGPASSWORD"), s.password);
        psql.setProcessEnvironment(env);
        // ON_ERROR_STOP makes psql stop with a nonzero exit code at the first failing statement;
        // without it the script would run on and the exit code below would still be 0. -X keeps a
        // personal psqlrc from changing the session.
        psql.start(QStringLiteral("psql"), {QStringLiteral("-q"), QStringLiteral("-X"), QStringLiteral("-v"),
                                            QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-f"), dump});
        EXPECT_TRUE(psql.waitForFinished(-1));
        EXPECT_EQ(psql.exitCode(), 0) << psql.readAllStandardError().toStdString();
        return db::Database::open(s);
    }
};

TEST_P(BackupTest, ABackupRestoresIntoAnEmptyDatabaseWithTheSameRows) {
    QTemporaryDir folder;
    const backup::Result result = backup::run(request(folder.path()));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    const QString dump = backup::dumpFile(folder.path(), QStringLiteral("DESK"));
    EXPECT_GT(result.bytes, 0);
    EXPECT_EQ(QFileInfo(dump).size(), result.bytes);
    EXPECT_EQ(QFile::permissions(dump) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions())
        << "readable by the user only";

    const QMap<QString, qint64> source = sysadmRows(db());
    // Guards the comparisons below, which would pass without proving anything if the source listed
    // no tables.
    ASSERT_GE(source.size(), 30);
    QMap<QString, qint64> logged;
    // Keeps the part after the last dot, so sysadm.fotrnmast becomes fotrnmast and matches the
    // keys of sysadmRows. A table missing from the result counts as 0 below, which passes only if
    // the source table is empty.
    for (const backup::TableRows& t : result.tables)
        logged.insert(t.table.section(QLatin1Char('.'), -1).toLower(), t.rows);
    // The log counts the tables that hold rows at least (a plain dump has a block per table).
    for (auto it = source.begin(); it != source.end(); ++it)
        EXPECT_EQ(logged.value(it.key(), 0), it.value()) << it.key().toStdString();
    const QString log = readText(backup::logFile(folder.path(), QStringLiteral("DESK")));
    EXPECT_TRUE(log.contains(QStringLiteral("fotrnmast: 3 rows"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Backup finished"))) << log.toStdString();

    QTemporaryDir into;
    QString pgName;
    {
        std::unique_ptr<db::Database> restored = restore(dump, into, &pgName);
        ASSERT_TRUE(restored);
        // Whole maps are compared, so a table missing from the restored database or added to it
        // fails as well as a wrong count.
        EXPECT_EQ(sysadmRows(*restored), source);
        EXPECT_EQ(restored->scalar(QStringLiteral("SELECT PAR_NAME FROM sysadm.PARTYMST")).toString(),
                  QStringLiteral("O'Brien, \"A\"\tB"));
    }
    // Runs after the block above has closed the restored connection, because PostgreSQL refuses to
    // drop a database that is in use.
    if (!pgName.isEmpty()) testsupport::dropPostgresTestDatabase(pgName);
}

TEST_P(BackupTest, AnEarlierBackupIsReplacedOnlyByASuccessfulOne) {
    QTemporaryDir folder;
    const QString dump = backup::dumpFile(folder.path(), QStringLiteral("DESK"));
    writeFile(dump, "the earlier backup");
    // Each backend needs its own way to fail: SQLite gets a data folder that does not exist,
    // PostgreSQL a dump program that does not exist.
    backup::Request failing = request(folder.path());
    if (isSqlite())
        failing.connection.dataDir = folder.filePath(QStringLiteral("absent"));
    else
        failing.pgDumpProgram = folder.filePath(QStringLiteral("absent_pg_dump"));
    const backup::Result failed = backup::run(failing);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(readText(dump), QStringLiteral("the earlier backup"));
    EXPECT_TRUE(readText(backup::logFile(folder.path(), QStringLiteral("DESK"))).contains(failed.error));
    // The dot after dat leaves the earlier backup DESK.dat out of the match, so only leftovers
    // with a further suffix would be listed.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("DESK.dat.*")}, QDir::Files), QStringList());

    // Same folder and name as the failed run, so this also shows that the failure does not block
    // the next backup.
    const backup::Result done = backup::run(request(folder.path()));
    ASSERT_TRUE(done.ok) << done.error.toStdString();
    EXPECT_NE(readText(dump), QStringLiteral("the earlier backup"));
    EXPECT_EQ(QFileInfo(dump).size(), done.bytes);
}

BRENIT_DATABASE_TEST_SUITE(BackupTest);

}  // namespace
