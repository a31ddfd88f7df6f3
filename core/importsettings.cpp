/*
 * Reads, checks and stores the import settings kept per file type in one table. The two check
 * functions return a message instead of throwing, so a caller can show it beside a field; save()
 * runs the same checks and throws that message. It then looks for the row and picks an update or
 * an insert within one transaction.
 */
#include "core/importsettings.h"

#include <QRegularExpression>
#include <stdexcept>

#include "core/db/query.h"
#include "core/db/transaction.h"

namespace core::importsettings {

namespace {

// Selects the constant 1, so a row whose path and time are both NULL still counts as existing.
bool rowExists(db::Database& db, const QString& fileType) {
    return db
        .scalar(QStringLiteral("SELECT 1 FROM sysadm.impfiles WHERE filetype = :type"),
                {{QStringLiteral(":type"), fileType}})
        .isValid();
}

}  // namespace

std::optional<Setting> read(db::Database& db, const QString& fileType) {
    db::Query q(db, QStringLiteral("SELECT path, time FROM sysadm.impfiles WHERE filetype = :type"));
    q.bind(QStringLiteral(":type"), fileType).exec();
    if (!q.next()) return std::nullopt;
    Setting setting;
    setting.path = q.text(0);
    // A NULL stays an empty text, which keeps it apart from a stored 0.
    if (!q.isNull(1)) setting.minutes = QString::number(q.integer(1));
    return setting;
}

// Blanks around the digit are accepted: " 5 " passes, while "10", "-1" and an empty text fail.
QString checkMinutes(const QString& minutes, const QString& field) {
    static const QRegularExpression oneDigit(QStringLiteral("^[0-9]$"));
    if (oneDigit.match(minutes.trimmed()).hasMatch()) return {};
    return QStringLiteral("%1 must be a whole number of minutes from 0 to 9").arg(field);
}

QString checkPath(const QString& path, const QString& field) {
    if (path.size() <= kPathLength) return {};
    return QStringLiteral("%1 must be at most %2 characters long").arg(field).arg(kPathLength);
}

void save(db::Database& db, const QString& fileType, const std::optional<QString>& path,
          const QString& minutes) {
    // Both values are checked before the transaction opens, so a wrong one leaves the table
    // untouched.
    const QString minutesWrong = checkMinutes(minutes, QStringLiteral("Minutes"));
    if (!minutesWrong.isEmpty()) throw std::invalid_argument(minutesWrong.toStdString());
    if (path) {
        const QString pathWrong = checkPath(*path, QStringLiteral("File Path"));
        if (!pathWrong.isEmpty()) throw std::invalid_argument(pathWrong.toStdString());
    }
    // Trimmed again because the check trimmed only its own copy; after it, one digit is left to
    // convert.
    const int value = minutes.trimmed().toInt();
    db::Transaction tx(db);
    const bool exists = rowExists(db, fileType);
    // A given path is written even when it is empty; only a missing one leaves the column out.
    if (path && exists) {
        db.exec(
            QStringLiteral("UPDATE sysadm.impfiles SET path = :path, time = :time WHERE filetype = :type"),
            {{QStringLiteral(":path"), *path},
             {QStringLiteral(":time"), value},
             {QStringLiteral(":type"), fileType}});
    } else if (path) {
        db.exec(
            QStringLiteral("INSERT INTO sysadm.impfiles (filetype, path, time) VALUES (:type, :path, :time)"),
            {{QStringLiteral(":type"), fileType},
             {QStringLiteral(":path"), *path},
             {QStringLiteral(":time"), value}});
    } else if (exists) {
        // The stored path stays as it is.
        db.exec(QStringLiteral("UPDATE sysadm.impfiles SET time = :time WHERE filetype = :type"),
                {{QStringLiteral(":time"), value}, {QStringLiteral(":type"), fileType}});
    } else {
        db.exec(QStringLiteral("INSERT INTO sysadm.impfiles (filetype, time) VALUES (:type, :time)"),
                {{QStringLiteral(":type"), fileType}, {QStringLiteral(":time"), value}});
    }
    tx.commit();
}

}  // namespace core::importsettings
