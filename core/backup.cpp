/*
 * Writes a backup of the schema sysadm and its log, and runs such backups one at a time on a
 * thread. run() checks the names, opens the log, dumps into a temporary file, counts the rows in
 * that file and only then renames it over the target. The helpers report trouble by throwing
 * Failure, and the single catch in run() turns it into the result, the log's last line and the
 * removal of the partial file. Runner calls run() on its thread and posts the outcome back to its
 * own.
 */
#include "core/backup.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryFile>
#include <QTextStream>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/clock.h"
#include "core/db/database.h"
#include "core/db/sqlitefile.h"

namespace core::backup {

namespace {

// what() returns a pointer into utf8_, so the bytes are kept as a member. text_ must stay declared
// before utf8_, which is built from it.
class Failure : public std::exception {
public:
    explicit Failure(QString text) : text_(std::move(text)), utf8_(text_.toUtf8()) {}
    const char* what() const noexcept override { return utf8_.constData(); }
    const QString& text() const { return text_; }

private:
    QString text_;
    QByteArray utf8_;
};

QString stamp() {
    return Clock::current().now().toString(QStringLiteral("dd-MM-yyyy hh:mm:ss"));
}

// The log, written line by line and flushed, so View Log shows how far a running backup is.
class Log {
public:
    // Throws when the file cannot be opened, so run() then has no log and the error reaches only
    // its result.
    explicit Log(const QString& path) : file_(path) {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            throw Failure(QStringLiteral("The log %1 cannot be written: %2")
                              .arg(QDir::toNativeSeparators(path), file_.errorString()));
    }
    void line(const QString& text) {
        file_.write(text.toUtf8());
        file_.write("\n");
        file_.flush();
    }

private:
    QFile file_;
};

// ---------------------------------------------------------------- SQLite

// The rows of each table of a SQLite file.
QList<TableRows> sqliteRows(const QString& file) {
    QList<TableRows> rows;
    for (const db::TableRowCount& table : db::sqliteTableRows(file)) rows.append({table.table, table.rows});
    return rows;
}

// One consistent copy of the sysadm file, compacted, into `target` (an empty file).
void dumpSqlite(const Request& request, const QString& target) {
    const QString source = db::sqliteSchemaFile(request.connection.dataDir, QStringLiteral("sysadm"));
    if (!QFileInfo(source).isFile())
        throw Failure(
            QStringLiteral("The database file %1 does not exist").arg(QDir::toNativeSeparators(source)));
    db::copySqliteFile(source, target);
}

// ---------------------------------------------------------------- PostgreSQL

// pg_dump's environment: the desk's own, without any libpq setting of its own, and the
// connection of the request. The password is handed over only here, never on the command line.
QProcessEnvironment dumpEnvironment(const db::ConnectionSettings& c) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited PGSERVICE or PGHOSTADDR, for instance, could send pg_dump to another server.
    // keys() returns a separate list, so removing inside the loop is fine.
    for (const QString& key : env.keys())
        if (key.startsWith(QLatin1String("PG"))) env.remove(key);
    env.insert(QStringLiteral("PGHOST"), c.host);
    env.insert(QStringLiteral("PGPORT"), QString::number(c.port));
    env.insert(QStringLiteral("PGDATABASE"), c.database);
    env.insert(QStringLiteral("PGUSER"), c.user);
    // With no password the variable stays unset, which leaves libpq free to look in the user's
    // password file.
    if (!c.password.isEmpty()) env.insert(QStringLiteral("PGPASSWORD"), c.password);
    // Limits the connecting, in seconds; the waits in dumpPostgres have no limit of their own.
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("30"));
    return env;
}

// The test for an empty password is needed: replacing an empty string would put the asterisks
// between all the characters.
QString scrubbed(QString text, const QString& password) {
    if (!password.isEmpty()) text.replace(password, QStringLiteral("********"));
    return text.trimmed();
}

void dumpPostgres(const Request& request, const QString& target) {
    QProcess process;
    process.setProcessEnvironment(dumpEnvironment(request.connection));
    process.setProgram(request.pgDumpProgram);
    process.setArguments({QStringLiteral("--schema=sysadm"), QStringLiteral("--format=plain"),
                          QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
                          QStringLiteral("--file=") + target});
    // A read from standard input meets the end of the file at once instead of waiting for someone
    // to type.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        throw Failure(
            QStringLiteral("%1 could not be started: %2").arg(request.pgDumpProgram, process.errorString()));
    // Waits as long as the dump takes and blocks the calling thread. QProcess gathers the error
    // output meanwhile, and it is read afterwards.
    process.waitForFinished(-1);
    const QString errors =
        scrubbed(QString::fromLocal8Bit(process.readAllStandardError()), request.connection.password);
    // Both are tested because the exit code means nothing after a crash.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Failure(QStringLiteral("%1 failed (exit code %2)%3")
                          .arg(request.pgDumpProgram)
                          .arg(process.exitCode())
                          .arg(errors.isEmpty() ? QString() : QStringLiteral(": ") + errors));
}

// The rows of each table of a plain dump: the lines of its COPY blocks.
QList<TableRows> dumpRows(const QString& file) {
    QFile dump(file);
    if (!dump.open(QIODevice::ReadOnly)) throw Failure(dump.errorString());
    QList<TableRows> rows;
    bool inCopy = false;
    while (!dump.atEnd()) {
        const QByteArray line = dump.readLine();
        if (inCopy) {
            if (line == "\\.\n" || line == "\\.") {
                inCopy = false;
            } else {
                // inCopy is set only after a table was appended, so last() exists here.
                ++rows.last().rows;
            }
        } else if (line.startsWith("COPY ") && line.trimmed().endsWith("FROM stdin;")) {
            // The name runs from position 5 to the next blank: in "COPY sysadm.parameter (a) FROM
            // stdin;" that blank is at 21, so 16 characters are taken.
            const QByteArray table = line.mid(5, line.indexOf(' ', 5) - 5);
            rows.append({QString::fromUtf8(table), 0});
            inCopy = true;
        }
    }
    std::sort(rows.begin(), rows.end(),
              [](const TableRows& a, const TableRows& b) { return a.table < b.table; });
    return rows;
}

// std::filesystem::rename replaces an existing target, which QFile::rename refuses to do.
void replaceFile(const QString& from, const QString& to) {
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                            std::filesystem::path(QFile::encodeName(to).toStdString()), error);
    if (error)
        throw Failure(
            QStringLiteral("%1 cannot be written: %2")
                .arg(QDir::toNativeSeparators(to), QString::fromLocal8Bit(error.message().c_str())));
}

}  // namespace

// The first failure wins: a blank name is reported even when the folder is missing too. Both
// separators are refused on every platform. Blanks around a name are not removed, so they become
// part of the file names.
Check check(const QString& folder, const QString& name) {
    if (name.trimmed().isEmpty()) return Check::NameMissing;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) return Check::NameHasPath;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return Check::FolderMissing;
    return Check::Ok;
}

Refusal refusal(Check check) {
    switch (check) {
        case Check::Ok:
            return {};
        case Check::FolderMissing:
            return {QStringLiteral("Specified Path Does not Exist"), QStringLiteral("Information")};
        case Check::NameHasPath:
            return {QStringLiteral("File Name (without Ext.) must be a name only, without \"/\" or \"\\\""),
                    QStringLiteral("Validate")};
        case Check::NameMissing:
            return {QStringLiteral("Enter the File Name (without Ext.)"), QStringLiteral("Validate")};
    }
    return {};
}

QString dumpFile(const QString& folder, const QString& name) {
    return QDir(folder).filePath(name + QStringLiteral(".dat"));
}

QString logFile(const QString& folder, const QString& name) {
    return QDir(folder).filePath(name + QStringLiteral(".log"));
}

// Failures come back in the result instead of as exceptions. `tables` and `bytes` may be filled
// although the backup failed, for example at the rename, so callers go by `ok`.
Result run(const Request& request) {
    Result result;
    const QString target = dumpFile(request.folder, request.name);
    std::unique_ptr<Log> log;
    // Names the temporary file while there is one to clean up, and is empty otherwise; the catch
    // goes by this.
    QString partial;
    try {
        // Checked before the log is opened, so refused names leave no file behind.
        if (const Check c = check(request.folder, request.name); c != Check::Ok)
            throw Failure(refusal(c).text);
        log = std::make_unique<Log>(logFile(request.folder, request.name));
        log->line(QStringLiteral("Backup of schema SYSADM started %1").arg(stamp()));
        log->line(QStringLiteral("Database: %1").arg(request.connection.describe()));
        log->line(QStringLiteral("Dump file: %1").arg(QDir::toNativeSeparators(target)));
        {
            // Made in the target folder, so the later rename stays within one file system and need
            // not copy.
            QTemporaryFile temporary(
                QDir(request.folder).filePath(request.name + QStringLiteral(".dat.XXXXXX")));
            // The object closes its handle at the end of this block, but the file has to outlive
            // it: the dump step writes to it by name.
            temporary.setAutoRemove(false);
            if (!temporary.open())
                throw Failure(QStringLiteral("No file can be written in %1: %2")
                                  .arg(QDir::toNativeSeparators(request.folder), temporary.errorString()));
            partial = temporary.fileName();
        }
        if (request.connection.backend == db::Backend::Sqlite) {
            dumpSqlite(request, partial);
            // Counted in the copy, not in the live database, so the log tells what the dump holds.
            result.tables = sqliteRows(partial);
        } else {
            dumpPostgres(request, partial);
            result.tables = dumpRows(partial);
        }
        result.bytes = QFileInfo(partial).size();
        replaceFile(partial, target);
        // From here the dump is in place, and a later exception must not try to remove it under
        // its old name.
        partial.clear();
        for (const TableRows& t : result.tables)
            log->line(QStringLiteral("%1: %2 rows").arg(t.table).arg(t.rows));
        log->line(QStringLiteral("Backup finished %1: %2 tables, %3 bytes")
                      .arg(stamp())
                      .arg(result.tables.size())
                      .arg(result.bytes));
        result.ok = true;
    } catch (const std::exception& e) {
        result.error = scrubbed(QString::fromUtf8(e.what()), request.connection.password);
        if (!partial.isEmpty()) QFile::remove(partial);
        if (log) log->line(QStringLiteral("Backup failed %1: %2").arg(stamp(), result.error));
    }
    return result;
}

// ---------------------------------------------------------------- Runner

Runner::Runner(QObject* parent) : QObject(parent) {}

// A QThread must not be destroyed while it runs, so this blocks until the backup has ended. Its
// queued finished() is then no longer delivered.
Runner::~Runner() {
    if (thread_ == nullptr) return;
    thread_->wait();
    delete thread_;
}

Runner& Runner::instance() {
    // As a child of the application object the runner is deleted together with it, which is when
    // the destructor waits. The application must exist before the first call.
    static Runner* runner = new Runner(QCoreApplication::instance());
    return *runner;
}

bool Runner::start(const Request& request) {
    bool idle = false;
    // Test and set are one atomic step, so of two callers only one gets past it.
    if (!running_.compare_exchange_strong(idle, true)) return false;
    // The last thread has posted its result by now but may still be returning, hence the wait
    // before the delete.
    if (thread_ != nullptr) {
        thread_->wait();
        delete thread_;
    }
    // The request is captured by value, as the caller's copy may be gone before the thread reads
    // it.
    thread_ = QThread::create([this, request] {
        const Result result = run(request);
        const QString file = dumpFile(request.folder, request.name);
        QMetaObject::invokeMethod(
            this,
            [this, file, result] {
                // Cleared before the signal, so a slot of finished() can start the next backup
                // right away.
                running_ = false;
                emit finished(file, result.ok, result.error);
            },
            Qt::QueuedConnection);
    });
    thread_->start();
    return true;
}

// Call it on the runner's own thread, whose events deliver the end of the backup.
void Runner::waitForIdle() {
    if (!running_) return;
    // running_ turns false on this thread only, just before finished() is sent.
    QEventLoop loop;
    connect(this, &Runner::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace core::backup
