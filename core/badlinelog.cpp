/*
 * Collects an import's bad lines in a log file that is created only when the first line arrives.
 * write() also feeds each line into a digest, and finish() compares it with that of the last log
 * for the same import and source. If they match, the new file is removed and the older one named
 * instead.
 */
#include "core/badlinelog.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <utility>

#include "core/appsettings.h"
#include "core/clock.h"

namespace core {

namespace {

struct LastLog {
    QByteArray digest;
    QString fileName;
};

// The last log of each import and source, for the whole run.
QHash<QString, LastLog>& lastLogs() {
    static QHash<QString, LastLog> logs;
    return logs;
}

QMutex& lastLogsMutex() {
    static QMutex mutex;
    return mutex;
}

}  // namespace

BadLineLog::BadLineLog(QString name, QString folder, QString heading)
    : name_(std::move(name)), folder_(std::move(folder)), heading_(std::move(heading)) {}

BadLineLog::~BadLineLog() = default;

void BadLineLog::write(const QString& line) {
    // The first error stays: later lines are dropped and opening is not tried again.
    if (!log_ && error_.isEmpty()) open();
    if (!log_ || !error_.isEmpty()) return;
    const QByteArray bytes = line.toUtf8();
    digest_.addData(bytes);
    if (log_->write(bytes + '\n') < 0)
        error_ = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName_), log_->errorString());
}

void BadLineLog::open() {
    const QString folder = folder_.isEmpty() ? AppSettings().outputFolder() : folder_;
    const QString stamp = Clock::current().now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    auto file = std::make_unique<QFile>();
    // NewOnly refuses an existing file, so a second log in the same second becomes
    // name-stamp-2.log, then -3, up to -100.
    for (int n = 1; n <= 100; ++n) {
        const QString name = n == 1 ? QStringLiteral("%1-%2.log").arg(name_, stamp)
                                    : QStringLiteral("%1-%2-%3.log").arg(name_, stamp).arg(n);
        file->setFileName(QDir(folder).filePath(name));
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) break;
        // Opening failed although no such file exists, so another number would not help.
        if (!file->exists()) break;
    }
    if (!file->isOpen()) {
        error_ = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(folder), file->errorString());
        return;
    }
    log_ = std::move(file);
    fileName_ = log_->fileName();
    // The heading names the time, which is no part of what is compared.
    if (log_->write(heading_.toUtf8() + '\n') < 0)
        error_ = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName_), log_->errorString());
}

void BadLineLog::finish(const QString& source) {
    if (!log_) return;
    log_->close();
    log_.reset();
    if (!error_.isEmpty()) return;
    const QByteArray digest = digest_.result();
    // The control character keeps name and source apart in the key.
    const QString key = name_ + QChar(0x1F) + source;
    const QMutexLocker lock(&lastLogsMutex());
    // A first run inserts an empty entry here, which the test for an empty fileName rules out.
    LastLog& last = lastLogs()[key];
    if (last.digest == digest && !last.fileName.isEmpty() && last.fileName != fileName_ &&
        QFile::exists(last.fileName) && QFile::remove(fileName_)) {
        fileName_ = last.fileName;
        return;
    }
    last = LastLog{digest, fileName_};
}

}  // namespace core
