/*
 * Opens a SQLite file on a connection of its own for the length of one call, either to copy it or
 * to count the rows of its tables. One small class owns the connection and another a prepared
 * statement on it, so both are released on every way out, exceptions included. A statement refers
 * to its connection and takes error texts from it, so the connection is declared first and
 * destroyed last.
 */
#include "core/db/sqlitefile.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "core/db/dberror.h"

namespace db {

namespace {

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& file) {
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &handle_, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK) {
            // A failed open still gives a handle (holding the error); no destructor runs for it.
            const QString reason = error();
            // The message belongs to the handle, so it is copied into `reason` before the handle
            // is closed.
            sqlite3_close_v2(handle_);
            throw DbError(
                QStringLiteral("%1 cannot be opened: %2").arg(QDir::toNativeSeparators(file), reason));
        }
        // The desk's connections may hold the file for a moment.
        sqlite3_busy_timeout(handle_, 10000);
    }
    ~ReadOnlyFile() { sqlite3_close_v2(handle_); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    sqlite3* handle() const { return handle_; }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(handle_)); }

private:
    sqlite3* handle_ = nullptr;
};

class Statement {
public:
    Statement(const ReadOnlyFile& file, const QByteArray& sql) : file_(file) {
        // A failed prepare leaves stmt_ null, so nothing is left to finalize although the
        // destructor does not run.
        if (sqlite3_prepare_v2(file.handle(), sql.constData(), int(sql.size()), &stmt_, nullptr) != SQLITE_OK)
            throw DbError(file.error());
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return stmt_; }
    // One step; true while it gives a row. A failing step throws.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw DbError(file_.error());
        return rc == SQLITE_ROW;
    }

private:
    const ReadOnlyFile& file_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

void copySqliteFile(const QString& source, const QString& target) {
    const ReadOnlyFile file(source);
    Statement vacuum(file, "VACUUM INTO ?1");
    const QByteArray path = target.toUtf8();
    sqlite3_bind_text(vacuum.get(), 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
    // One step does the whole copy and gives no row, so failure shows only as the exception.
    vacuum.step();
}

QList<TableRowCount> sqliteTableRows(const QString& file) {
    const ReadOnlyFile opened(file);
    QStringList tables;
    {
        // An unescaped underscore in LIKE matches any character, which would also leave out a
        // table named "sqlite3x".
        Statement list(opened,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                       "ESCAPE '\\' ORDER BY name");
        while (list.step())
            tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0)));
    }
    QList<TableRowCount> rows;
    for (const QString& table : tables) {
        // The name comes from the file's own catalogue; quoted as an identifier.
        QString quotedName = table;
        // Doubling keeps a quote inside the identifier: a"b is queried as "a""b".
        quotedName.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        Statement count(opened, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(quotedName).toUtf8());
        // count(*) gives one row even for an empty table.
        if (!count.step()) throw DbError(opened.error());
        rows.append({table, sqlite3_column_int64(count.get(), 0)});
    }
    return rows;
}

}  // namespace db
