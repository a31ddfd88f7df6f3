#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>

#include "core/db/connectionsettings.h"

// The database backup: the schema SYSADM into the file F/N.dat of a folder F the user names,
// with a log F/N.log of our own (start, end, the rows of each table or the error).
//
// SQLite: a copy of the sysadm file as one consistent snapshot (VACUUM INTO, the path bound).
// PostgreSQL: pg_dump of the schema sysadm in plain SQL, started with an argument list; where and
// as whom it connects, the password included, it finds only in its environment.
//
// The dump is written into a temporary file of the folder, readable by the user only, and put in
// place of F/N.dat only once it is whole: an existing F/N.dat stays when a backup fails.
namespace core::backup {

struct Request {
    QString folder;  // F, an existing folder
    QString name;    // N, the file name without extension
    db::ConnectionSettings connection;
    // The pg_dump program (PostgreSQL); a bare name is looked up on the PATH.
    QString pgDumpProgram = QStringLiteral("pg_dump");
};

enum class Check {
    Ok,
    FolderMissing,  // "Specified Path Does not Exist"
    NameHasPath,    // the name holds a path separator
    NameMissing,    // the name is empty or only blanks: the dump would be F/.dat
};

// Whether a backup (or its log) can be named from these two texts.
Check check(const QString& folder, const QString& name);
// The message of a refused check, with its title and icon; empty for Check::Ok.
struct Refusal {
    QString text;
    QString title;
};
Refusal refusal(Check check);

QString dumpFile(const QString& folder, const QString& name);  // F/N.dat
QString logFile(const QString& folder, const QString& name);   // F/N.log

struct TableRows {
    QString table;
    qint64 rows = 0;
};

struct Result {
    bool ok = false;
    QString error;            // why it failed (never holding the password)
    QList<TableRows> tables;  // the rows of each table in the dump, by table name
    qint64 bytes = 0;         // the dump's size
};

// Writes the dump and the log; returns when both are written. The log is begun anew.
Result run(const Request& request);

// The backup that runs beside the desk: on a thread of its own, one at a time, with its own
// connection, so the desk's jobs and timers go on meanwhile; closing the window does not stop it.
// The program waits for a running backup when it ends.
class Runner final : public QObject {
    Q_OBJECT
public:
    // The program's runner (made on first use, on the GUI thread).
    static Runner& instance();
    ~Runner() override;

    // Starts the backup; false (and nothing starts) while another one runs.
    bool start(const Request& request);
    bool isRunning() const { return running_; }
    // Lets events run until no backup runs (tests, the program's end).
    void waitForIdle();

signals:
    // On the GUI thread, when a backup has ended: the dump's file, whether it succeeded, and the
    // error when it did not.
    void finished(const QString& dumpFile, bool ok, const QString& error);

private:
    explicit Runner(QObject* parent);
    std::atomic<bool> running_ = false;
    QThread* thread_ = nullptr;
};

}  // namespace core::backup
